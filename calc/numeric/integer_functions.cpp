// Integer-argument functions: the integer test, factorial, nCr, nPr, and the
// step-by-step gcd and lcm. Every loop here can run for seconds on its
// largest arguments, so each polls the break once per step.
#include "calc/numeric/library_common.h"
#include "calc/numeric/stable_forms.h"

#include <cstdint>

namespace numora::numeric {

std::atomic<std::uint8_t> BreakFlag{0};
void (*HostPoll)() = nullptr;
int HostPollCountdown = HostPollEvery;

namespace {

// The exact (80-bit) or nearest (Float48) value of 0 <= value < 2^62.
CalcNumber FromWide(std::int64_t value)
{
    if (value <= INT32_MAX)
        return Whole(static_cast<std::int32_t>(value));
    const CalcNumber two_to_31 = Whole(65536) * Whole(32768);
    const CalcNumber high = Whole(static_cast<std::int32_t>(value >> 31)) * two_to_31;
    return high + Whole(static_cast<std::int32_t>(value & INT32_MAX));
}

// Both magnitudes as integer arguments, a tested first; InvalidNumericFormat for a zero.
void NonZeroPair(CalcNumber a, CalcNumber b, std::int32_t& a_int, std::int32_t& b_int)
{
    a_int = IntegerArgument(Abs(a));
    b_int = IntegerArgument(Abs(b));
    if (a_int == 0 || b_int == 0)
        RaiseFault(InvalidNumericFormat);
}

// N and R of nCr and nPr, n tested first; InvalidNumericFormat when r > n.
void ChoicePair(CalcNumber n, CalcNumber r, std::int32_t& n_int, std::int32_t& r_int)
{
    n_int = IntegerArgument(n);
    r_int = IntegerArgument(r);
    if (n_int < r_int)
        RaiseFault(InvalidNumericFormat);
}

} // namespace

std::int32_t IntegerArgument(CalcNumber x)
{
    const std::int32_t k = RoundToInt(x);
    const CalcNumber distance = Abs(Whole(k) - x);
    if (distance > CalcTraits::Micro || k < 0)
        RaiseFault(InvalidNumericFormat);
    return k;
}

CalcNumber Factorial(CalcNumber x)
{
    ClearBreak();
    CalcNumber r = Whole(1);
    const std::int32_t n = IntegerArgument(x);
    for (std::int64_t i = 2; i <= n; ++i) {
        r = Whole(static_cast<std::int32_t>(i)) * r;
        PollBreak();
    }
    return r;
}

namespace {

// With `stable` a step whose product would overflow divides first.
CalcNumber Ncr(CalcNumber n, CalcNumber r, bool stable)
{
    ClearBreak();
    CalcNumber q = Whole(1);
    std::int32_t n_int = 0;
    std::int32_t r_int = 0;
    ChoicePair(n, r, n_int, r_int);
    const std::int64_t steps = std::int64_t{n_int} - r_int;
    for (std::int64_t i = 1; i <= steps; ++i) {
        const auto k = static_cast<std::int32_t>(r_int + i);
        const auto divisor = static_cast<std::int32_t>(i);
        if (stable) {
            q = RatioStep(q, k, divisor);
        } else {
            const CalcNumber product = Whole(k) * q;
            q = product / Whole(divisor);
        }
        PollBreak(); // nCr(2147483647,0) takes 2^31 steps
    }
    return q;
}

} // namespace

CalcNumber NcrFormula(CalcNumber n, CalcNumber r)
{
    return Ncr(n, r, false);
}

CalcNumber FnNcr(CalcNumber n, CalcNumber r)
{
    return Ncr(n, r, true);
}

CalcNumber FnNpr(CalcNumber n, CalcNumber r)
{
    ClearBreak();
    CalcNumber p = Whole(1);
    std::int32_t n_int = 0;
    std::int32_t r_int = 0;
    ChoicePair(n, r, n_int, r_int);
    for (std::int64_t i = std::int64_t{n_int} - r_int + 1; i <= n_int; ++i) {
        p = Whole(static_cast<std::int32_t>(i)) * p;
        PollBreak();
    }
    return p;
}

CalcNumber FnGcd(CalcNumber a, CalcNumber b)
{
    ClearBreak();
    std::int32_t x = 0;
    std::int32_t y = 0;
    NonZeroPair(a, b, x, y);
    while (x != y) {
        if (x > y)
            x -= y;
        else
            y -= x;
        PollBreak();
    }
    return Whole(x);
}

CalcNumber FnLcm(CalcNumber a, CalcNumber b)
{
    ClearBreak();
    std::int32_t a0 = 0;
    std::int32_t b0 = 0;
    NonZeroPair(a, b, a0, b0);
    // The running multiples meet at the lcm, at most a0 * b0 < 2^62, so
    // 64 bits hold them where 32 would wrap.
    std::int64_t x = a0;
    std::int64_t y = b0;
    while (x != y) {
        if (x < y)
            x += a0;
        else
            y += b0;
        PollBreak();
    }
    return FromWide(x);
}

} // namespace numora::numeric
