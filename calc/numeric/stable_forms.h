// The functions whose written formula cancels in part of its domain. Each
// routine keeps its written formula (declared here, so that tests and the
// accuracy sweep can compare against it) and switches to a stable form of the
// same function only inside the regime where the formula loses shown digits.
#pragma once

#include "calc/numeric/calc_number.h"

#include <cstdint>

namespace numora::numeric {

// The regimes of this build, each a bound that is a power of two (or its
// negative). The bounds differ per build: the 80-bit builds keep four guard
// digits behind the fifteen they show, Float48 about one behind its eleven.
struct StableRegimes {
    CalcNumber small_sinh;        // 0 < |x| < this: sinh and tanh by the series of sinh
    CalcNumber small_asinh;       // 0 < |x| < this: asinh through LnOnePlus
    CalcNumber negative_asinh;    // x < this: asinh by its odd symmetry
    CalcNumber small_atanh;       // 0 < |x| < this: atanh through LnOnePlus
    CalcNumber near_one_acosh;    // 0 < x - 1 < this: acosh through LnOnePlus
    CalcNumber near_one_asin;     // 0 < 1 - |x| < this: asin, acos with the factored 1 - x x
    CalcNumber near_one_acos;     // 0 < 1 - x < this: acos as ArcTan of the factored root over x
    CalcNumber small_rate;        // 0 < |rate| < this: the growth through LnOnePlus
    CalcNumber small_exponent;    // 0 < |g n| < this: (1 + rate)^+-n - 1 through ExpMinusOne
    CalcNumber small_probability; // 0 < p < this: binomial's ln(1 - p) through LnOnePlus
    CalcNumber large_exponent;    // |g n| >= this: (1 + rate)^+-n - 1 through PowerLessOne
    // The regimes below are set by the range of the type, not by a measurement.
    CalcNumber large_asinh; // |x| >= this: asinh, acosh as Ln(|x|) + Ln(2), where x x overflows
    CalcNumber tiny_angle;  // 0 < |r| < this: r radians to degrees or grads scaled before / pi
    // 2^-32 of the least value that overflows: k q overflows exactly when
    // (q 2^-32) k, rounded alike, reaches this (see RatioStep).
    CalcNumber overflow_probe;
    // 8 units in the last place of 1: the rounding a statistics sum gathers
    // per point, at most.
    CalcNumber sum_rounding;
};
const StableRegimes& Regimes();

// 0 < |x| < bound: x inside a regime bounded on its magnitude.
inline bool Within(CalcNumber x, CalcNumber bound)
{
    return !IsZero(x) && Abs(x) < bound;
}

// ln(1 + y) without the rounding of 1 + y: Ln(u) y / (u - 1) with u = 1 + y
// (u - 1 is exact, and the quotient follows the rounding of u). For |y| well
// below 1.
CalcNumber LnOnePlus(CalcNumber y);
// e^z - 1 without the cancellation: (u - 1) z / Ln(u) with u = Exp(z). For
// |z| well below 1.
CalcNumber ExpMinusOne(CalcNumber z);

// (1 + rate)^n - 1 where the written Exp(n g) loses about |n g| / 2 units
// in the last place (the rounding of g and of n g): 1 + rate as an exact
// sum of two numbers raised by squaring in twice the precision, the
// fraction of n through Exp(f g). g is ln(1 + rate). For |n g| >= 1 inside
// the range of Exp.
CalcNumber PowerLessOne(CalcNumber rate, CalcNumber n, CalcNumber g);

// (k q) / i, one step of a product of ratios (nCr, the coefficient of
// binomial); where k q would overflow although the quotient need not,
// (q / i) k instead. For q >= 0, k >= 1, i >= 1.
CalcNumber RatioStep(CalcNumber q, std::int32_t k, std::int32_t i);

// The written formulas, as the routines evaluate them outside the regimes.
// The angle functions convert with the written (r / pi) half_turn.
CalcNumber SinFormula(CalcNumber x); // ToRadians, then Sin
CalcNumber CosFormula(CalcNumber x); // ToRadians, then Cos
CalcNumber TanFormula(CalcNumber x); // ToRadians, then Sin / Cos
CalcNumber AtanFormula(CalcNumber x);
CalcNumber SinhFormula(CalcNumber x);  // (Exp(x) - Exp(-x)) / 2
CalcNumber TanhFormula(CalcNumber x);  // (Exp(x) - Exp(-x)) / (Exp(x) + Exp(-x))
CalcNumber AsinhFormula(CalcNumber x); // Ln(CheckedSqrt(x x + 1) + x)
CalcNumber AcoshFormula(CalcNumber x); // Ln(CheckedSqrt(x x - 1) + x)
CalcNumber AtanhFormula(CalcNumber x); // Ln((x + 1) / (1 - x)) / 2
CalcNumber AsinFormula(CalcNumber x);  // ArcTan(x / CheckedSqrt(1 - x x)), in TrigMode
CalcNumber AcosFormula(CalcNumber x);  // pi/2 - ArcTan(x / CheckedSqrt(1 - x x)), in TrigMode
CalcNumber FvFormula(CalcNumber pmt, CalcNumber rate, CalcNumber n);
CalcNumber PvFormula(CalcNumber pmt, CalcNumber rate, CalcNumber n);
CalcNumber PmtFormula(CalcNumber pri, CalcNumber rate, CalcNumber n);
CalcNumber NcrFormula(CalcNumber n, CalcNumber r); // ((R + i) q) / i for i = 1..N - R
CalcNumber BinomialFormula(CalcNumber p, CalcNumber n, CalcNumber y); // Ln(1 - p), k q / i
CalcNumber HmsFormula(CalcNumber x);                                  // no carry of a 60

} // namespace numora::numeric
