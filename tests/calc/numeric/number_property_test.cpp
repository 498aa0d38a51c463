// The software 80-bit emulation held against the host's x87: bit for bit,
// result and fault, on random operands drawn to reach subnormals, the ends
// of the exponent range, exact ties and cancellation; the elementary
// functions within 2 units in the last place on sweeps of their domains.
// NUMORA_LONG_PROPERTY=<n> runs n times as many cases.
#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/soft80.h"
#include "calc/numeric/wide_integer.h"
#include "calc/numeric/x87.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace numora::numeric {
namespace {

constexpr int BaseCases = 1000000;

int Cases(int base)
{
    const char* scale = std::getenv("NUMORA_LONG_PROPERTY");
    int factor = scale != nullptr ? std::atoi(scale) : 1;
    return base * (factor > 1 ? factor : 1);
}

struct Rng {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    unsigned Below(unsigned n) { return static_cast<unsigned>(Next() % n); }
};

struct Mismatches {
    int count = 0;
    void Report(const std::string& what)
    {
        if (++count <= 10)
            ADD_FAILURE() << what;
    }
};

// The 80-bit cases live in the 80-bit test binary, the Float48 ones in the
// 48-bit one, and the comparisons with the x87 only where the host has one.
#if NUMORA_NUMBER_80
constexpr std::uint16_t FaultFlags = InvalidFlag | ZeroDivideFlag | OverflowFlag;

std::string Hex(Number80 n)
{
    Fields80 f = Unpack(n);
    char text[40];
    std::snprintf(text, sizeof text, "%c%04X:%016llX", f.negative ? '-' : '+', f.exponent,
                  static_cast<unsigned long long>(f.significand));
    return text;
}

// A significand with bit 63 set; often with a run of low zero bits, so that
// sums and products land exactly on ties.
std::uint64_t RandomSignificand(Rng& rng)
{
    std::uint64_t sig = rng.Next() | (1ULL << 63);
    if (rng.Below(3) == 0)
        sig &= ~0ULL << rng.Below(64);
    return sig;
}

Number80 RandomOperand(Rng& rng)
{
    bool negative = rng.Below(2) == 1;
    std::uint16_t exponent = 0;
    switch (rng.Below(8)) {
    case 0: // zero or subnormal
        return Pack({negative, 0, rng.Below(4) == 0 ? 0 : rng.Next() >> rng.Below(64)});
    case 1: // top of the range
        exponent = static_cast<std::uint16_t>(0x7FFE - rng.Below(80));
        break;
    case 2: // bottom of the normal range
        exponent = static_cast<std::uint16_t>(1 + rng.Below(80));
        break;
    case 3: // anywhere
        exponent = static_cast<std::uint16_t>(1 + rng.Below(0x7FFE));
        break;
    default: // ordinary magnitudes
        exponent = static_cast<std::uint16_t>(16383 - 70 + rng.Below(140));
        break;
    }
    return Pack({negative, exponent, RandomSignificand(rng)});
}

// The second operand relative to the first: near it (cancellation), half a
// last place below it (ties), far from it, its negation, or independent.
Number80 RelatedOperand(Rng& rng, Number80 a)
{
    Fields80 f = Unpack(a);
    switch (rng.Below(6)) {
    case 0: { // near: same or neighbouring exponent, close significand
        int e = f.exponent + static_cast<int>(rng.Below(3)) - 1;
        std::uint64_t sig = f.significand + (rng.Next() >> (40 + rng.Below(24))) -
                            (rng.Next() >> (40 + rng.Below(24)));
        if (e < 1 || e > 0x7FFE)
            return a;
        return Pack({rng.Below(2) == 1, static_cast<std::uint16_t>(e), sig | (1ULL << 63)});
    }
    case 1: { // 2^-64 .. 2^-62 of a: the rounding position, exact ties included
        int e = f.exponent - 62 - static_cast<int>(rng.Below(3));
        if (e < 1)
            return a;
        std::uint64_t sig = rng.Below(2) == 0 ? 1ULL << 63 : RandomSignificand(rng);
        return Pack({rng.Below(2) == 1, static_cast<std::uint16_t>(e), sig});
    }
    case 2:
        return -a;
    case 3: { // a small step away in the exponent, for products near the ends
        int e = 16383 + static_cast<int>(rng.Below(200)) - 100;
        return Pack({rng.Below(2) == 1, static_cast<std::uint16_t>(e), RandomSignificand(rng)});
    }
    default:
        return RandomOperand(rng);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Values around the 32-bit range with fractions of eighths (halves included).
Number80 RandomIntegerish(Rng& rng)
{
    if (rng.Below(8) == 0)
        return RandomOperand(rng);
    std::uint64_t magnitude = rng.Next() >> (29 + rng.Below(35)); // up to 2^35
    if (rng.Below(4) == 0)
        magnitude = (0x7FFFFFFFULL + rng.Below(5) - 2) << 3 | rng.Below(8);
    Number80 n = FromUnsigned(magnitude, rng.Below(2) == 1);
    if (IsZero(n))
        return n;
    Fields80 f = Unpack(n);
    f.exponent = static_cast<std::uint16_t>(f.exponent - 3);
    return Pack(f);
}
#endif

template <typename Result>
void Expect(Mismatches& m, const char* op, Number80 a, Number80 b, Result hard, Result soft,
            std::uint16_t hard_flags, std::uint16_t soft_flags,
            std::uint16_t compared_flags = FaultFlags)
{
    hard_flags &= compared_flags;
    soft_flags &= compared_flags;
    bool same_flags = hard_flags == soft_flags;
    bool same_result = true;
    if constexpr (std::is_same_v<Result, Number80>)
        same_result = hard.bytes == soft.bytes;
    else
        same_result = hard == soft;
    if (same_flags && same_result)
        return;
    std::string text = std::string(op) + " " + Hex(a) + " " + Hex(b) + " flags x87 " +
                       std::to_string(hard_flags) + " emulation " + std::to_string(soft_flags);
    if constexpr (std::is_same_v<Result, Number80>)
        text += " x87 " + Hex(hard) + " emulation " + Hex(soft);
    else
        text += " x87 " + std::to_string(hard) + " emulation " + std::to_string(soft);
    m.Report(text);
}

using Binary = Number80 (*)(const Number80&, const Number80&, std::uint16_t&);

void CheckBinary(const char* op, Binary hard, Binary soft, std::uint64_t seed,
                 std::uint16_t compared_flags = FaultFlags)
{
    Rng rng{seed};
    Mismatches m;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Number80 a = RandomOperand(rng);
        Number80 b = RelatedOperand(rng, a);
        if (rng.Below(2) == 0)
            std::swap(a, b);
        std::uint16_t hf = 0;
        std::uint16_t sf = 0;
        Number80 hr = hard(a, b, hf);
        Number80 sr = soft(a, b, sf);
        Expect(m, op, a, b, hr, sr, hf, sf, compared_flags);
    }
    x87::Reset();
    EXPECT_EQ(m.count, 0) << op << " mismatches";
}

// The short paths of multiply and divide (normal operands, normal result)
// against the general forms, every flag compared; "x87" in a message stands
// for the general form here.
TEST(EmulationShortPaths, MatchGeneralForms)
{
    constexpr std::uint16_t AllFlags = 0x3F;
    CheckBinary("mul", soft80::GeneralMul, soft80::Mul, 5, AllFlags);
    CheckBinary("div", soft80::GeneralDiv, soft80::Div, 6, AllFlags);
}

#if defined(__x86_64__) || defined(__i386__)
class EmulationMatchesX87 : public ::testing::Test {};

TEST_F(EmulationMatchesX87, Add)
{
    CheckBinary("add", x87::Add, soft80::Add, 1);
}
TEST_F(EmulationMatchesX87, Subtract)
{
    CheckBinary("sub", x87::Sub, soft80::Sub, 2);
}
TEST_F(EmulationMatchesX87, Multiply)
{
    CheckBinary("mul", x87::Mul, soft80::Mul, 3);
}
TEST_F(EmulationMatchesX87, Divide)
{
    CheckBinary("div", x87::Div, soft80::Div, 4);
}

TEST_F(EmulationMatchesX87, SquareRoot)
{
    Rng rng{5};
    Mismatches m;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Number80 a = RandomOperand(rng);
        if (rng.Below(8) != 0)
            a = Abs(a);
        std::uint16_t hf = 0;
        std::uint16_t sf = 0;
        Expect(m, "sqrt", a, a, x87::Sqrt(a, hf), soft80::Sqrt(a, sf), hf, sf);
    }
    x87::Reset();
    EXPECT_EQ(m.count, 0);
}

TEST_F(EmulationMatchesX87, Compare)
{
    Rng rng{6};
    Mismatches m;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Number80 a = RandomOperand(rng);
        Number80 b = rng.Below(4) == 0 ? a : RelatedOperand(rng, a);
        std::uint16_t hf = 0;
        std::uint16_t sf = 0;
        Expect(m, "compare", a, b, x87::Compare(a, b, hf), soft80::Compare(a, b, sf), hf, sf);
    }
    EXPECT_EQ(m.count, 0);
}

TEST_F(EmulationMatchesX87, IntegerConversions)
{
    Rng rng{7};
    Mismatches m;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Number80 a = RandomIntegerish(rng);
        std::uint16_t hf = 0;
        std::uint16_t sf = 0;
        Expect(m, "round", a, a, x87::RoundToInt32(a, hf), soft80::RoundToInt32(a, sf), hf, sf);
        hf = 0;
        sf = 0;
        Expect(m, "trunc", a, a, x87::TruncToInt32(a, hf), soft80::TruncToInt32(a, sf), hf, sf);
    }
    x87::Reset();
    EXPECT_EQ(m.count, 0);
}

// The integral roundings behind Int, Exp and the scientific text, and the
// exact partial remainder behind Sin and Cos (below the x87's 2^63 limit).
TEST_F(EmulationMatchesX87, IntegralRoundingAndReduction)
{
    Rng rng{8};
    Mismatches m;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Number80 a = rng.Below(2) == 0 ? RandomIntegerish(rng) : RandomOperand(rng);
        std::uint16_t hf = 0;
        std::uint16_t sf = 0;
        Expect(m, "frndint", a, a, x87::RoundIntegral(a, hf), soft80::RoundIntegral(a, sf), hf, sf);
        hf = 0;
        sf = 0;
        Expect(m, "chop", a, a, x87::TruncIntegral(a, hf), soft80::TruncIntegral(a, sf), hf, sf);
        Fields80 f = Unpack(a);
        if (f.exponent >= 16383 + 63) // the x87 stops short there
            continue;
        Number80 hr;
        Number80 sr;
        unsigned ho = 0;
        unsigned so = 0;
        hf = 0;
        sf = 0;
        bool hc = x87::ReduceQuarterPi(a, hr, ho, hf);
        bool sc = soft80::ReduceQuarterPi(a, sr, so, sf);
        if (hc != sc || ho != so)
            m.Report("fprem " + Hex(a) + " octant " + std::to_string(ho) + " " +
                     std::to_string(so));
        Expect(m, "fprem", a, a, hr, sr, hf, sf);
    }
    x87::Reset();
    EXPECT_EQ(m.count, 0);
}

// Distance in units in the last place between two finite values of one sign.
Wide Ordinal(Number80 n)
{
    Fields80 f = Unpack(n);
    if (f.exponent == 0)
        return f.significand;
    return (Wide{f.exponent} << 63) + (f.significand - (1ULL << 63));
}

std::string Evaluate(const std::function<Number80(Number80)>& fn, Number80 x, bool software,
                     Number80& out)
{
    UseSoftware80 = software;
    TrapArmed = true;
    std::string fault;
    try {
        out = fn(x);
    } catch (const Fault& f) {
        fault = std::to_string(f.code);
    }
    TrapArmed = false;
    UseSoftware80 = false;
    return fault;
}

// Sweeps log-uniform magnitudes (both signs when asked) of the domain.
void CheckWithinTwoUlp(const char* name, const std::function<Number80(Number80)>& fn,
                       double low_exponent, double high_exponent, bool both_signs,
                       std::uint64_t seed)
{
    Rng rng{seed};
    Mismatches m;
    Wide worst = 0;
    for (int i = Cases(20000); i > 0; --i) {
        double e = low_exponent + (high_exponent - low_exponent) * (rng.Next() >> 11) * 0x1p-53;
        int whole = static_cast<int>(std::floor(e));
        double frac = e - whole;
        auto sig = static_cast<std::uint64_t>(std::ldexp(std::exp2(frac), 63)) | (1ULL << 63);
        sig ^= rng.Next() >> 44; // vary the low bits
        Number80 x = Pack({both_signs && rng.Below(2) == 1,
                           static_cast<std::uint16_t>(16383 + whole), sig | (1ULL << 63)});
        Number80 hard;
        Number80 soft;
        std::string hard_fault = Evaluate(fn, x, false, hard);
        std::string soft_fault = Evaluate(fn, x, true, soft);
        if (hard_fault != soft_fault) {
            std::string text = std::string(name) + " " + Hex(x);
            text += " fault x87 " + hard_fault;
            text += " emulation " + soft_fault;
            m.Report(text);
            continue;
        }
        if (!hard_fault.empty() || (IsZero(hard) && IsZero(soft)))
            continue;
        if (Unpack(hard).negative != Unpack(soft).negative) {
            m.Report(std::string(name) + " " + Hex(x) + " sign " + Hex(hard) + " " + Hex(soft));
            continue;
        }
        Wide a = Ordinal(hard);
        Wide b = Ordinal(soft);
        Wide d = a > b ? a - b : b - a;
        worst = d > worst ? d : worst;
        if (d > 2)
            m.Report(std::string(name) + " " + Hex(x) + " x87 " + Hex(hard) + " emulation " +
                     Hex(soft));
    }
    x87::Reset();
    EXPECT_EQ(m.count, 0) << name;
    std::printf("%s: worst difference %u ulp\n", name, static_cast<unsigned>(worst));
}

TEST_F(EmulationMatchesX87, ElementaryFunctionsWithinTwoUlp)
{
    CheckWithinTwoUlp(
        "sin", [](Number80 x) { return Sin(x); }, -40, 62.9, true, 11);
    CheckWithinTwoUlp(
        "cos", [](Number80 x) { return Cos(x); }, -40, 62.9, true, 12);
    CheckWithinTwoUlp(
        "atan", [](Number80 x) { return ArcTan(x); }, -16000, 16000, true, 13);
    CheckWithinTwoUlp(
        "ln", [](Number80 x) { return Ln(x); }, -16382, 16383, false, 14);
    CheckWithinTwoUlp(
        "exp", [](Number80 x) { return Exp(x); }, -40, 11.4, true, 15);
}

#endif // an x87 host
#endif // NUMORA_NUMBER_80

#if NUMORA_NUMBER_48
// Float48 add, subtract, multiply and divide against the rounding rule
// applied to the exact result: half of the last place added to the exact
// magnitude, then truncated to 40 bits; FloatOverflow above the range, zero below it.
struct Exact48 {
    bool negative;
    int exponent; // biased
    Wide sig;     // with the hidden bit
};

Exact48 Split(Float48 a)
{
    std::uint64_t w = ImageWord(a);
    if ((w & 0xFF) == 0) // zero, whatever the other bytes hold
        return {false, 0, 0};
    return {((w >> 47) & 1) != 0, static_cast<int>(w & 0xFF),
            ((w >> 8) & ((1ULL << 39) - 1)) | (1ULL << 39)};
}

constexpr std::uint64_t Overflow48 = ~0ULL;

// The image word of m x 2^e rounded by the rule, or Overflow48.
std::uint64_t RuleRounded(bool negative, Wide m, int e)
{
    if (m == 0)
        return 0;
    while (m >= (Wide{1} << 41)) { // keep 41 bits: the 40 and the half place
        m >>= 1;
        ++e;
    }
    while (m < (Wide{1} << 40)) {
        m <<= 1;
        --e;
    }
    m = (m + 1) >> 1; // add the half, truncate
    ++e;
    if (m == (Wide{1} << 40)) {
        m >>= 1;
        ++e;
    }
    int biased = e + 168; // m x 2^e = 2^(biased - 129) x m / 2^39
    if (biased > 255)
        return Overflow48;
    if (biased < 1)
        return 0;
    auto f = static_cast<std::uint64_t>(m) & ((1ULL << 39) - 1);
    return (f | (negative ? 1ULL << 39 : 0)) << 8 | static_cast<unsigned>(biased);
}

Float48 RandomFloat48(Rng& rng)
{
    std::uint64_t w = rng.Next() & 0xFFFFFFFFFF00ULL;
    if (rng.Below(3) == 0)
        w &= ~0ULL << (8 + rng.Below(40)); // short significands: ties
    unsigned e = rng.Below(4) == 0 ? 1 + rng.Below(255) : 129 - 45 + rng.Below(90);
    return FromWord(w | e);
}

TEST(Float48MatchesRule, FourOperations)
{
    Rng rng{21};
    Mismatches m;
    TrapArmed = true;
    for (int i = Cases(BaseCases); i > 0; --i) {
        Float48 a = RandomFloat48(rng);
        Float48 b = RandomFloat48(rng);
        if (rng.Below(4) == 0) // neighbours: cancellation and exact ties
            b = FromWord(ImageWord(a) ^ (rng.Next() & 0x8000000000FFULL & ~0xFFULL) ^
                         (std::uint64_t{rng.Below(3)} << (8 + rng.Below(40))));
        Exact48 x = Split(a);
        Exact48 y = Split(b);
        unsigned op = rng.Below(4);
        std::uint64_t expected = 0;
        if (op <= 1) { // exact sum at the smaller exponent, both below 2^128
            bool negative_y = y.negative != (op == 1);
            int d = x.exponent - y.exponent;
            Exact48 hi = d >= 0 ? x : y;
            Exact48 lo = d >= 0 ? y : x;
            bool lo_negative = d >= 0 ? negative_y : x.negative;
            bool hi_negative = d >= 0 ? x.negative : negative_y;
            int shift = d >= 0 ? d : -d;
            if (shift > 80) {
                expected = RuleRounded(hi_negative, hi.sig, hi.exponent - 168);
            } else {
                Wide big = hi.sig << shift;
                bool negative = big >= lo.sig ? hi_negative : lo_negative;
                Wide mag = hi_negative == lo_negative
                               ? big + lo.sig
                               : (big >= lo.sig ? big - lo.sig : lo.sig - big);
                expected = RuleRounded(negative, mag, lo.exponent - 168);
            }
        } else if (op == 2) {
            expected = RuleRounded(x.negative != y.negative, x.sig * y.sig,
                                   x.exponent + y.exponent - 2 * 168);
        } else if (y.sig == 0) {
            expected = DivisionByZero;
        } else {
            Wide q = (x.sig << 64) / y.sig; // floor: the half place is all that counts
            expected = RuleRounded(x.negative != y.negative, q, x.exponent - y.exponent - 64);
        }
        std::uint64_t actual = 0;
        try {
            actual = ImageWord(op == 0 ? a + b : op == 1 ? a - b : op == 2 ? a * b : a / b);
        } catch (const Fault& fault) {
            actual = fault.code == FloatOverflow ? Overflow48 : std::uint64_t{fault.code};
        }
        if (actual != expected)
            m.Report("op " + std::to_string(op) + " " + std::to_string(ImageWord(a)) + " " +
                     std::to_string(ImageWord(b)) + " got " + std::to_string(actual) + " want " +
                     std::to_string(expected));
    }
    TrapArmed = false;
    EXPECT_EQ(m.count, 0);
}

#endif // NUMORA_NUMBER_48

} // namespace
} // namespace numora::numeric
