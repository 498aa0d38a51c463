// The regimes where a written formula cancels, per build, and the two
// helpers the stable forms are built from.
#include "calc/numeric/stable_forms.h"

#include "calc/numeric/library_common.h"

namespace numora::numeric {

namespace {

// 2^k, or -2^k, exact.
template <typename N = CalcNumber> constexpr N PowerOfTwo(int k, bool negative = false)
{
    if constexpr (NumberTraits<N>::Is80) {
        const int sign = negative ? 0x8000 : 0;
        return N::FromImage(0x8000000000000000ULL, static_cast<std::uint16_t>(sign + 0x3FFF + k));
    } else {
        const int sign = negative ? 0x80 : 0;
        return N::FromImage(
            {static_cast<std::uint8_t>(0x81 + k), 0, 0, 0, 0, static_cast<std::uint8_t>(sign)});
    }
}

// Each bound is the binade from which up the written formula's worst error,
// measured against a high-precision reference, stays within a hair: 4 units
// in the last place, or a thousandth of the last shown digit, whichever is
// more (bench/library_cancellation.py --bins). There the formula stays.
// binomial's ln(1 - p) is the ln(1 + y) of the rate and takes its bounds. The
// last four bounds follow from the range: asinh from where x x comes within
// a few binades of overflow; the angle from where r / pi would leave the
// normal range (the 80-bit subnormals lose bits, Float48 flushes to zero).
constexpr StableRegimes Bounds80 = {
    .small_sinh = PowerOfTwo(-6),
    .small_asinh = PowerOfTwo(-3),
    .negative_asinh = PowerOfTwo(3, true),
    .small_atanh = PowerOfTwo(-6),
    .near_one_acosh = PowerOfTwo(-7),
    .near_one_asin = PowerOfTwo(-20),
    .near_one_acos = PowerOfTwo(-7),
    .small_rate = PowerOfTwo(-5),
    .small_exponent = PowerOfTwo(-6),
    .small_probability = PowerOfTwo(-5),
    .large_asinh = PowerOfTwo(8190),
    .tiny_angle = PowerOfTwo(-16380),
    .overflow_probe = PowerOfTwo(16384 - 32),
    .sum_rounding = PowerOfTwo(3 - 63),
};
constexpr StableRegimes Bounds48 = {
    .small_sinh = PowerOfTwo(-3),
    .small_asinh = PowerOfTwo(-1),
    .negative_asinh = {}, // every x < 0: the formula cancels from -1/2 down
    .small_atanh = PowerOfTwo(-3),
    .near_one_acosh = PowerOfTwo(-5),
    .near_one_asin = PowerOfTwo(-11),
    .near_one_acos = PowerOfTwo(-3),
    .small_rate = PowerOfTwo(-2),
    .small_exponent = PowerOfTwo(-3),
    .small_probability = PowerOfTwo(-2),
    .large_asinh = PowerOfTwo(62),
    .tiny_angle = PowerOfTwo(-125),
    .overflow_probe = PowerOfTwo(127 - 32),
    .sum_rounding = PowerOfTwo(3 - 39),
};

} // namespace

const StableRegimes& Regimes()
{
    static constexpr StableRegimes Bounds = CalcTraits::Is80 ? Bounds80 : Bounds48;
    return Bounds;
}

CalcNumber LnOnePlus(CalcNumber y)
{
    const CalcNumber u = y + Whole(1);
    const CalcNumber step = u - Whole(1);
    if (IsZero(step))
        return y;
    const CalcNumber scaled = Ln(u) * y;
    return scaled / step;
}

CalcNumber RatioStep(CalcNumber q, std::int32_t k, std::int32_t i)
{
    const CalcNumber factor = Whole(k);
    // Below the probe k < 2^31 keeps k q in range; above it the scaled
    // product rounds as k q itself would, so it tells exactly when that fails.
    if (q >= Regimes().overflow_probe) {
        const CalcNumber scaled = q * PowerOfTwo(-32);
        if (scaled * factor >= Regimes().overflow_probe) {
            const CalcNumber share = q / Whole(i);
            return share * factor;
        }
    }
    const CalcNumber product = factor * q;
    return product / Whole(i);
}

CalcNumber ExpMinusOne(CalcNumber z)
{
    const CalcNumber u = Exp(z);
    const CalcNumber step = u - Whole(1);
    if (IsZero(step))
        return z;
    const CalcNumber scaled = step * z;
    return scaled / Ln(u);
}

} // namespace numora::numeric
