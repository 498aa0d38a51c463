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
};
constexpr StableRegimes Bounds48 = {
    .small_sinh = PowerOfTwo(-3),
    .small_asinh = PowerOfTwo(-1),
    .negative_asinh = PowerOfTwo(1, true),
    .small_atanh = PowerOfTwo(-3),
    .near_one_acosh = PowerOfTwo(-5),
    .near_one_asin = PowerOfTwo(-11),
    .near_one_acos = PowerOfTwo(-3),
    .small_rate = PowerOfTwo(-2),
    .small_exponent = PowerOfTwo(-3),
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
