// Time value of money for a level payment (fv, pv, pmt) and the conversions
// between decimal hours and H.MMSSss.
#include "calc/numeric/library_common.h"

namespace numora::numeric {

namespace {

// ln(1 + rate), the growth per period every financial formula starts from.
CalcNumber Growth(CalcNumber rate)
{
    return Ln(rate + Whole(1));
}

// 1 - (1 + rate)^-n.
CalcNumber Discounted(CalcNumber n, CalcNumber g)
{
    const CalcNumber exponent = -n * g;
    return Whole(1) - Exp(exponent);
}

} // namespace

CalcNumber FnFv(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    const CalcNumber g = Growth(rate);
    const CalcNumber grown = Exp(g * n);
    const CalcNumber total = (grown - Whole(1)) * pmt;
    return total / rate;
}

CalcNumber FnPv(CalcNumber pmt, CalcNumber rate, CalcNumber n)
{
    const CalcNumber g = Growth(rate);
    const CalcNumber total = Discounted(n, g) * pmt;
    return total / rate;
}

CalcNumber FnPmt(CalcNumber pri, CalcNumber rate, CalcNumber n)
{
    const CalcNumber g = Growth(rate);
    const CalcNumber interest = pri * rate;
    return interest / Discounted(n, g);
}

CalcNumber FnHms(CalcNumber x)
{
    const CalcNumber h = Int(x);
    const CalcNumber x_minutes = x * Whole(60);
    const CalcNumber h_minutes = h * Whole(60);
    const CalcNumber m = Int(x_minutes - h_minutes);
    const CalcNumber x_seconds = x * Whole(3600);
    const CalcNumber h_seconds = h * Whole(3600);
    const CalcNumber m_seconds = m * Whole(60);
    const CalcNumber s = (x_seconds - h_seconds) - m_seconds;
    const CalcNumber hours_minutes = m / Whole(100) + h;
    return hours_minutes + s / Whole(10000);
}

CalcNumber FnHr(CalcNumber h, CalcNumber m, CalcNumber s)
{
    const CalcNumber minutes = s / Whole(60) + m;
    return minutes / Whole(60) + h;
}

} // namespace numora::numeric
