// Time value of money for a level payment (fv, pv, pmt) and the conversions
// between decimal hours and H.MMSSss.
#include "calc/numeric/library_common.h"
#include "calc/numeric/stable_forms.h"

namespace numora::numeric {

namespace {

// ln(1 + rate), the growth per period every financial formula starts from.
// `stable` takes the Ln-of-one-plus form for a small rate, where rate + 1
// would drop the low digits of the rate.
CalcNumber Growth(CalcNumber rate, bool stable)
{
    if (stable && Within(rate, Regimes().small_rate))
        return LnOnePlus(rate);
    return Ln(rate + Whole(1));
}

// e^z - 1; `stable` takes ExpMinusOne where Exp(z) - 1 cancels.
CalcNumber ExpLessOne(CalcNumber z, bool stable)
{
    if (stable && Within(z, Regimes().small_exponent))
        return ExpMinusOne(z);
    return Exp(z) - Whole(1);
}

// 1 - (1 + rate)^-n.
CalcNumber Discounted(CalcNumber n, CalcNumber g, bool stable)
{
    const CalcNumber exponent = -n * g;
    if (stable && Within(exponent, Regimes().small_exponent))
        return -ExpMinusOne(exponent);
    return Whole(1) - Exp(exponent);
}

CalcNumber Fv(CalcNumber pmt, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber total = ExpLessOne(g * n, stable) * pmt;
    return total / rate;
}

CalcNumber Pv(CalcNumber pmt, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber total = Discounted(n, g, stable) * pmt;
    return total / rate;
}

CalcNumber Pmt(CalcNumber pri, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber interest = pri * rate;
    return interest / Discounted(n, g, stable);
}

} // namespace

CalcNumber FvFormula(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    return Fv(pmt, rate, n, false);
}

CalcNumber PvFormula(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    return Pv(pmt, rate, n, false);
}

CalcNumber PmtFormula(CalcNumber pri, CalcNumber rate, CalcNumber n)
{
    return Pmt(pri, rate, n, false);
}

CalcNumber FnFv(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    return Fv(pmt, rate, n, true);
}

CalcNumber FnPv(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    return Pv(pmt, rate, n, true);
}

CalcNumber FnPmt(CalcNumber pri, CalcNumber rate, CalcNumber n)
{
    return Pmt(pri, rate, n, true);
}

namespace {

// Hours, minutes and seconds of x as the written formula splits it.
struct Sexagesimal {
    CalcNumber h;
    CalcNumber m;
    CalcNumber s;
};

Sexagesimal Split(CalcNumber x)
{
    const CalcNumber h = Int(x);
    const CalcNumber x_minutes = x * Whole(60);
    const CalcNumber h_minutes = h * Whole(60);
    const CalcNumber m = Int(x_minutes - h_minutes);
    const CalcNumber x_seconds = x * Whole(3600);
    const CalcNumber h_seconds = h * Whole(3600);
    const CalcNumber m_seconds = m * Whole(60);
    const CalcNumber s = (x_seconds - h_seconds) - m_seconds;
    return {h, m, s};
}

CalcNumber Joined(const Sexagesimal& t)
{
    const CalcNumber hours_minutes = t.m / Whole(100) + t.h;
    return hours_minutes + t.s / Whole(10000);
}

// The hair below a whole minute that ALL would show as 60 seconds:
// 10^(5 - D) max(1, |h|) seconds, D the digits ALL shows. The result is
// below max(1, |h|) + 1, so half a unit of its last shown digit is at most
// 10^(1 - D) max(1, |h|), which the seconds take times 10^4.
CalcNumber SecondsHair(CalcNumber h)
{
    CalcNumber hair = Whole(1);
    for (int i = 0; i < CalcTraits::SignificantDigits - 5; ++i)
        hair = hair / Whole(10);
    const CalcNumber hours = Abs(h);
    return hours > Whole(1) ? hair * hours : hair;
}

} // namespace

CalcNumber HmsFormula(CalcNumber x)
{
    return Joined(Split(x));
}

// Seconds within the hair below 60 are carried into the minutes, and 60
// minutes into the hours, so that neither shows 60. Parts carry the sign of x.
CalcNumber FnHms(CalcNumber x)
{
    Sexagesimal t = Split(x);
    const bool negative = IsNegative(x);
    const CalcNumber sixty = negative ? Whole(-60) : Whole(60);
    const CalcNumber one = negative ? Whole(-1) : Whole(1);
    if (Abs(sixty - t.s) < SecondsHair(t.h)) {
        t.m = t.m + one;
        t.s = CalcNumber{};
    }
    if (t.m == sixty) {
        t.h = t.h + one;
        t.m = CalcNumber{};
    }
    return Joined(t);
}

CalcNumber FnHr(CalcNumber h, CalcNumber m, CalcNumber s)
{
    const CalcNumber minutes = s / Whole(60) + m;
    return minutes / Whole(60) + h;
}

} // namespace numora::numeric
