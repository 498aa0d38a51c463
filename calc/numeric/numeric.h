// The numeric library: the module state (registers, seed, angle mode, break
// flag) and every operator and function routine of the calculator. Each
// routine returns a CalcNumber or raises a Fault through RaiseFault; none
// keeps state apart from what is declared here. The routine of the user
// function typed `name` is Fn<Name> (FnSin for "sin", FnNcr for "nCr").
#pragma once

#include "calc/numeric/calc_number.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace numora::numeric {

// ---- Module state ---------------------------------------------------------

// R0..R9, contiguous, R0 first. R4..R9 are the statistics sums n, Σx, Σy,
// Σx², Σy², Σxy.
extern std::array<CalcNumber, 10> RegisterBank;
// Seed of the R# generator; changed only by NextRandom and the state file.
extern CalcNumber RandomSeed;
// Angle unit of the trigonometric functions; kept in the state file as its
// byte, which past LastAngleUnit is read as DefaultAngleUnit.
enum class AngleUnit : std::uint8_t { Degree, Radian, Grad };
constexpr AngleUnit DefaultAngleUnit = AngleUnit::Degree;
constexpr AngleUnit LastAngleUnit = AngleUnit::Grad;
// The angle unit in force. A damaged value is read as degree.
extern AngleUnit TrigMode;
// Set to 1 asynchronously by the break handler; cleared at entry and polled
// in every step of !, nCr, nPr, gcd, lcm, snormal, poisson and binomial
// (fault BreakFault when found set).
extern std::atomic<std::uint8_t> BreakFlag;
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);
// Called by one poll of BreakFlag in HostPollEvery when set: a host where no
// signal delivers the break (the browser page) gives its keys a turn there.
// Installed by the main program.
extern void (*HostPoll)();
constexpr int HostPollEvery = 4096;
extern int HostPollCountdown;

// Library start-up: every register 0, RandomSeed 0, TrigMode degree,
// BreakFlag 0.
void InitNumeric();
// R[first]..R9 = 0; a first index above 9 clears nothing.
void ClearRegisters(std::uint8_t first);

// ---- Helpers ----------------------------------------------------------------

// Square root of x >= 0; fault InvalidOperation for x < 0.
CalcNumber CheckedSqrt(CalcNumber x);
// Converts the angle in place from the TrigMode unit to radians.
void ToRadians(CalcNumber& angle);
// Converts the angle in place from radians to the TrigMode unit.
void FromRadians(CalcNumber& angle);
// x within 1E-6 of a whole number k >= 0 gives k; InvalidNumericFormat when not whole or
// negative, InvalidOperation when x does not round into the 32-bit range.
std::int32_t IntegerArgument(CalcNumber x);

// ---- Elementary functions (TrigMode read at every call) --------------------
// Degree and grad arguments of sin, cos and tan beyond half a quarter turn
// are reduced exactly in their own unit first: a multiple of a quarter turn
// gives exactly 0, +-1 or the pole.

CalcNumber FnSin(CalcNumber x);
CalcNumber FnCos(CalcNumber x);
CalcNumber FnTan(CalcNumber x);  // DivisionByZero where the cosine is zero
CalcNumber FnAsin(CalcNumber x); // InvalidOperation for |x| > 1
CalcNumber FnAcos(CalcNumber x); // InvalidOperation for |x| > 1
CalcNumber FnAtan(CalcNumber x);
CalcNumber FnAtn2(CalcNumber x,
                  CalcNumber y); // angle of (x, y) in -pi..pi; InvalidOperation for (0, 0)
CalcNumber FnSinh(CalcNumber x); // FloatOverflow when Exp(|x|) overflows
CalcNumber FnCosh(CalcNumber x); // FloatOverflow when Exp(|x|) overflows
CalcNumber FnTanh(CalcNumber x); // FloatOverflow when Exp(|x|) overflows
CalcNumber FnAsinh(CalcNumber x);
CalcNumber FnAcosh(CalcNumber x); // InvalidOperation for x < 1
CalcNumber FnAtanh(CalcNumber x); // DivisionByZero for 1; Ln faults for x <= -1, x > 1
CalcNumber FnLn(CalcNumber x);    // Ln faults for x <= 0
CalcNumber FnExp(CalcNumber x);   // Exp faults
CalcNumber FnLog(CalcNumber x);   // base 10
CalcNumber FnLg(CalcNumber x);    // base 2
CalcNumber FnSqr(CalcNumber x);   // CheckedSqrt
CalcNumber FnDeg(CalcNumber x);   // radians to degrees, whatever TrigMode is
CalcNumber FnRad(CalcNumber x);   // degrees to radians, whatever TrigMode is
// Operator x ^ y through Exp(y * Ln|x|); InvalidOperation for x < 0 with y not whole and
// for x = 0 with y <= 0.
CalcNumber Power(CalcNumber x, CalcNumber y);
// Operator x % y: Frac(x / y) * y, the sign of x; division faults for y = 0.
CalcNumber Modulo(CalcNumber x, CalcNumber y);

// ---- Integer-argument functions --------------------------------------------

// Each clears BreakFlag and polls it every step (BreakFault).
// Operator x!: InvalidNumericFormat for a non-whole or negative x; FloatOverflow on overflow.
CalcNumber Factorial(CalcNumber x);
CalcNumber FnNcr(CalcNumber n,
                 CalcNumber r); // InvalidNumericFormat for r > n; FloatOverflow on overflow
CalcNumber FnNpr(CalcNumber n,
                 CalcNumber r); // InvalidNumericFormat for r > n; FloatOverflow on overflow
// Both take the magnitudes of a and b; InvalidNumericFormat for a (nearly) zero argument.
// lcm beyond 2147483647 is exact in 64-bit integers.
CalcNumber FnGcd(CalcNumber a, CalcNumber b);
CalcNumber FnLcm(CalcNumber a, CalcNumber b);

// ---- Statistics (R4..R9) ----------------------------------------------------

enum class StatAxis : std::uint8_t { X, Y };
enum class StatSpread : std::uint8_t { Sample, Population };

// Adds the point (x, y) with weight w (+1 add, -1 delete) to R4..R9 and
// returns the new n. All six values are formed first: a fault (FloatOverflow) leaves
// every register unchanged.
CalcNumber StatUpdate(CalcNumber x, CalcNumber y, CalcNumber w);
// Standard deviation of x or y; division faults for n = 0 (n = 1 sample).
// A deviation sum that rounding takes below zero is 0; InvalidOperation
// only for sums no data give (a point deleted that was never added).
CalcNumber StdDev(StatAxis axis, StatSpread spread);
// The eleven statistics functions; division faults when a divisor is zero.
CalcNumber FnAvgX();
CalcNumber FnAvgY();
CalcNumber FnAvgXY(); // Σxy / Σy
CalcNumber FnAvgYX(); // Σxy / Σx
CalcNumber FnStdX();
CalcNumber FnStdY();
CalcNumber FnStdPX();
CalcNumber FnStdPY();
CalcNumber FnSlope();
CalcNumber FnIntcp();
CalcNumber FnPearson();

// ---- Distributions (clear BreakFlag, poll it every step of a term: BreakFault) ----

// Area of the standard normal density from 0 to x, six decimals; +-0.5
// beyond +-5.
CalcNumber FnSnormal(CalcNumber x);
// Cumulative Poisson; InvalidNumericFormat for a bad y or mu < 0; FloatOverflow when Exp(-mu)
// fails.
CalcNumber FnPoisson(CalcNumber mu, CalcNumber y);
// Cumulative binomial; InvalidNumericFormat for bad n, y or y > n; Ln faults unless 0 < p < 1.
// Both sums are at most 1.
CalcNumber FnBinomial(CalcNumber p, CalcNumber n, CalcNumber y);

// ---- Financial and time functions ------------------------------------------

CalcNumber FnFv(CalcNumber pmt, CalcNumber rate, CalcNumber n);  // division fault for rate 0
CalcNumber FnPv(CalcNumber pmt, CalcNumber rate, CalcNumber n);  // division fault for rate 0
CalcNumber FnPmt(CalcNumber pri, CalcNumber rate, CalcNumber n); // DivisionByZero for n = 0
CalcNumber FnHms(CalcNumber x); // decimal hours to H.MMSSss, never 60 min or s
CalcNumber FnHr(CalcNumber h, CalcNumber m, CalcNumber s); // (s/60 + m)/60 + h

// ---- Rounding, random numbers, constants and lists -------------------------

CalcNumber FnRnd(CalcNumber x); // nearest whole number, halves away from zero
CalcNumber FnFp(CalcNumber x);  // fraction, sign of x
CalcNumber FnIp(CalcNumber x);  // integer part toward zero
CalcNumber FnAbs(CalcNumber x);
CalcNumber FnSgn(CalcNumber x); // -1, 0 or 1
// RandomSeed = Frac(RandomSeed * 9821 + 0.211327); returns the new seed.
CalcNumber NextRandom();
// The build's stored pi.
CalcNumber FnPi();

// One parameter of a list function; `first` is true for the first parameter.
void MinStep(CalcNumber& acc, CalcNumber x, bool first);
void MaxStep(CalcNumber& acc, CalcNumber x, bool first);
void SumStep(CalcNumber& acc, CalcNumber x, bool first); // FloatOverflow on overflow
// ssq (last always false) and len (last true for the final parameter: the
// square root of the sum). FloatOverflow on overflow.
void SquareSumStep(CalcNumber& acc, CalcNumber x, bool first, bool last);

// ---- Text ---------------------------------------------------------------------

// The fewest significant digits that a correctly rounding reader of the
// build's format (strtold for 80 bits, the nearest Float48) maps back to
// `value` itself, no grouping: positional from 1E-5 to 1E20 ("-0.125",
// "3"), otherwise with an exponent ("1.5E-7", "6.02E23"). ConvertNumber,
// which rounds on its way, reads some of them as a neighbour. Never
// faults.
ShortText PlainText(CalcNumber value);

} // namespace numora::numeric
