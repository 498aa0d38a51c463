// Elementary functions: trigonometry in the TrigMode unit, hyperbolic
// functions, logarithms, roots, and the power and modulo operators.
#include "calc/numeric/library_common.h"
#include "calc/numeric/stable_forms.h"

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

namespace {

// (angle / pi) half_turn; with `stable` a tiny angle is scaled first, since
// the quotient would leave the normal range and lose its digits there.
void ToUnit(CalcNumber& angle, bool stable)
{
    const std::int32_t half_turn = HalfTurn();
    if (half_turn == 0)
        return;
    if (stable && Within(angle, Regimes().tiny_angle)) {
        const CalcNumber scaled = angle * Whole(half_turn);
        angle = scaled / CalcTraits::Pi;
        return;
    }
    const CalcNumber turns = angle / CalcTraits::Pi;
    angle = turns * Whole(half_turn);
}

// An angle of the degree or grad unit as a quadrant and the rest in radians:
// |x| = (4 k + quadrant) quarter turns + rest, |rest| at most half a quarter
// turn. The remainder is exact, so multiples of a quarter turn leave a rest
// of exactly 0 at any size.
struct QuarterTurns {
    int quadrant = 0;
    CalcNumber rest;
};

QuarterTurns ReduceAngle(CalcNumber x, std::int32_t half_turn)
{
    const CalcNumber turn = Whole(2 * half_turn);
    const CalcNumber half = Half();
    CalcNumber r = Abs(x);
    if (r >= turn) {
        // Long division by the turn: d runs down through turn 2^j, and
        // with d <= r < 2d the difference r - d is exact.
        CalcNumber d = turn;
        const CalcNumber half_r = r * half;
        while (d <= half_r)
            d = d + d;
        while (d >= turn) {
            if (r >= d)
                r = r - d;
            d = d * half;
        }
    }
    // r < one turn: the nearest quarter turn, each difference exact.
    const std::int32_t eighth = half_turn / 4;
    QuarterTurns out;
    int quadrant = 0;
    while (quadrant < 4 && r > Whole(eighth * (2 * quadrant + 1)))
        ++quadrant;
    out.rest = r - Whole(half_turn / 2 * quadrant);
    out.quadrant = quadrant % 4;
    return out;
}

// Sine and cosine of x in the TrigMode unit. Within half a quarter turn,
// or in radians, x is converted and taken as it is.
struct SineCosine {
    CalcNumber sine;
    CalcNumber cosine;
};

bool Reduces(CalcNumber x)
{
    const std::int32_t half_turn = HalfTurn();
    return half_turn != 0 && Abs(x) > Whole(half_turn / 4);
}

SineCosine ReducedSineCosine(CalcNumber x)
{
    const QuarterTurns q = ReduceAngle(x, HalfTurn());
    CalcNumber s{};
    CalcNumber c = Whole(1);
    if (!IsZero(q.rest)) {
        CalcNumber angle = q.rest;
        ToRadians(angle);
        s = Sin(angle);
        c = Cos(angle);
    }
    SineCosine out;
    switch (q.quadrant) {
    case 1:
        out = {c, -s};
        break;
    case 2:
        out = {-s, -c};
        break;
    case 3:
        out = {-c, s};
        break;
    default:
        out = {s, c};
        break;
    }
    if (IsNegative(x))
        out.sine = -out.sine;
    return out;
}

} // namespace

void FromRadians(CalcNumber& angle)
{
    ToUnit(angle, true);
}

CalcNumber SinFormula(CalcNumber x)
{
    ToRadians(x);
    return Sin(x);
}

CalcNumber CosFormula(CalcNumber x)
{
    ToRadians(x);
    return Cos(x);
}

CalcNumber TanFormula(CalcNumber x)
{
    ToRadians(x);
    const CalcNumber sine = Sin(x);
    return sine / Cos(x);
}

CalcNumber FnSin(CalcNumber x)
{
    if (Reduces(x))
        return ReducedSineCosine(x).sine;
    return SinFormula(x);
}

CalcNumber FnCos(CalcNumber x)
{
    if (Reduces(x))
        return ReducedSineCosine(x).cosine;
    return CosFormula(x);
}

// A zero cosine (a quarter turn, or the stored pi / 2) is the pole: 200.
CalcNumber FnTan(CalcNumber x)
{
    if (!Reduces(x))
        return TanFormula(x);
    const SineCosine sc = ReducedSineCosine(x);
    return sc.sine / sc.cosine;
}

namespace {

// 1 - x x, the radicand of the arcsine; with `stable`, near |x| = 1 it is
// factored as (1 - |x|)(1 + |x|), since x x would drop the low digits of the
// difference.
CalcNumber ArcSinRadicand(CalcNumber x, bool stable)
{
    const CalcNumber distance = Whole(1) - Abs(x);
    if (stable && distance > CalcNumber{} && distance < Regimes().near_one_asin)
        return distance * (Abs(x) + Whole(1));
    const CalcNumber square = x * x;
    return Whole(1) - square;
}

// ArcTan(x / sqrt(1 - x*x)), the arcsine of |x| < 1; InvalidOperation for |x| > 1.
CalcNumber ArcSinRadians(CalcNumber x, bool stable)
{
    const CalcNumber root = CheckedSqrt(ArcSinRadicand(x, stable));
    return ArcTan(x / root);
}

CalcNumber Asin(CalcNumber x, bool stable)
{
    CalcNumber r;
    if (Abs(x) == Whole(1)) {
        const CalcNumber scaled = x * CalcTraits::Pi;
        r = scaled / Whole(2);
    } else {
        r = ArcSinRadians(x, stable);
    }
    ToUnit(r, stable);
    return r;
}

// With `stable`, near x = 1 (where pi/2 - ArcTan cancels as well) the angle
// is the arctangent of the factored root over x.
CalcNumber Acos(CalcNumber x, bool stable)
{
    const CalcNumber below = Whole(1) - x;
    CalcNumber r;
    if (x == Whole(1)) {
        r = CalcNumber{};
    } else if (x == Whole(-1)) {
        r = CalcTraits::Pi;
    } else if (stable && below > CalcNumber{} && below < Regimes().near_one_acos) {
        const CalcNumber radicand = below * (x + Whole(1));
        const CalcNumber root = CheckedSqrt(radicand);
        r = ArcTan(root / x);
    } else {
        r = CalcTraits::HalfPi - ArcSinRadians(x, stable);
    }
    ToUnit(r, stable);
    return r;
}

} // namespace

CalcNumber AsinFormula(CalcNumber x)
{
    return Asin(x, false);
}

CalcNumber FnAsin(CalcNumber x)
{
    return Asin(x, true);
}

CalcNumber AcosFormula(CalcNumber x)
{
    return Acos(x, false);
}

CalcNumber FnAcos(CalcNumber x)
{
    return Acos(x, true);
}

CalcNumber AtanFormula(CalcNumber x)
{
    CalcNumber r = ArcTan(x);
    ToUnit(r, false);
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

namespace {

// x + x^3/3! + x^5/5! + ..., the corrections summed first and added to x
// once. For |x| < 1 the terms fall at least fourfold each step.
CalcNumber SinhSeries(CalcNumber x)
{
    const CalcNumber square = x * x;
    CalcNumber term = x;
    CalcNumber correction{};
    for (std::int32_t k = 2;; k += 2) {
        const CalcNumber grown = term * square;
        term = grown / Whole(k * (k + 1));
        const CalcNumber next = correction + term;
        if (next == correction)
            break;
        correction = next;
    }
    return x + correction;
}

} // namespace

CalcNumber SinhFormula(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    return (up - down) / Whole(2);
}

CalcNumber FnSinh(CalcNumber x)
{
    if (Within(x, Regimes().small_sinh))
        return SinhSeries(x);
    return SinhFormula(x);
}

CalcNumber FnCosh(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    return (up + down) / Whole(2);
}

CalcNumber TanhFormula(CalcNumber x)
{
    const CalcNumber up = Exp(x);
    const CalcNumber down = Exp(-x);
    const CalcNumber numerator = up - down;
    return numerator / (up + down);
}

CalcNumber FnTanh(CalcNumber x)
{
    if (Within(x, Regimes().small_sinh))
        return SinhSeries(x) / FnCosh(x);
    return TanhFormula(x);
}

CalcNumber AsinhFormula(CalcNumber x)
{
    const CalcNumber square = x * x;
    const CalcNumber root = CheckedSqrt(square + Whole(1));
    return Ln(root + x);
}

namespace {

// ln(2 |x|) as Ln(|x|) + Ln(2), for |x| where x x would overflow: there
// sqrt(x x +- 1) is |x| to far below the last place (1 / (4 x x) is the
// first term left out), and 2 |x| might overflow as well.
CalcNumber LnOfTwice(CalcNumber x)
{
    const CalcNumber log = Ln(Abs(x));
    return log + Ln(Whole(2));
}

} // namespace

// Small |x|: ln(1 + |x| + x x / (1 + sqrt(x x + 1))) with the sign of x. Far
// below zero the root cancels x: the value is minus that of -x. Where x x
// overflows: ln(2 |x|) with the sign of x.
CalcNumber FnAsinh(CalcNumber x)
{
    if (Abs(x) >= Regimes().large_asinh) {
        const CalcNumber r = LnOfTwice(x);
        return IsNegative(x) ? -r : r;
    }
    if (Within(x, Regimes().small_asinh)) {
        const CalcNumber square = x * x;
        const CalcNumber root = CheckedSqrt(square + Whole(1));
        const CalcNumber rise = square / (root + Whole(1));
        const CalcNumber r = LnOnePlus(Abs(x) + rise);
        return IsNegative(x) ? -r : r;
    }
    if (x < Regimes().negative_asinh)
        return -AsinhFormula(-x);
    return AsinhFormula(x);
}

CalcNumber AcoshFormula(CalcNumber x)
{
    const CalcNumber square = x * x;
    const CalcNumber root = CheckedSqrt(square - Whole(1));
    return Ln(root + x);
}

// Near 1: ln(1 + d + sqrt(d (x + 1))) with d = x - 1, which is exact there.
// Where x x overflows: ln(2 x).
CalcNumber FnAcosh(CalcNumber x)
{
    if (x >= Regimes().large_asinh)
        return LnOfTwice(x);
    const CalcNumber above = x - Whole(1);
    if (!(above > CalcNumber{} && above < Regimes().near_one_acosh))
        return AcoshFormula(x);
    const CalcNumber radicand = above * (x + Whole(1));
    const CalcNumber root = CheckedSqrt(radicand);
    return LnOnePlus(above + root);
}

CalcNumber AtanhFormula(CalcNumber x)
{
    const CalcNumber above = x + Whole(1);
    const CalcNumber below = Whole(1) - x;
    const CalcNumber log = Ln(above / below);
    return log / Whole(2);
}

// Small |x|: ln(1 + 2x / (1 - x)) / 2.
CalcNumber FnAtanh(CalcNumber x)
{
    if (!Within(x, Regimes().small_atanh))
        return AtanhFormula(x);
    const CalcNumber twice = x + x;
    const CalcNumber rise = twice / (Whole(1) - x);
    return LnOnePlus(rise) / Whole(2);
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
