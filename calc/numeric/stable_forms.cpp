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
// binomial's ln(1 - p) takes LnOnePlus wherever 1 - p rounds, below 1/2:
// the rounding of 1 - p enters every term n - i times. The last four bounds
// follow from the range: asinh from where x x comes within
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
    .small_probability = PowerOfTwo(-1),
    .large_exponent = PowerOfTwo(14), // beyond every Exp limit: never taken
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
    .small_probability = PowerOfTwo(-1),
    .large_exponent = PowerOfTwo(1),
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

namespace {

// hi + lo, an unevaluated sum; |lo| is at most about an ulp of hi.
struct Pair {
    CalcNumber hi;
    CalcNumber lo;
};

// a + b exactly (the sum and its rounding error).
Pair TwoSum(CalcNumber a, CalcNumber b)
{
    const CalcNumber s = a + b;
    const CalcNumber b_part = s - a;
    const CalcNumber a_part = s - b_part;
    return {s, (a - a_part) + (b - b_part)};
}

// a as two halves of its significand (Veltkamp), each of whose products is
// exact. |a| below 2^64 keeps the scaled copy in range.
Pair Halves(CalcNumber a)
{
    constexpr int Half = CalcTraits::Is80 ? 32 : 20;
    const CalcNumber scaled = a * (PowerOfTwo(Half) + Whole(1));
    const CalcNumber hi = scaled - (scaled - a);
    return {hi, a - hi};
}

// a b exactly (Dekker).
Pair TwoProduct(CalcNumber a, CalcNumber b)
{
    const CalcNumber p = a * b;
    const Pair x = Halves(a);
    const Pair y = Halves(b);
    const CalcNumber high = x.hi * y.hi - p;
    const CalcNumber cross = (high + x.hi * y.lo) + x.lo * y.hi;
    return {p, cross + x.lo * y.lo};
}

Pair Times(Pair x, Pair y)
{
    const Pair p = TwoProduct(x.hi, y.hi);
    const CalcNumber cross = x.hi * y.lo + x.lo * y.hi;
    return TwoSum(p.hi, p.lo + cross);
}

// A pair times 2^(64 scale), its high part kept within 2^-64..2^64 so that
// Halves stays in range and the low part clear of the bottom of it.
struct ScaledPair {
    Pair value;
    int scale = 0;
};

void Rescale(ScaledPair& x)
{
    const CalcNumber up = PowerOfTwo(64);
    const CalcNumber down = PowerOfTwo(-64);
    while (Abs(x.value.hi) > up) {
        x.value = {x.value.hi * down, x.value.lo * down};
        ++x.scale;
    }
    while (!IsZero(x.value.hi) && Abs(x.value.hi) < down) {
        x.value = {x.value.hi * up, x.value.lo * up};
        --x.scale;
    }
}

ScaledPair Times(const ScaledPair& x, const ScaledPair& y)
{
    ScaledPair out{Times(x.value, y.value), x.scale + y.scale};
    Rescale(out);
    return out;
}

} // namespace

CalcNumber PowerLessOne(CalcNumber rate, CalcNumber n, CalcNumber g)
{
    // The base 1 + rate, or its reciprocal for n < 0, to twice the precision.
    Pair base = TwoSum(Whole(1), rate);
    if (IsNegative(n)) {
        const CalcNumber inverse = Whole(1) / base.hi;
        const Pair unit = TwoProduct(base.hi, inverse);
        const CalcNumber residual = ((Whole(1) - unit.hi) - unit.lo) - base.lo * inverse;
        base = TwoSum(inverse, residual * inverse);
    }
    ScaledPair power{{Whole(1), CalcNumber{}}, 0};
    ScaledPair square{base, 0};
    Rescale(square);
    const CalcNumber half = Half();
    CalcNumber whole = Int(Abs(n));
    const CalcNumber fraction = Abs(n) - whole;
    while (!IsZero(whole)) {
        const CalcNumber halved = whole * half;
        whole = Int(halved);
        if (halved != whole)
            power = Times(power, square);
        if (!IsZero(whole))
            square = Times(square, square);
    }
    if (!IsZero(fraction)) {
        const CalcNumber exponent = IsNegative(n) ? -(fraction * g) : fraction * g;
        power = Times(power, ScaledPair{{Exp(exponent), CalcNumber{}}, 0});
    }
    // Back to scale 0 (exact, the value being in range), then less one.
    CalcNumber hi = power.value.hi;
    CalcNumber lo = power.value.lo;
    for (; power.scale > 0; --power.scale) {
        hi = hi * PowerOfTwo(64);
        lo = lo * PowerOfTwo(64);
    }
    for (; power.scale < 0; ++power.scale) {
        hi = hi * PowerOfTwo(-64);
        lo = lo * PowerOfTwo(-64);
    }
    const Pair less = TwoSum(hi, Whole(-1));
    return less.hi + (less.lo + lo);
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
