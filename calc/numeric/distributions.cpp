// The standard normal table value, the cumulative Poisson and the cumulative
// binomial distribution. Each term is rebuilt from scratch, and a break is
// polled once per term and once per step of the loop that builds it (a
// single term of binomial(0.5,2147483647,1000) is 2^31 steps).
#include "calc/numeric/library_common.h"
#include "calc/numeric/stable_forms.h"

namespace numora::numeric {

namespace {

// A cumulative probability is at most 1; the rounding of its terms can
// carry the sum past it.
CalcNumber AtMostOne(CalcNumber sum)
{
    return sum > Whole(1) ? Whole(1) : sum;
}

} // namespace

// Sums three finite or truncated series in CalcNumber arithmetic, with no state carried from one
// function to the next. Each calls ClearBreak on entry and PollBreak after adding a term, so a
// long sum stays interruptible. The normal value is the signed area from 0 to x, while the other
// two add point probabilities from 0 up to a whole-number limit.
CalcNumber FnSnormal(CalcNumber x)
{
    ClearBreak();
    const CalcNumber s = x * x;
    if (x > Whole(5))
        return Half();
    if (x < Whole(-5))
        return -Half();
    CalcNumber sum{};
    std::uint8_t k = 0;
    CalcNumber t;
    // Term k is x^(2k+1) / (2^k k! (2k+1)) with alternating sign: x = 1 gives 1 - 1/6 + 1/40. The
    // cap allows 100 terms at most.
    do {
        const CalcNumber divisor = Whole(k) * Whole(2) + Whole(1);
        t = x / divisor;
        for (std::int32_t j = 1; j <= k; ++j) {
            const CalcNumber product = t * s;
            t = product / Whole(2 * j);
        }
        if (k % 2 == 1)
            sum = sum - t;
        else
            sum = sum + t;
        ++k;
        PollBreak();
    } while (!(Abs(t) < CalcTraits::TenToMinus10) && k <= 99);
    const CalcNumber million = Whole(1000000);
    const CalcNumber scaled = sum * million;
    // Fixes the result at six decimals: x = 1 gives 341345, returned as 0.341345.
    const std::int32_t rounded = RoundToInt(scaled / CheckedSqrt(CalcTraits::TwoPi));
    return Whole(rounded) / million;
}

CalcNumber FnPoisson(CalcNumber mu, CalcNumber y)
{
    ClearBreak();
    const std::int32_t last = IntegerArgument(y);
    if (mu < CalcNumber{})
        RaiseFault(InvalidNumericFormat);
    CalcNumber sum{};
    for (std::int64_t i = 0; i <= last; ++i) {
        CalcNumber t = Exp(-mu);
        for (std::int64_t j = 1; j <= i; ++j) {
            const CalcNumber product = t * mu;
            t = product / Whole(static_cast<std::int32_t>(j));
            PollBreak();
        }
        sum = sum + t;
        PollBreak();
    }
    return AtMostOne(sum);
}

namespace {

CalcNumber Binomial(CalcNumber p, CalcNumber n, CalcNumber y, bool stable)
{
    ClearBreak();
    const std::int32_t trials = IntegerArgument(n);
    const std::int32_t last = IntegerArgument(y);
    if (last > trials)
        RaiseFault(InvalidNumericFormat);
    const CalcNumber a = Ln(p);
    // ln(1 - p): for a small p, 1 - p would drop its low digits.
    const bool small = stable && p < Regimes().small_probability;
    const CalcNumber b = small ? LnOnePlus(-p) : Ln(Whole(1) - p);
    CalcNumber sum{};
    for (std::int64_t i = 0; i <= last; ++i) {
        // q = nCr(trials, i), built as nCr builds it.
        CalcNumber q = Whole(1);
        for (std::int64_t j = 1; j <= trials - i; ++j) {
            const auto k = static_cast<std::int32_t>(i + j);
            const auto divisor = static_cast<std::int32_t>(j);
            if (stable) {
                q = RatioStep(q, k, divisor);
            } else {
                const CalcNumber product = Whole(k) * q;
                q = product / Whole(divisor);
            }
            PollBreak();
        }
        const CalcNumber successes = Whole(static_cast<std::int32_t>(i)) * a;
        const CalcNumber failures = Whole(static_cast<std::int32_t>(trials - i)) * b;
        const CalcNumber t = Exp(successes + failures) * q;
        sum = sum + t;
        PollBreak();
    }
    return stable ? AtMostOne(sum) : sum;
}

} // namespace

CalcNumber BinomialFormula(CalcNumber p, CalcNumber n, CalcNumber y)
{
    return Binomial(p, n, y, false);
}

CalcNumber FnBinomial(CalcNumber p, CalcNumber n, CalcNumber y)
{
    return Binomial(p, n, y, true);
}

} // namespace numora::numeric
