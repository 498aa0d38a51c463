// Samples the functions whose written formula cancels, loses digits or
// overflows, over their stable regimes and well beyond, and prints each argument with the result of
// the written formula and of the routine, exactly (integer significand and power of two), for
// library_cancellation.py to judge against a high-precision reference. The 80-bit build runs the
// x87 and then the emulation. Run: library_cancellation_sweep_80 | python3
// bench/library_cancellation.py
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "calc/numeric/stable_forms.h"
#include "calc/numeric/x87.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace numora::numeric;

// Significand width with the leading one counted: Float48 stores 39 fraction bits below an implied
// one, which makes 40.
constexpr int Bits = CalcTraits::Is80 ? 64 : 40;

// The SplitMix64 step: an odd constant advances `state`, and the shifts and multiplications
// scramble a copy. The state is taken by reference, so a given seed yields the same sequence on
// each run.
std::uint64_t Mix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// sig x 2^exp with sig holding Bits bits, top bit set.
template <typename N = CalcNumber> N Make(bool negative, std::uint64_t sig, int exp)
{
    if constexpr (NumberTraits<N>::Is80) {
        // `exp` is the weight of the lowest bit, so the top bit weighs 2^(exp + 63). For 1.0, sig
        // = 2^63 and exp = -63 give a biased exponent of 16383. Nothing is range-checked here: a
        // result outside 15 bits would spill into the sign bit.
        const int biased = exp + 63 + 16383;
        return N::FromImage(sig, static_cast<std::uint16_t>(biased | (negative ? 0x8000 : 0)));
    } else {
        // Float48 implies the leading one, so it is dropped here and Exact puts it back.
        const std::uint64_t fraction = sig & ((std::uint64_t{1} << 39) - 1);
        std::array<std::uint8_t, 6> image{};
        // For 1.0, exp = -39 gives the exponent byte 129. Callers must keep the sum within 1..255.
        image[0] = static_cast<std::uint8_t>(exp + 39 + 129);
        for (int i = 1; i <= 5; ++i)
            image[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
        // The 39 fraction bits fill four bytes and seven bits, leaving the top bit of the last
        // byte for the sign.
        if (negative)
            image[5] |= 0x80;
        return N::FromImage(image);
    }
}

// |x| with log2 uniform in [low, high), a random sign when asked.
CalcNumber Sample(std::uint64_t& state, double low, double high, bool both_signs)
{
    // One draw serves twice: the upper 53 bits pick the magnitude and bit 0 the sign, so the two
    // do not overlap.
    const std::uint64_t r = Mix(state);
    const double e = low + (high - low) * static_cast<double>(r >> 11) * 0x1p-53;
    const int whole = static_cast<int>(std::floor(e));
    // exp2 of the fractional part lies between 1 and 2, and scaling it by 2^(Bits - 1) sets the
    // top bit. An e of 3.5 gives whole = 3 and a value near 11.3.
    auto sig = static_cast<std::uint64_t>(std::ldexp(std::exp2(e - whole), Bits - 1));
    // A double carries only 53 bits, so a 64-bit significand would otherwise end in zeros. The
    // shift leaves 52 random bits of 64, or 28 of 40. The top 12 bits stay as they were, so the
    // magnitude moves by less than one part in 2^11.
    sig ^= Mix(state) >> (64 - Bits + 12); // vary the low bits
    sig |= std::uint64_t{1} << (Bits - 1);
    if constexpr (Bits < 64)
        sig &= (std::uint64_t{1} << Bits) - 1;
    return Make(both_signs && (r & 1) != 0, sig, whole - (Bits - 1));
}

// The exact value as "significand exponent", the significand signed.
std::string Exact(CalcNumber n)
{
    // Inverse of Make: Float48's 1.0 comes out as "549755813888 -39", with no decimal rounding to
    // blur the comparison.
    std::uint64_t sig = 0;
    int exp = 0;
    if constexpr (CalcTraits::Is80) {
        for (int i = 7; i >= 0; --i)
            sig = sig << 8 | n.bytes[i];
        const int biased = (n.bytes[8] | n.bytes[9] << 8) & 0x7FFF;
        // A biased exponent of 0 marks zero and denormals, which share the scale of exponent 1 but
        // have no leading one. The 80-bit significand stores its top bit explicitly, so nothing is
        // added to it.
        exp = (biased == 0 ? 1 : biased) - 16383 - 63;
    } else if (!IsZero(n)) {
        // The mask removes the sign, which shares this byte with the highest fraction bits.
        sig = n.bytes[5] & 0x7F;
        for (int i = 4; i >= 1; --i)
            sig = sig << 8 | n.bytes[i];
        sig |= std::uint64_t{1} << 39;
        exp = n.bytes[0] - 129 - 39;
    }
    return (IsNegative(n) ? "-" : "") + std::to_string(sig) + " " + std::to_string(exp);
}

// Turns a Fault into "F code", so a sample on which one side fails still gets its line and the
// other side's result is kept. Other exceptions pass through.
std::string Outcome(const std::function<CalcNumber()>& routine)
{
    try {
        return Exact(routine());
    } catch (const Fault& fault) {
        return "F " + std::to_string(fault.code);
    }
}

using Unary = CalcNumber (*)(CalcNumber);
// InUnit has to be a plain function pointer to serve as a Unary and cannot capture the unit, so
// SweepAngles passes it through this variable.
AngleUnit CurrentUnit = AngleUnit::Degree;
using Ternary = CalcNumber (*)(CalcNumber, CalcNumber, CalcNumber);

// Prints name, routing and arguments, then the written and the stable result, each after a bar.
// The routing label is read from UseSoftware80 at this moment, so the flag must not change between
// computing and printing.
void Line(const char* name, const std::vector<CalcNumber>& args, const std::string& written,
          const std::string& stable)
{
    std::printf("%s %s", name, CalcTraits::Is80 ? (UseSoftware80 ? "soft80" : "x87") : "f48");
    for (CalcNumber a : args)
        std::printf(" %s", Exact(a).c_str());
    std::printf(" | %s | %s\n", written.c_str(), stable.c_str());
}

void SweepUnary(const char* name, Unary written, Unary stable, int samples,
                const std::function<CalcNumber(std::uint64_t&)>& argument)
{
    // The seed depends only on the first two characters of the name. Each sweep is thus
    // independent of those before it, and both 80-bit passes draw the same random numbers.
    std::uint64_t state = 0x5EED0000 + static_cast<std::uint64_t>(name[0]) * 977 + name[1];
    for (int i = 0; i < samples; ++i) {
        const CalcNumber x = argument(state);
        Line(name, {x}, Outcome([&] { return written(x); }), Outcome([&] { return stable(x); }));
    }
}

void SweepAnnuity(const char* name, Ternary written, Ternary stable, int samples)
{
    // The second letter is the seed, so fv and pv, which share it, draw the same rates and terms.
    std::uint64_t state = 0xA11 + static_cast<std::uint64_t>(name[1]);
    const CalcNumber amount = CalcNumber::FromInt(100);
    // These rates reach down to about the last place of 1 (2^-63 or 2^-39), where 1 + rate keeps
    // few or none of their bits.
    const double rate_low = CalcTraits::Is80 ? -62 : -42;
    for (int i = 0; i < samples; ++i) {
        // Small rates with ordinary terms, then ordinary rates with short terms.
        const bool short_term = i % 3 == 2;
        const CalcNumber rate =
            short_term ? Sample(state, -8, -1, true) : Sample(state, rate_low, -1, true);
        const CalcNumber n = short_term
                                 ? Sample(state, rate_low, 0, true)
                                 : CalcNumber::FromInt(1 + static_cast<int>(Mix(state) % 480));
        Line(name, {amount, rate, n}, Outcome([&] { return written(amount, rate, n); }),
             Outcome([&] { return stable(amount, rate, n); }));
    }
}

// A unary function in an angle unit: TrigMode set around the call.
template <Unary F> CalcNumber InUnit(CalcNumber x)
{
    // TrigMode is shared state, so it is restored on both ways out. Without the catch, a Fault
    // would leave the sweeps that follow in the wrong unit; the rethrow lets Outcome record it.
    const AngleUnit saved = TrigMode;
    TrigMode = CurrentUnit;
    CalcNumber r{};
    try {
        r = F(x);
    } catch (...) {
        TrigMode = saved;
        throw;
    }
    TrigMode = saved;
    return r;
}

void SweepAngles(int samples)
{
    // Both limits lie beyond the significand's precision: near 2^69, neighbouring 80-bit values
    // are 64 apart.
    const int top = CalcTraits::Is80 ? 70 : 120;
    for (const AngleUnit unit : {AngleUnit::Degree, AngleUnit::Grad}) {
        CurrentUnit = unit;
        const bool degree = unit == AngleUnit::Degree;
        SweepUnary(degree ? "sind" : "sing", InUnit<SinFormula>, InUnit<FnSin>, samples,
                   [=](std::uint64_t& s) { return Sample(s, -4, top, true); });
        SweepUnary(degree ? "cosd" : "cosg", InUnit<CosFormula>, InUnit<FnCos>, samples,
                   [=](std::uint64_t& s) { return Sample(s, -4, top, true); });
        SweepUnary(degree ? "tand" : "tang", InUnit<TanFormula>, InUnit<FnTan>, samples,
                   [=](std::uint64_t& s) { return Sample(s, -4, top, true); });
        // Under one turn, where Float48's shown digits were wrong.
        SweepUnary(degree ? "sind" : "sing", InUnit<SinFormula>, InUnit<FnSin>, samples,
                   [=](std::uint64_t& s) { return Sample(s, 5.4, 8.5, true); });
        // 2^5.4 is about 42 and 2^8.5 about 362, so the range spans the tangent's poles at 90 and
        // 270 degrees, or 100 and 300 grad.
        SweepUnary(degree ? "tand" : "tang", InUnit<TanFormula>, InUnit<FnTan>, samples,
                   [=](std::uint64_t& s) { return Sample(s, 5.4, 8.5, true); });
        // The bottom of the exponent range: Make turns it into a stored exponent of 2 in either
        // format, so the samples remain normal numbers.
        const double low = CalcTraits::Is80 ? -16381 : -127;
        SweepUnary(degree ? "atand" : "atang", InUnit<AtanFormula>, InUnit<FnAtan>, samples,
                   [=](std::uint64_t& s) { return Sample(s, low, low + 12, true); });
        SweepUnary(degree ? "asind" : "asing", InUnit<AsinFormula>, InUnit<FnAsin>, samples,
                   [=](std::uint64_t& s) { return Sample(s, low, low + 12, true); });
    }
}

void SweepRanges(int samples)
{
    const double high = CalcTraits::Is80 ? 16383 : 127;
    // The square of x overflows from 2^8192 in 80 bits and about 2^63.5 in Float48. Sampling
    // starts four powers of two below `bound`, so both sides of that limit are covered.
    const double bound = CalcTraits::Is80 ? 8190 : 62;
    SweepUnary("asinh", AsinhFormula, FnAsinh, samples,
               [=](std::uint64_t& s) { return Sample(s, bound - 4, high, true); });
    SweepUnary("acosh", AcoshFormula, FnAcosh, samples,
               [=](std::uint64_t& s) { return Sample(s, bound - 4, high, false); });
    // binomial of any p below 1 with up to 2000 trials, at most 3 successes.
    std::uint64_t state = 0xB1;
    const double low = CalcTraits::Is80 ? -62 : -42;
    for (int i = 0; i < samples; ++i) {
        const CalcNumber p = Sample(state, low, 0, false);
        const CalcNumber n = CalcNumber::FromInt(1 + static_cast<int>(Mix(state) % 2000));
        // y is 0..3 whatever n is, so it can exceed the number of trials, as with n = 1 and y = 3.
        const CalcNumber y = CalcNumber::FromInt(static_cast<int>(Mix(state) % 4));
        Line("binomial", {p, n, y}, Outcome([&] { return BinomialFormula(p, n, y); }),
             Outcome([&] { return FnBinomial(p, n, y); }));
    }
    for (int i = 0; i < samples; ++i) {
        const int big = static_cast<int>(Mix(state) % 200);
        const CalcNumber n = CalcNumber::FromInt(big);
        // The modulus big + 1 lets r reach n itself and keeps the division valid when big is 0.
        const CalcNumber r = CalcNumber::FromInt(static_cast<int>(Mix(state) % (big + 1)));
        Line("nCr", {n, r}, Outcome([&] { return NcrFormula(n, r); }),
             Outcome([&] { return FnNcr(n, r); }));
    }
    // hms within a few units in the last place of a whole minute.
    for (int i = 0; i < samples; ++i) {
        const CalcNumber minutes = CalcNumber::FromInt(1 + static_cast<int>(Mix(state) % 3000));
        // Most such quotients are inexact: 90 / 60 is exactly 1.5, but 1 / 60 is rounded and falls
        // just beside the whole minute.
        const CalcNumber x = minutes / CalcNumber::FromInt(60);
        Line("hms", {x}, Outcome([&] { return HmsFormula(x); }), Outcome([&] { return FnHms(x); }));
    }
}

// Ordinary and large rates over whole and fractional terms: large g n.
void SweepLargeGrowth(const char* name, Ternary written, Ternary stable, int samples)
{
    std::uint64_t state = 0x6A + static_cast<std::uint64_t>(name[1]);
    const CalcNumber amount = CalcNumber::FromInt(100);
    for (int i = 0; i < samples; ++i) {
        const CalcNumber rate = Sample(state, -8, 3, true);
        // At -1 and below, 1 + rate is not positive and has no logarithm. Skipped samples print
        // nothing, so there can be fewer lines than `samples`.
        if (rate <= CalcNumber::FromInt(-1))
            continue;
        const CalcNumber n = i % 2 == 0
                                 ? CalcNumber::FromInt(1 + static_cast<int>(Mix(state) % 480))
                                 : Sample(state, 0, 9, true);
        Line(name, {amount, rate, n}, Outcome([&] { return written(amount, rate, n); }),
             Outcome([&] { return stable(amount, rate, n); }));
    }
}

void Sweep(int samples)
{
    // Below half the last place of 1, so the smallest samples vanish in one + Sample and one -
    // Sample and the argument is exactly 1.
    const double low = CalcTraits::Is80 ? -66 : -44;
    const CalcNumber one = CalcNumber::FromInt(1);
    SweepUnary("sinh", SinhFormula, FnSinh, samples,
               [=](std::uint64_t& s) { return Sample(s, low, 2, true); });
    SweepUnary("tanh", TanhFormula, FnTanh, samples,
               [=](std::uint64_t& s) { return Sample(s, low, 2, true); });
    SweepUnary("atanh", AtanhFormula, FnAtanh, samples,
               [=](std::uint64_t& s) { return Sample(s, low, 0, true); });
    SweepUnary("asinh", AsinhFormula, FnAsinh, samples,
               [=](std::uint64_t& s) { return Sample(s, low, 40, true); });
    SweepUnary("acosh", AcoshFormula, FnAcosh, samples,
               [=](std::uint64_t& s) { return one + Sample(s, low, 4, false); });
    SweepUnary("acos", AcosFormula, FnAcos, samples,
               [=](std::uint64_t& s) { return one - Sample(s, low, 0, false); });
    // Subtracting one from a sample of at most a half gives arguments from -1 to -0.5, the other
    // end of the domain.
    SweepUnary("acos", AcosFormula, FnAcos, samples / 2,
               [=](std::uint64_t& s) { return Sample(s, low, -1, false) - one; });
    SweepUnary("asin", AsinFormula, FnAsin, samples, [=](std::uint64_t& s) {
        const CalcNumber x = one - Sample(s, low, 0, false);
        // A further draw picks the sign, so both ends of the domain are approached.
        return (Mix(s) & 1) != 0 ? -x : x;
    });
    // The two helpers against the expressions they replace: ln(1 + rate) and
    // (1 + rate)^n - 1 from a short term.
    SweepUnary(
        "ln1p", [](CalcNumber x) { return Ln(x + CalcNumber::FromInt(1)); }, LnOnePlus, samples,
        [=](std::uint64_t& s) { return Sample(s, low, -1, true); });
    SweepUnary(
        "expm1", [](CalcNumber x) { return Exp(x) - CalcNumber::FromInt(1); }, ExpMinusOne, samples,
        [=](std::uint64_t& s) { return Sample(s, low, -1, true); });
    SweepAnnuity("fv", FvFormula, FnFv, samples);
    SweepAnnuity("pv", PvFormula, FnPv, samples);
    SweepAnnuity("pmt", PmtFormula, FnPmt, samples);
    SweepLargeGrowth("fv", FvFormula, FnFv, samples);
    SweepLargeGrowth("pv", PvFormula, FnPv, samples);
    SweepLargeGrowth("pmt", PmtFormula, FnPmt, samples);
    SweepAngles(samples);
    SweepRanges(samples);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, and the loops then print nothing.
    const int samples = argc > 1 ? std::atoi(argv[1]) : 3000;
    TrapArmed = true;
    InitNumeric();
    // The acos and asin sweeps in Sweep call their functions directly and run in this unit; only
    // InUnit changes it, and only for the length of a call.
    TrigMode = AngleUnit::Radian;
    if constexpr (CalcTraits::Is80) {
        x87::Reset();
        UseSoftware80 = false;
        Sweep(samples);
        UseSoftware80 = true;
    }
    // The only pass in the Float48 build, and the emulation pass in the 80-bit build, where the
    // flag was set just above.
    Sweep(samples);
    return 0;
}
