// The register bank and the two-variable statistics kept in R4..R9; also the
// library's start-up, which zeroes every register.
#include "calc/numeric/library_common.h"
#include "calc/numeric/stable_forms.h"

namespace numora::numeric {

// Keeps running sums in the register bank and derives means, deviations and a fitted line from
// them. StatUpdate folds each weighted point into R4 (total weight), R5 and R6 (Σx, Σy), R7 and R8
// (Σx², Σy²) and R9 (Σxy). The Fn functions only read those sums, so points must be accumulated
// first, and any other write to R4..R9 changes their results.
std::array<CalcNumber, 10> RegisterBank{};

namespace {

// The statistics sums by register number.
CalcNumber& R(std::size_t index)
{
    return RegisterBank[index];
}

// Σ - (s * s) / n, the sum of squared deviations behind a variance. Data
// cannot make it negative: where the rounding of the sums takes it below
// zero, by at most 8 units in the last place of Σ per point, the data are
// equal as far as the sums tell, and it is 0. Registers that no data give
// (a point deleted that was never added) keep their negative value.
CalcNumber Deviations(CalcNumber square_sum, CalcNumber sum)
{
    const CalcNumber square = sum * sum;
    const CalcNumber deviations = square_sum - square / R(4);
    if (!IsNegative(deviations) || !(R(4) > CalcNumber{}))
        return deviations;
    const CalcNumber noise = square_sum * Regimes().sum_rounding;
    return -deviations <= noise * R(4) ? CalcNumber{} : deviations;
}

// Σxy - (Σx * Σy) / n.
CalcNumber CoDeviations()
{
    const CalcNumber product = R(5) * R(6);
    return R(9) - product / R(4);
}

} // namespace

void InitNumeric()
{
    ClearRegisters(0);
    RandomSeed = CalcNumber{};
    TrigMode = DefaultAngleUnit;
    ClearBreak();
}

// Clears from `first` to the end: 4 drops the statistics but keeps R0..R3, and 10 or more clears
// nothing.
void ClearRegisters(std::uint8_t first)
{
    // An all-zero image is zero in both number types.
    for (std::size_t i = first; i < RegisterBank.size(); ++i)
        RegisterBank[i] = CalcNumber{};
}

CalcNumber StatUpdate(CalcNumber x, CalcNumber y, CalcNumber w)
{
    // All six sums are formed before the first store below. A weight of -1 takes a point out
    // again, up to rounding.
    const CalcNumber n = R(4) + w;
    const CalcNumber wx = w * x;
    const CalcNumber sum_x = wx + R(5);
    const CalcNumber xx = x * x;
    const CalcNumber wxx = xx * w;
    const CalcNumber sum_xx = wxx + R(7);
    const CalcNumber wy = w * y;
    const CalcNumber sum_y = wy + R(6);
    const CalcNumber yy = y * y;
    const CalcNumber wyy = yy * w;
    const CalcNumber sum_yy = wyy + R(8);
    const CalcNumber wxy = wx * y;
    const CalcNumber sum_xy = wxy + R(9);
    R(4) = n;
    R(5) = sum_x;
    R(6) = sum_y;
    R(7) = sum_xx;
    R(8) = sum_yy;
    R(9) = sum_xy;
    return n;
}

CalcNumber StdDev(StatAxis axis, StatSpread spread)
{
    const bool of_x = axis == StatAxis::X;
    CalcNumber v = Deviations(of_x ? R(7) : R(8), of_x ? R(5) : R(6));
    // For x = 1, 2, 3 the deviations are 14 - 36/3 = 2, giving 2/2 for a sample and 2/3 for a
    // population. A sample with total weight 1 divides by zero.
    if (spread == StatSpread::Sample)
        v = v / (R(4) - Whole(1));
    else
        v = v / R(4);
    return CheckedSqrt(v);
}

CalcNumber FnAvgX()
{
    return R(5) / R(4);
}
CalcNumber FnAvgY()
{
    return R(6) / R(4);
}
// Mean of x weighted by y, Σxy / Σy; FnAvgYX swaps the roles.
CalcNumber FnAvgXY()
{
    return R(9) / R(6);
}
CalcNumber FnAvgYX()
{
    return R(9) / R(5);
}
CalcNumber FnStdX()
{
    return StdDev(StatAxis::X, StatSpread::Sample);
}
CalcNumber FnStdY()
{
    return StdDev(StatAxis::Y, StatSpread::Sample);
}
CalcNumber FnStdPX()
{
    return StdDev(StatAxis::X, StatSpread::Population);
}
CalcNumber FnStdPY()
{
    return StdDev(StatAxis::Y, StatSpread::Population);
}

// Points (1,3), (2,5), (3,7) give (34 - 6*15/3) / 2 = 2. When all x are equal the divisor has no
// spread to measure.
CalcNumber FnSlope()
{
    const CalcNumber numerator = CoDeviations();
    return numerator / Deviations(R(7), R(5));
}

CalcNumber FnIntcp()
{
    const CalcNumber m = FnSlope();
    const CalcNumber rise = m * R(5);
    // With the same points, (15 - 2*6) / 3 = 1.
    return (R(6) - rise) / R(4);
}

CalcNumber FnPearson()
{
    const CalcNumber numerator = CoDeviations();
    const CalcNumber x_part = Deviations(R(7), R(5));
    const CalcNumber y_part = Deviations(R(8), R(6));
    // Undivided deviations suffice, since the factors of n cancel.
    return numerator / CheckedSqrt(x_part * y_part);
}

} // namespace numora::numeric
