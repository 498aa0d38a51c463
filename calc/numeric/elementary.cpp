// Elementary functions: trigonometry in the TrigMode unit, hyperbolic
// functions, logarithms, roots, and the power and modulo operators.
#include "calc/numeric/library_common.h"

namespace numora::numeric {

AngleUnit TrigMode = DefaultAngleUnit;

namespace {

// The divisor that turns pi radians into the TrigMode unit (0 for radian).
// A damaged mode value is read as degree.
std::int32_t HalfTurn()
{
    switch (TrigMode) {
    case AngleUnit::Radian:
        return 0;
    case AngleUnit::Grad:
        return 200;
    default:
        return 180;
    }
}

} // namespace

CalcNumber CheckedSqrt(CalcNumber x)
{
    if (x < CalcNumber{})
        RaiseFault(InvalidOperation);
    return Sqrt(x);
}

void ToRadians(CalcNumber& angle)
{
    const std::int32_t half_turn = HalfTurn();
    if (half_turn == 0)
        return;
    const CalcNumber scaled = angle * CalcTraits::Pi;
    angle = scaled / Whole(half_turn);
}

void FromRadians(CalcNumber& angle)
{
    const std::int32_t half_turn = HalfTurn();
    if (half_turn == 0)
        return;
    const CalcNumber turns = angle / CalcTraits::Pi;
    angle = turns * Whole(half_turn);
}

CalcNumber FnSin(CalcNumber x)
{
    ToRadians(x);
    return Sin(x);
}

CalcNumber FnCos(CalcNumber x)
{
    ToRadians(x);
    return Cos(x);
}

CalcNumber FnTan(CalcNumber x)
{
    ToRadians(x);
    const CalcNumber sine = Sin(x);
    return sine / Cos(x);
}

namespace {

// ArcTan(x / sqrt(1 - x*x)), the arcsine of |x| < 1; 207 for |x| > 1.
CalcNumber ArcSinRadians(CalcNumber x)
{
    const CalcNumber square = x * x;
    const CalcNumber root = CheckedSqrt(Whole(1) - square);
    return ArcTan(x / root);
}

} // namespace

CalcNumber FnAsin(CalcNumber x)
{
    CalcNumber r;
    if (Abs(x) == Whole(1)) {
        const CalcNumber scaled = x * CalcTraits::Pi;
        r = scaled / Whole(2);
    } else {
        r = ArcSinRadians(x);
    }
    FromRadians(r);
    return r;
}

CalcNumber FnAcos(CalcNumber x)
{
    CalcNumber r;
    if (x == Whole(1))
        r = CalcNumber{};
    else if (x == Whole(-1))
        r = CalcTraits::Pi;
    else
        r = CalcTraits::HalfPi - ArcSinRadians(x);
    FromRadians(r);
    return r;
}

CalcNumber FnAtan(CalcNumber x)
{
    CalcNumber r = ArcTan(x);
    FromRadians(r);
    return r;
}

CalcNumber FnAtn2(CalcNumber x, CalcNumber y)
{
    const CalcNumber zero{};
    CalcNumber r;
    if (IsZero(x)) {
        r = CalcTraits::HalfPi;
        if (y < zero)
            r = -CalcTraits::HalfPi;
        else if (IsZero(y))
            RaiseFault(InvalidOperation);
    } else {
        r = ArcTan(y / x);
        if (x < zero) {
            if (y > zero)
                r = r + CalcTraits::Pi;
            else
                r = r - CalcTraits::Pi;
        }
    }
    FromRadians(r);
    return r;
}

CalcNumber FnSinh(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    return (up - down) / Whole(2);
}

CalcNumber FnCosh(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    return (up + down) / Whole(2);
}

CalcNumber FnTanh(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    const CalcNumber numerator = up - down;
    return numerator / (up + down);
}

CalcNumber FnAsinh(CalcNumber x)
{
    const CalcNumber square = x * x;
    const CalcNumber root = CheckedSqrt(square + Whole(1));
    return Ln(root + x);
}

CalcNumber FnAcosh(CalcNumber x)
{
    const CalcNumber square = x * x;
    const CalcNumber root = CheckedSqrt(square - Whole(1));
    return Ln(root + x);
}

CalcNumber FnAtanh(CalcNumber x)
{
    const CalcNumber above = x + Whole(1);
    const CalcNumber below = Whole(1) - x;
    const CalcNumber log = Ln(above / below);
    return log / Whole(2);
}

CalcNumber FnLn(CalcNumber x)
{
    return Ln(x);
}

CalcNumber FnExp(CalcNumber x)
{
    return Exp(x);
}

CalcNumber FnLog(CalcNumber x)
{
    const CalcNumber log = Ln(x);
    return log / Ln(Whole(10));
}

CalcNumber FnLg(CalcNumber x)
{
    const CalcNumber log = Ln(x);
    return log / Ln(Whole(2));
}

CalcNumber FnSqr(CalcNumber x)
{
    return CheckedSqrt(x);
}

CalcNumber FnDeg(CalcNumber x)
{
    const CalcNumber turns = x / CalcTraits::Pi;
    return turns * Whole(180);
}

CalcNumber FnRad(CalcNumber x)
{
    const CalcNumber scaled = x * CalcTraits::Pi;
    return scaled / Whole(180);
}

CalcNumber Power(CalcNumber x, CalcNumber y)
{
    const CalcNumber zero{};
    if (x < zero && y != Int(y))
        RaiseFault(InvalidOperation);
    if (IsZero(x) && y <= zero)
        RaiseFault(InvalidOperation);
    if (IsZero(x))
        return zero;
    if (IsZero(y))
        return Whole(1);
    const CalcNumber exponent = y * Ln(Abs(x));
    const CalcNumber r = Exp(exponent);
    if (x > zero)
        return r;
    // y is whole here: it is odd when y/2 has a fraction of one half.
    const CalcNumber half_y = y / Whole(2);
    const CalcNumber fraction = Abs(half_y - Int(half_y));
    const CalcNumber quarter = Half() / Whole(2);
    return fraction > quarter ? -r : r;
}

CalcNumber Modulo(CalcNumber x, CalcNumber y)
{
    const CalcNumber quotient = x / y;
    return Frac(quotient) * y;
}

} // namespace numora::numeric
