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

// e^z - 1 with z = g n; `stable` takes ExpMinusOne where Exp(z) - 1
// cancels, and the compensated power where the rounding of g and of z
// shows. Exp(z) is formed first in every case, so that its faults stay.
CalcNumber ExpLessOne(CalcNumber z, CalcNumber rate, CalcNumber n, CalcNumber g, bool stable)
{
    if (stable && Within(z, Regimes().small_exponent))
        return ExpMinusOne(z);
    const CalcNumber power = Exp(z);
    if (stable && Abs(z) >= Regimes().large_exponent)
        return PowerLessOne(rate, n, g);
    return power - Whole(1);
}

// 1 - (1 + rate)^-n.
CalcNumber Discounted(CalcNumber rate, CalcNumber n, CalcNumber g, bool stable)
{
    const CalcNumber exponent = -n * g;
    if (stable && Within(exponent, Regimes().small_exponent))
        return -ExpMinusOne(exponent);
    const CalcNumber power = Exp(exponent);
    if (stable && Abs(exponent) >= Regimes().large_exponent)
        return -PowerLessOne(rate, -n, g);
    return Whole(1) - power;
}

CalcNumber Fv(CalcNumber pmt, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber total = ExpLessOne(g * n, rate, n, g, stable) * pmt;
    return total / rate;
}

CalcNumber Pv(CalcNumber pmt, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber total = Discounted(rate, n, g, stable) * pmt;
    return total / rate;
}

CalcNumber Pmt(CalcNumber pri, CalcNumber rate, CalcNumber n, bool stable)
{
    const CalcNumber g = Growth(rate, stable);
    const CalcNumber interest = pri * rate;
    return interest / Discounted(rate, n, g, stable);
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

// Half a unit of the last digit ALL shows of v > 0: the hair within which
// a result below a whole minute shows as one with 60 seconds.
CalcNumber HalfLastDigit(CalcNumber v)
{
    const CalcNumber ten = Whole(10);
    CalcNumber power = Whole(1);
    while (power > v)
        power = power / ten;
    while (v / ten >= power)
        power = power * ten;
    for (int i = 1; i < CalcTraits::SignificantDigits; ++i)
        power = power / ten;
    return power * Half();
}

} // namespace

CalcNumber HmsFormula(CalcNumber x)
{
    return Joined(Split(x));
}

// Seconds so close to 60 that ALL would show 60 (within half a unit of the
// last digit it shows of the result, 10^4 times that in seconds) are
// carried into the minutes, and 60 minutes into the hours, so that neither
// shows 60. The parts carry the sign of x.
CalcNumber FnHms(CalcNumber x)
{
    Sexagesimal t = Split(x);
    const bool negative = IsNegative(x);
    const CalcNumber sixty = negative ? Whole(-60) : Whole(60);
    const CalcNumber one = negative ? Whole(-1) : Whole(1);
    const CalcNumber short_of = Abs(sixty - t.s);
    if (short_of < Whole(1) && short_of < HalfLastDigit(Abs(Joined(t))) * Whole(10000)) {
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
