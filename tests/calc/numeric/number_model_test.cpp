// The number types at the primitive level: byte images, rounding, faults and
// build differences, integer conversion, decimal conversion and the
// scientific text. 80-bit cases run on the x87 and on the emulation.
#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/wide_integer.h"
#include "calc/numeric/x87.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace numora::numeric {
namespace {

// Gives the stored image in memory order as uppercase hex pairs. An 80-bit value shows its
// significand from the lowest byte up and then the sign and exponent word. A Float48 shows its
// exponent byte first and its sign in the top bit of the last byte.
template <typename N> std::string Bytes(N n)
{
    std::string out;
    for (std::uint8_t b : n.bytes) {
        // Two hex digits, the space and the terminating NUL take exactly four characters.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        out += hex;
    }
    // Drops the space after the last pair, so expected strings carry no trailing blank. The string
    // must not be empty here, which holds because both number types have bytes.
    out.pop_back();
    return out;
}

using test_numbers::Num;

template <typename N> std::string Text(N n)
{
    // The text is copied into a string while the temporary from ScientificText still exists; a
    // returned view would outlive it.
    return std::string(ScientificText(n).View());
}

// The scientific text of the result, or "fault NNN".
template <typename F> std::string Outcome(F compute)
{
    // The trap is armed only around the computation. Both the value path and the Fault path reach
    // the reset at the end, but an exception of another type would leave it armed. Formatting also
    // happens inside the try, so a Fault raised there would be reported too.
    TrapArmed = true;
    std::string out;
    try {
        // The integer conversions print as plain decimals such as "-2147483648", while number
        // results go through the scientific text. Expected strings in the tables depend on this
        // difference.
        if constexpr (std::is_same_v<decltype(compute()), std::int32_t>)
            out = std::to_string(compute());
        else
            out = Text(compute());
    } catch (const Fault& fault) {
        out = "fault " + std::to_string(fault.code);
    }
    TrapArmed = false;
    return out;
}

using N80 = Number80;
using N48 = Float48;
using T80 = NumberTraits<Number80>;
using T48 = NumberTraits<Float48>;

// ---------------------------------------------------------------------------
// Byte images
// ---------------------------------------------------------------------------

TEST(NumberImage, ValuesHaveTheirDocumentedBytes)
{
    // The 80-bit format stores its leading 1 explicitly: 1 is significand 0x8000000000000000 with
    // exponent word 0x3FFF, the bias 16383.
    EXPECT_EQ(Bytes(N80::FromInt(1)), "00 00 00 00 00 00 00 80 FF 3F");
    EXPECT_EQ(Bytes(Num<N80>("1")), "00 00 00 00 00 00 00 80 FF 3F");
    // Float48 leaves the leading 1 implicit, so the fraction bytes of 1 are zero and the exponent
    // byte is 0x81, or 129 for 2^0.
    EXPECT_EQ(Bytes(N48::FromInt(1)), "81 00 00 00 00 00");
    EXPECT_EQ(Bytes(Num<N48>("0.5")), "80 00 00 00 00 00");
    // -5 is -1.25 x 2^2: the exponent byte is 129 + 2 = 0x83, and the last byte joins the sign
    // 0x80 with the fraction 0.25, which is 0x20, to make 0xA0.
    EXPECT_EQ(Bytes(N48::FromInt(-5)), "83 00 00 00 00 A0");
    EXPECT_EQ(Bytes(N80::FromInt(-5)), "00 00 00 00 00 00 00 A0 01 C0");
    EXPECT_EQ(Bytes(N48::FromInt(0)), "00 00 00 00 00 00");
    EXPECT_EQ(Bytes(N80::FromInt(0)), "00 00 00 00 00 00 00 00 00 00");
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude 2^31 must be formed in a
    // wider or unsigned type. The expected exponent byte is 129 + 31 = 0xA0.
    EXPECT_EQ(Bytes(N48::FromInt(INT32_MIN)), "A0 00 00 00 00 80");
    EXPECT_EQ(Bytes(N80::FromInt(INT32_MIN)), "00 00 00 00 00 00 00 80 1E C0");
    // The types must have no padding, so that an object is exactly its 10 or 6 byte image.
    static_assert(sizeof(N80) == 10 && sizeof(N48) == 6);
}

// Each stored Float48 constant is the Float48 nearest its exact value: half
// a last place is 2^-40 relative, far above long double's error here.
TEST(NumberImage, StoredFloat48ConstantsAreNearest)
{
    struct Case {
        Float48 stored;
        long double exact;
    };
    const long double pi = 3.14159265358979323846264338327950288L;
    for (Case c : {Case{T48::Pi, pi}, Case{T48::HalfPi, pi / 2}, Case{T48::TwoPi, 2 * pi},
                   Case{T48::Micro, 1e-6L}, Case{T48::TenToMinus10, 1e-10L},
                   Case{T48::RandomStep, 0.211327L}}) {
        // Rebuilds the value from the bytes independently of the library's own arithmetic. The sum
        // for the significand starts at 1 for the hidden bit.
        int e = c.stored.bytes[0] - 129;
        long double sig = 1;
        // Byte i weighs 2^(8(i-1) - 39), so byte 1 ends at 2^-39 and bit 0x40 of byte 5 is worth
        // one half. The mask 0x7F keeps the sign bit out of the fraction.
        for (int i = 5; i >= 1; --i)
            sig += std::ldexp(static_cast<long double>(c.stored.bytes[i] & (i == 5 ? 0x7F : 0xFF)),
                              8 * (i - 1) - 39);
        long double value = std::ldexp(sig, e);
        // The fraction has 39 bits, so one last place is 2^(e-39) and the nearest value lies
        // within 2^(e-40).
        long double half_ulp = std::ldexp(1.0L, e - 40);
        EXPECT_LE(std::fabs(value - c.exact), half_ulp) << Bytes(c.stored);
    }
}

// The stored 80-bit constants are the extended values nearest their exact
// values: for C = S / 2^k and exact p / q, |S q - p 2^k| <= q / 2.
TEST(NumberImage, Stored80BitConstantsAreNearest)
{
    // Assembles the little-endian bytes into the integer S, starting from the most significant
    // byte 7.
    auto significand = [](N80 n) {
        std::uint64_t s = 0;
        for (int i = 7; i >= 0; --i)
            s = (s << 8) | n.bytes[i];
        return s;
    };
    // Gives k such that the value is S / 2^k. For 1, S is 2^63 and the unbiased exponent is 0, so
    // k is 63. The sign bit is not masked out, so this holds for positive numbers only.
    auto scale = [](N80 n) { return 63 - ((n.bytes[8] | (n.bytes[9] << 8)) - 16383); };
    struct Case {
        const char* name;
        N80 stored;
        std::uint64_t p;
        std::uint64_t q;
    };
    for (Case c :
         {Case{"1E-6", T80::Micro, 1, 1000000}, Case{"1E-10", T80::TenToMinus10, 1, 10000000000ULL},
          Case{"0.211327", T80::RandomStep, 211327, 1000000}}) {
        // Multiplying both sides by q and 2^k turns the comparison of S / 2^k with p / q into
        // integers, so the check itself has no rounding error. The bound q / 2 is half a unit of S
        // on that scale.
        Wide lhs = Wide{significand(c.stored)} * c.q;
        Wide rhs = Wide{c.p} << scale(c.stored);
        Wide distance = lhs > rhs ? lhs - rhs : rhs - lhs;
        EXPECT_LE(distance, Wide{c.q / 2}) << c.name;
    }
    // pi/2 x 2^124, good to 2^-124: the stored pi/2 is S x 2^-63.
    const Wide half_pi = (Wide{0x1921FB54442D1846ULL} << 64) | 0x9898CC51701B839AULL;
    // Moves S x 2^-63 to the reference's scale of 2^124, a shift of 124 - 63 = 61. One unit of S
    // is then 2^61, which makes the half unit allowed below 2^60.
    Wide stored = Wide{significand(T80::HalfPi)} << 61;
    Wide distance = stored > half_pi ? stored - half_pi : half_pi - stored;
    EXPECT_LE(distance, Wide{1} << 60);
    // Pi and TwoPi must be the stored half pi with another exponent, not separately rounded
    // values. Doubling twice lowers the scale by 2, from 63 to 61. The exact zeros expected of Sin
    // and Cos at multiples of HalfPi build on this.
    EXPECT_EQ(significand(T80::Pi), significand(T80::HalfPi));
    EXPECT_EQ(significand(T80::TwoPi), significand(T80::HalfPi));
    EXPECT_EQ(scale(T80::HalfPi) - scale(T80::TwoPi), 2);
    // The stored powers of ten below 2^107, as a constant converts to them.
    for (int k : {8, 16, 32}) {
        N80 power = Num<N80>("1E" + std::to_string(k));
        Wide exact = 1;
        for (int i = 0; i < k; ++i)
            exact *= 10;
        // For 10^8 the leading bit is 2^26, so the scale is 37 and up is -37: the number is S
        // shifted right by 37. For 10^32 the leading bit is 2^106 and up is 43.
        int up = -scale(power); // S x 2^up
        if (up <= 0) {          // exact: 10^8 and 10^16 fit the significand
            EXPECT_EQ(Wide{significand(power) >> -up}, exact) << k;
            // The bits shifted out must all be zero, otherwise the shift above would hide a wrong
            // low part of the significand.
            EXPECT_EQ(significand(power) & ((1ULL << -up) - 1), 0U) << k;
            continue;
        }
        Wide value = Wide{significand(power)} << up;
        Wide gap = value > exact ? value - exact : exact - value;
        // At this scale one unit of S is 2^up, so nearest means a gap of at most 2^(up-1); for
        // 10^32 that is 2^42.
        EXPECT_LE(gap, Wide{1} << (up - 1)) << k;
    }
}

// 10^64 .. 10^4096 against 10^k in exact binary (32-bit limbs): the stored
// significand is its top 64 bits rounded to nearest even.
TEST(NumberImage, LargeStoredPowersOfTenAreNearest)
{
    // Holds 10^power exactly. The number is carried from one k to the next, so the list of
    // exponents has to be ascending: 10^128 continues from 10^64 with 64 more multiplications.
    std::vector<std::uint32_t> limbs{1}; // little-endian
    int power = 0;
    for (int k : {64, 128, 256, 512, 1024, 2048, 4096}) {
        for (; power < k; ++power) {
            std::uint64_t carry = 0;
            for (std::uint32_t& limb : limbs) {
                // A limb times 10 plus a carry of at most 9 fits in 64 bits with ample room.
                std::uint64_t t = std::uint64_t{limb} * 10 + carry;
                limb = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            // A limb is appended only for a non-zero carry, so the highest limb is never zero and
            // the search for the top set bit below must end inside it.
            if (carry != 0)
                limbs.push_back(static_cast<std::uint32_t>(carry));
        }
        auto bit = [&](long i) { return (limbs[i / 32] >> (i % 32)) & 1; };
        long top = static_cast<long>(limbs.size()) * 32 - 1;
        while (bit(top) == 0)
            --top;
        // Collects the 64 leading bits, highest first. Even 10^64 has 213 bits, so the index of
        // the first dropped bit is not negative.
        std::uint64_t sig = 0;
        for (long i = top; i > top - 64; --i)
            sig = (sig << 1) | bit(i);
        // The first dropped bit says whether the remainder reaches one half, and rest says whether
        // it exceeds it. An exact half rounds up only when the kept significand is odd.
        bool half = bit(top - 64) != 0;
        bool rest = false;
        for (long i = top - 65; i >= 0 && !rest; --i)
            rest = bit(i) != 0;
        if (half && (rest || (sig & 1) != 0))
            ++sig; // no carry out: 10^k is not 2^n - 1
        N80 stored = Num<N80>("1E" + std::to_string(k));
        // The bit index of the leading 1 is the unbiased exponent: for 10^64 it is 212, which
        // gives the biased exponent 16383 + 212 = 16595.
        EXPECT_EQ(Bytes(stored),
                  Bytes(N80::FromImage(sig, static_cast<std::uint16_t>(16383 + top))))
            << k;
    }
}

// An exponent byte of 0 decides zero by itself, whatever the other bytes hold. The image here has
// non-zero fraction bytes and its sign bit set, since 0x9A includes 0x80, yet it must act as
// positive zero in every operation below.
TEST(NumberImage, Float48WithZeroExponentByteIsZero)
{
    N48 junk = N48::FromImage({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A});
    EXPECT_TRUE(IsZero(junk));
    EXPECT_FALSE(IsNegative(junk));
    EXPECT_EQ(Compare(junk, N48{}), 0);
    // Negation and Abs must return the all-zero image instead of passing the stray bytes on,
    // because Same-style comparisons look at bytes.
    EXPECT_EQ(Bytes(-junk), "00 00 00 00 00 00");
    EXPECT_EQ(Bytes(Abs(junk)), "00 00 00 00 00 00");
    EXPECT_EQ(Bytes(junk + N48::FromInt(2)), Bytes(N48::FromInt(2)));
    EXPECT_EQ(Text(junk), " 0.0000000000E+00");
    EXPECT_EQ(Outcome([&] { return N48::FromInt(1) / junk; }), "fault 200");
}

// A plain flip of the sign bit would turn zero into an image that differs byte for byte from
// N80{}. Negating either 80-bit zero, and reading "-0", must therefore give the all-zero image,
// while a double negation of 3 must return its exact bytes.
TEST(NumberImage, NegatingZeroGivesPositiveZero)
{
    EXPECT_EQ(Bytes(-N80{}), "00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(-N80::FromImage(0, 0x8000)), "00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(-N48{}), "00 00 00 00 00 00");
    EXPECT_EQ(Bytes(-(-N80::FromInt(3))), Bytes(N80::FromInt(3)));
    EXPECT_EQ(Bytes(Num<N80>("-0")), "00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Bytes(Num<N48>("-0")), "00 00 00 00 00 00");
}

// ---------------------------------------------------------------------------
// 80-bit primitives on both routings
// ---------------------------------------------------------------------------

class Number80Routing : public ::testing::TestWithParam<bool> {
protected:
    // The routing is a global switch. It is set before each case and put back to false afterwards,
    // so that tests outside this fixture do not inherit the emulation.
    void SetUp() override { UseSoftware80 = GetParam(); }
    void TearDown() override { UseSoftware80 = false; }
    bool Software() const { return GetParam(); }
};

// The x87 routing only where the host has one (elsewhere it is the
// emulation, run as Emulation).
#if defined(__x86_64__) || defined(__i386__)
INSTANTIATE_TEST_SUITE_P(Route, Number80Routing, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Emulation" : "X87"; });
#else
// Only the true parameter is instantiated here, so Software() is true and the tables use their
// emulation column.
INSTANTIATE_TEST_SUITE_P(Route, Number80Routing, ::testing::Values(true),
                         [](const auto& /*info*/) { return "Emulation"; });
#endif

// Exponent field 0x7FFE is the highest finite one, as 0x7FFF is kept for infinities and NaNs. With
// all 64 significand bits set, any doubling overflows.
constexpr N80 Max80 = N80::FromImage(0xFFFFFFFFFFFFFFFFULL, 0x7FFE);
// The smallest number with its leading bit set, 2^-16382.
constexpr N80 MinNormal80 = N80::FromImage(0x8000000000000000ULL, 0x0001);
// A lone lowest bit with exponent field 0, worth 2^-16445. Halving it leaves nothing representable
// but zero.
constexpr N80 MinSubnormal80 = N80::FromImage(1, 0);

// The computation is stored as a callable, so it runs inside Outcome with the trap armed and its
// fault is caught there, not while the table is built.
struct Case80 {
    const char* name;
    std::function<N80()> compute;
    const char* x87;
    const char* emulation; // nullptr: as on the x87
};

TEST_P(Number80Routing, FaultsAndBuildDifferences)
{
    const N80 one = N80::FromInt(1);
    const N80 zero{};
    // Codes differ by cause: 200 for a non-zero number over zero, 207 for 0/0, 205 for overflow.
    // Underflow is gradual: half the smallest normal is a subnormal, half the smallest subnormal
    // is a tie that goes to zero, and neither faults. The routings part at large arguments. The
    // x87 sine accepts up to 2^63, about 9.22E18, so 9E18 works and 1E19 faults, while the
    // emulation still answers at 1.8E19 and faults at 2E19. For Exp the emulation faults at 3000,
    // where the x87 goes on to 11356.5234.
    const Case80 cases[] = {
        {"1/0", [&] { return one / zero; }, "fault 200", nullptr},
        {"-1/0", [&] { return -one / zero; }, "fault 200", nullptr},
        {"0/0", [&] { return zero / zero; }, "fault 207", nullptr},
        {"max*2", [&] { return Max80 * N80::FromInt(2); }, "fault 205", nullptr},
        {"max+max", [&] { return Max80 + Max80; }, "fault 205", nullptr},
        {"1E-30*1E-30", [&] { return Num<N80>("1E-30") * Num<N80>("1E-30"); },
         " 1.00000000000000E-0060", nullptr},
        {"minnormal/2", [&] { return MinNormal80 / N80::FromInt(2); }, " 1.68105157155605E-4932",
         nullptr},
        {"minsub/2", [&] { return MinSubnormal80 / N80::FromInt(2); }, " 0.00000000000000E+0000",
         nullptr},
        {"sqrt(-1)", [&] { return Sqrt(-one); }, "fault 207", nullptr},
        {"sqrt(2)", [&] { return Sqrt(N80::FromInt(2)); }, " 1.41421356237310E+0000", nullptr},
        {"exp(-100)", [&] { return Exp(N80::FromInt(-100)); }, " 3.72007597602084E-0044", nullptr},
        {"exp(11357)", [&] { return Exp(N80::FromInt(11357)); }, "fault 205", nullptr},
        {"exp(-11357)", [&] { return Exp(N80::FromInt(-11357)); }, "fault 205", nullptr},
        {"exp(11356)", [&] { return Exp(N80::FromInt(11356)); }, " 7.04914579998566E+4931",
         "fault 205"},
        {"exp(-50000)", [&] { return Exp(N80::FromInt(-50000)); }, "fault 207", "fault 205"},
        {"exp(3000)", [&] { return Exp(N80::FromInt(3000)); }, " 7.64620098905470E+1302",
         "fault 205"},
        {"exp(2839.1)", [&] { return Exp(Num<N80>("2839.1")); }, " 1.01265980368205E+1233",
         nullptr},
        {"exp(-2839.2)", [&] { return Exp(Num<N80>("-2839.2")); }, " 8.93525559863200E-1234",
         "fault 205"},
        {"exp(11356.5234)", [&] { return Exp(Num<N80>("11356.5234")); }, " 1.18972400703950E+4932",
         "fault 205"},
        {"exp(-11356.5234)", [&] { return Exp(Num<N80>("-11356.5234")); },
         " 8.40531076184962E-4933", "fault 205"},
        {"exp(11356.5235)", [&] { return Exp(Num<N80>("11356.5235")); }, "fault 205", nullptr},
        {"exp(2839.13)", [&] { return Exp(Num<N80>("2839.13")); }, " 1.04349988605664E+1233",
         nullptr},
        {"exp(0)", [&] { return Exp(zero); }, " 1.00000000000000E+0000", nullptr},
        {"ln(0)", [&] { return Ln(zero); }, "fault 207", "fault 200"},
        {"ln(-1)", [&] { return Ln(-one); }, "fault 207", nullptr},
        {"ln(1)", [&] { return Ln(one); }, " 0.00000000000000E+0000", nullptr},
        {"ln(max)", [&] { return Ln(Max80); }, " 1.13565234062941E+0004", nullptr},
        {"ln(minsub)", [&] { return Ln(MinSubnormal80); }, "-1.13988053843083E+0004", nullptr},
        {"sin(1E19)", [&] { return Sin(Num<N80>("1E19")); }, "fault 207",
         "-8.55657459543656E-0001"},
        {"cos(1.8E19)", [&] { return Cos(Num<N80>("1.8E19")); }, "fault 207",
         " 2.73932352768859E-0001"},
        {"sin(2E19)", [&] { return Sin(Num<N80>("2E19")); }, "fault 207", nullptr},
        {"sin(9E18)", [&] { return Sin(Num<N80>("9E18")); }, "-6.02522882234003E-0001", nullptr},
        {"cos(pi/2)", [&] { return Cos(T80::HalfPi); }, " 0.00000000000000E+0000", nullptr},
        {"sin(pi)", [&] { return Sin(T80::Pi); }, " 0.00000000000000E+0000", nullptr},
        {"sin(-2pi)", [&] { return Sin(-T80::TwoPi); }, " 0.00000000000000E+0000", nullptr},
        {"cos(pi)", [&] { return Cos(T80::Pi); }, "-1.00000000000000E+0000", nullptr},
        {"sin(-pi/2)", [&] { return Sin(-T80::HalfPi); }, "-1.00000000000000E+0000", nullptr},
        {"sin(1)", [&] { return Sin(one); }, " 8.41470984807897E-0001", nullptr},
        {"atan(max)", [&] { return ArcTan(Max80); }, " 1.57079632679490E+0000", nullptr},
        {"atan(-1)", [&] { return ArcTan(-one); }, "-7.85398163397448E-0001", nullptr},
    };
    for (const Case80& c : cases) {
        // A null emulation entry means that both routings must give the same text, so the x87
        // column is used.
        const char* expected = Software() && c.emulation != nullptr ? c.emulation : c.x87;
        EXPECT_EQ(Outcome(c.compute), expected) << c.name;
    }
}

TEST_P(Number80Routing, MultiplesOfStoredHalfPiAreExactZeros)
{
    // Each k is zero or a power of two with a sign, so the product changes only the exponent and
    // stays an exact multiple of the stored constant. A factor such as 3 could round.
    for (int k : {-8, -4, -2, -1, 0, 1, 2, 4, 8}) { // exact products
        N80 x = N80::FromInt(k) * T80::HalfPi;
        // Even k are multiples of the stored pi and have a zero sine; k = 1 and -1 have a zero
        // cosine. The stored pi is not pi, so a true sine there would be tiny but not zero. The
        // result is also compared by bytes, which rules out a negative zero.
        N80 zero_one = (k % 2 == 0) ? Sin(x) : Cos(x);
        EXPECT_EQ(Bytes(zero_one), Bytes(N80{})) << k;
    }
}

TEST_P(Number80Routing, TiesRoundToEven)
{
    N80 one = N80::FromInt(1);
    N80 half_ulp = N80::FromImage(0x8000000000000000ULL, 0x3FFF - 64); // 2^-64
    N80 ulp = N80::FromImage(0x8000000000000000ULL, 0x3FFF - 63);
    // 1 + 2^-64 lies midway between significands 2^63 and 2^63 + 1; the even one wins and the sum
    // stays 1.
    EXPECT_EQ(Bytes(one + half_ulp), Bytes(one));
    // Here the lower neighbour is odd, so the same half step rounds up to a last byte of 02.
    // Together the two lines tell ties to even from truncation and from rounding half up.
    EXPECT_EQ(Bytes(one + ulp + half_ulp), "02 00 00 00 00 00 00 80 FF 3F");
    // Not a tie: the dropped bits of 1/3 go on as 1010..., more than half, so the final AA becomes
    // AB.
    EXPECT_EQ(Bytes(N80::FromInt(1) / N80::FromInt(3)), "AB AA AA AA AA AA AA AA FD 3F");
}

TEST_P(Number80Routing, FaultLeavesTheUnitClean)
{
    // The order matters: each fault is followed by an ordinary computation, which would report a
    // fault itself if state from the first one were still pending.
    EXPECT_EQ(Outcome([] { return N80{} / N80{}; }), "fault 207");
    EXPECT_EQ(Outcome([] { return N80::FromInt(1) + N80::FromInt(1); }), " 2.00000000000000E+0000");
    EXPECT_EQ(Outcome([] { return Max80 * Max80; }), "fault 205");
    EXPECT_EQ(Outcome([] { return Num<N80>("2.5") * N80::FromInt(2); }), " 5.00000000000000E+0000");
}

// Flags another computation left in the unit are not taken for a fault.
TEST_P(Number80Routing, ForeignFlagsAreNotFaults)
{
    // The volatile operands make the division happen at run time; a constant folded by the
    // compiler would set no flags.
    volatile long double zero = 0;
    volatile long double undefined = zero / zero; // sets the x87 invalid flag
    (void)undefined;
    EXPECT_EQ(Outcome([] { return N80::FromInt(1) + N80::FromInt(1); }), " 2.00000000000000E+0000");
    EXPECT_EQ(Outcome([] { return Sqrt(N80::FromInt(4)); }), " 2.00000000000000E+0000");
}

TEST_P(Number80Routing, CompareOrdersSignsZerosAndSubnormals)
{
    N80 negative_zero = N80::FromImage(0, 0x8000);
    EXPECT_EQ(Compare(negative_zero, N80{}), 0);
    EXPECT_EQ(Compare(MinSubnormal80, MinNormal80), -1);
    EXPECT_EQ(Compare(-MinSubnormal80, N80{}), -1);
    EXPECT_EQ(Compare(Max80, -Max80), 1);
    EXPECT_EQ(Compare(N80::FromInt(-3), N80::FromInt(-2)), -1);
    // This image is a NaN. It has no place in the order, so Compare must fault instead of
    // returning -1, 0 or 1.
    EXPECT_EQ(Outcome([] { return Compare(N80::FromImage(0xC000000000000000ULL, 0x7FFF), N80{}); }),
              "fault 207");
}

TEST_P(Number80Routing, IntAndFracAreExact)
{
    // Int drops the fraction toward zero and Frac keeps the sign, so -2.75 splits into -2 and
    // -0.75, which add up to the argument.
    EXPECT_EQ(Text(Int(Num<N80>("-2.75"))), "-2.00000000000000E+0000");
    EXPECT_EQ(Text(Frac(Num<N80>("-2.75"))), "-7.50000000000000E-0001");
    EXPECT_EQ(Text(Int(Num<N80>("0.999"))), " 0.00000000000000E+0000");
    // At 1E30 one unit of the significand is worth 2^36, so there are no fraction bits left.
    EXPECT_EQ(Text(Frac(Num<N80>("1E30"))), " 0.00000000000000E+0000");
    // All 64 bits are set and the lowest one is worth 0.5. Rounding to an integer on the way would
    // reach 2^63 and lose the fraction 0.5.
    N80 big = N80::FromImage(0xFFFFFFFFFFFFFFFFULL, 0x3FFF + 62); // 2^63 - 0.5
    EXPECT_EQ(Bytes(Frac(big)), Bytes(Num<N80>("0.5")));
}

// ---------------------------------------------------------------------------
// Float48 primitives
// ---------------------------------------------------------------------------

constexpr N48 Max48 = N48::FromImage({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
// The smallest positive Float48, 2^-128: exponent byte 0 already means zero, so there are no
// subnormals beneath it.
constexpr N48 Min48 = N48::FromImage({0x01, 0x00, 0x00, 0x00, 0x00, 0x00});

TEST(Float48Primitives, FaultsAndBuildDifferences)
{
    const N48 one = N48::FromInt(1);
    const N48 zero{};
    // Unlike the 80-bit type, 0/0 gives 200 here, the same as 1/0. Results too small for the type
    // become zero without a fault in products and quotients, but Exp faults at -100, where the
    // value would be about 3.7E-44. Exp(88) is about 1.65E+38, just under the largest value of
    // about 1.70E+38, so 89 overflows.
    const struct {
        const char* name;
        std::function<N48()> compute;
        const char* expected;
    } cases[] = {
        {"1/0", [&] { return one / zero; }, "fault 200"},
        {"0/0", [&] { return zero / zero; }, "fault 200"},
        {"max*2", [&] { return Max48 * N48::FromInt(2); }, "fault 205"},
        {"max+max", [&] { return Max48 + Max48; }, "fault 205"},
        {"-max-max", [&] { return -Max48 - Max48; }, "fault 205"},
        {"min/2", [&] { return Min48 / N48::FromInt(2); }, " 0.0000000000E+00"},
        {"1E-30*1E-30", [&] { return Num<N48>("1E-30") * Num<N48>("1E-30"); }, " 0.0000000000E+00"},
        {"exp(-100)", [&] { return Exp(N48::FromInt(-100)); }, "fault 205"},
        {"exp(88)", [&] { return Exp(N48::FromInt(88)); }, " 1.6516362550E+38"},
        {"exp(-88)", [&] { return Exp(N48::FromInt(-88)); }, " 6.0546018954E-39"},
        {"exp(89)", [&] { return Exp(N48::FromInt(89)); }, "fault 205"},
        {"ln(0)", [&] { return Ln(zero); }, "fault 207"},
        {"ln(-1)", [&] { return Ln(-one); }, "fault 207"},
        {"sqrt(-1)", [&] { return Sqrt(-one); }, "fault 207"},
        {"sqrt(2)", [&] { return Sqrt(N48::FromInt(2)); }, " 1.4142135624E+00"},
        {"sin(1E19)", [&] { return Sin(Num<N48>("1E19")); }, "-9.2868475163E-01"},
        {"cos(pi/2)", [&] { return Cos(T48::HalfPi); }, " 0.0000000000E+00"},
        {"sin(pi)", [&] { return Sin(T48::Pi); }, " 0.0000000000E+00"},
        {"cos(0)", [&] { return Cos(zero); }, " 1.0000000000E+00"},
        {"atan(max)", [&] { return ArcTan(Max48); }, " 1.5707963268E+00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(c.compute), c.expected) << c.name;
}

// Half of the last place is added to the magnitude: ties go away from zero.
TEST(Float48Primitives, RoundsHalfAwayFromZero)
{
    N48 one = N48::FromInt(1);
    N48 half_ulp = N48::FromImage({129 - 40, 0, 0, 0, 0, 0}); // 2^-40
    // The last place of 1 is 2^-39, so adding 2^-40 is an exact tie. It rounds up to a low byte of
    // 01, where ties to even would leave 1 unchanged. The negative case must give the same
    // magnitude.
    EXPECT_EQ(Bytes(one + half_ulp), "81 01 00 00 00 00");
    EXPECT_EQ(Bytes(-one - half_ulp), "81 01 00 00 00 80");
    EXPECT_EQ(Bytes(one / N48::FromInt(3)), "7F AB AA AA AA 2A");
    // 2/3 is twice 1/3, so the fraction bytes are equal and only the exponent byte grows by one.
    EXPECT_EQ(Bytes(N48::FromInt(2) / N48::FromInt(3)), "80 AB AA AA AA 2A");
    // (2^20 + 1)^2 = 2^40 + 2^21 + 1 needs 41 bits: the odd last bit is a tie.
    N48 m = N48::FromInt((1 << 20) + 1);
    // The last place at 2^40 is worth 2, so the final 1 is half of it and rounds up. The exponent
    // byte is 129 + 40 = 0xA9, the 01 is the rounded last place, and the 10 is the 2^21 term.
    EXPECT_EQ(Bytes(m * m), "A9 01 00 10 00 00");
    EXPECT_EQ(Bytes(one - half_ulp), "80 FF FF FF FF 7F"); // exact, one bit lower
}

TEST(Float48Primitives, IntFracAndCompare)
{
    EXPECT_EQ(Text(Int(Num<N48>("-2.75"))), "-2.0000000000E+00");
    EXPECT_EQ(Text(Frac(Num<N48>("-2.75"))), "-7.5000000000E-01");
    EXPECT_EQ(Text(Int(Num<N48>("0.75"))), " 0.0000000000E+00");
    // In the largest value the last fraction bit is worth 2^87, so it is an integer and Frac has
    // nothing to return.
    EXPECT_EQ(Text(Frac(Max48)), " 0.0000000000E+00");
    EXPECT_EQ(Compare(Min48, N48{}), 1);
    EXPECT_EQ(Compare(-Min48, N48{}), -1);
    EXPECT_EQ(Compare(N48::FromInt(-3), N48::FromInt(-2)), -1);
    EXPECT_EQ(Compare(Max48, Max48), 0);
}

// ---------------------------------------------------------------------------
// Integer conversion
// ---------------------------------------------------------------------------

TEST_P(Number80Routing, IntegerConversionRules)
{
    struct Case {
        const char* text;
        const char* round80;
        const char* trunc80;
        const char* round48;
        const char* trunc48;
    };
    // RoundToInt sends ties to even for the 80-bit type and away from zero for Float48: 2.5 gives
    // 2 and 3, -0.5 gives 0 and -1. The range is judged after rounding, so 2147483647.5 faults
    // when rounded but truncates to 2147483647. Float48 also faults on -2147483648, which the
    // 80-bit type accepts.
    const Case cases[] = {
        {"2.5", "2", "2", "3", "2"},
        {"3.5", "4", "3", "4", "3"},
        {"-0.5", "0", "0", "-1", "0"},
        {"-2.5", "-2", "-2", "-3", "-2"},
        {"0.4999", "0", "0", "0", "0"},
        {"2147483647.5", "fault 207", "2147483647", "fault 207", "2147483647"},
        {"-2147483648.5", "-2147483648", "-2147483648", "fault 207", "fault 207"},
        {"-2147483648", "-2147483648", "-2147483648", "fault 207", "fault 207"},
        {"2147483648", "fault 207", "fault 207", "fault 207", "fault 207"},
        {"-1E10", "fault 207", "fault 207", "fault 207", "fault 207"},
    };
    for (const Case& c : cases) {
        N80 a = Num<N80>(c.text);
        N48 b = Num<N48>(c.text);
        EXPECT_EQ(Outcome([&] { return RoundToInt(a); }), c.round80) << c.text;
        EXPECT_EQ(Outcome([&] { return TruncToInt(a); }), c.trunc80) << c.text;
        EXPECT_EQ(Outcome([&] { return RoundToInt(b); }), c.round48) << c.text;
        EXPECT_EQ(Outcome([&] { return TruncToInt(b); }), c.trunc48) << c.text;
    }
}

// ---------------------------------------------------------------------------
// Decimal conversion and scientific text
// ---------------------------------------------------------------------------

TEST_P(Number80Routing, ConvertNumberSyntaxAndRange)
{
    // A stop of 0 means the whole text was accepted. Otherwise it is the one-based position of the
    // first character that does not fit, or the length plus one when the text ends too early or
    // the number is out of range: "12ab" stops at 3, and so does "1E".
    struct Case {
        const char* text;
        std::size_t stop80;
        const char* value80;
        std::size_t stop48;
        const char* value48;
    };
    const char* zero80 = " 0.00000000000000E+0000";
    const char* zero48 = " 0.0000000000E+00";
    // The value columns also apply to rejected texts: a syntax error keeps what was read so far,
    // 12 for "12ab" and 1 for "1E", while a range error leaves zero. Small numbers are not treated
    // alike: for Float48, "1E-39" is accepted as zero, but "1E-4940" is rejected. A long integer
    // with a negative exponent must still work, as 10^38 scaled by 1E-39 gives 0.1.
    const Case cases[] = {
        {"1.500e+03", 0, " 1.50000000000000E+0003", 0, " 1.5000000000E+03"},
        {".5E-02", 0, " 5.00000000000000E-0003", 0, " 5.0000000000E-03"},
        {"  -12", 0, "-1.20000000000000E+0001", 0, "-1.2000000000E+01"},
        {"+7.", 0, " 7.00000000000000E+0000", 0, " 7.0000000000E+00"},
        {".", 0, zero80, 0, zero48},
        {"- 0.25", 0, "-2.50000000000000E-0001", 0, "-2.5000000000E-01"},
        {"-0.0", 0, zero80, 0, zero48},
        // 19 characters are read as one integer, 20 digit by digit.
        {"9999999999999999999", 0, " 1.00000000000000E+0019", 0, " 1.0000000000E+19"},
        {"1234567890.12345678", 0, " 1.23456789012346E+0009", 0, " 1.2345678901E+09"},
        {"12345678901234567890", 0, " 1.23456789012346E+0019", 0, " 1.2345678901E+19"},
        {"1E4932", 0, " 1.00000000000000E+4932", 7, zero48},
        {"1E4933", 7, zero80, 7, zero48},
        {"1E-4940", 0, " 9.99999999996053E-4941", 8, zero48},
        {"1E-5000", 8, zero80, 8, zero48},
        {"1E38", 0, " 1.00000000000000E+0038", 0, " 1.0000000000E+38"},
        {"1E39", 0, " 1.00000000000000E+0039", 5, zero48},
        {"1E-39", 0, " 1.00000000000000E-0039", 0, zero48},
        {"0.0001E-35", 0, " 1.00000000000000E-0039", 0, zero48},
        {"100000000000000000000000000000000000000E-39", 0, " 1.00000000000000E-0001", 0,
         " 1.0000000000E-01"},
        {"", 1, zero80, 1, zero48},
        {"-", 2, zero80, 2, zero48},
        {"x1", 1, zero80, 1, zero48},
        {"12ab", 3, " 1.20000000000000E+0001", 3, " 1.2000000000E+01"},
        {"1.2.3", 4, " 1.20000000000000E+0000", 4, " 1.2000000000E+00"},
        {"1E", 3, " 1.00000000000000E+0000", 3, " 1.0000000000E+00"},
        {"1E-", 4, " 1.00000000000000E+0000", 4, " 1.0000000000E+00"},
        {"2Ex", 3, " 2.00000000000000E+0000", 3, " 2.0000000000E+00"},
        {"1E99999999999999", 17, zero80, 17, zero48},
    };
    for (const Case& c : cases) {
        N80 a;
        N48 b;
        EXPECT_EQ(ConvertNumber(c.text, a), c.stop80) << c.text;
        EXPECT_EQ(Text(a), c.value80) << c.text;
        EXPECT_EQ(ConvertNumber(c.text, b), c.stop48) << c.text;
        EXPECT_EQ(Text(b), c.value48) << c.text;
    }
}

// Digits are accumulated in the type's own rounding, so a long mantissa
// differs from the correctly rounded value only in the last place.
TEST_P(Number80Routing, ConvertNumberRoundsStepByStep)
{
    EXPECT_EQ(Bytes(Num<N80>("0.1")), "CD CC CC CC CC CC CC CC FB 3F");
    // The extended value nearest this text ends in 35, but the rounding of each step leads to 34.
    // The test fixes the result of the conversion, so a more exact algorithm would fail here.
    EXPECT_EQ(Bytes(Num<N80>("3.14159265358979323846")), "34 C2 68 21 A2 DA 0F C9 00 40");
    // The same effect in Float48: the nearest value has the low byte 21, the conversion gives 22.
    EXPECT_EQ(Bytes(Num<N48>("3.14159265358979323846")), "82 22 A2 DA 0F 49");
    EXPECT_EQ(Bytes(Num<N48>("0.1")), "7D CD CC CC CC 4C");
}

TEST_P(Number80Routing, ScientificTextShapes)
{
    struct Case {
        const char* text;
        const char* text80;
        const char* text48;
    };
    // The first character is a space or a minus, followed by 15 significant digits and a
    // four-digit exponent, or 11 digits and a two-digit exponent for Float48. Rounding can carry
    // into a new leading digit: 99999999999.5 has 12 digits, so the 80-bit text shows it in full,
    // while Float48 rounds it to 1.0000000000E+11.
    const Case cases[] = {
        {"0", " 0.00000000000000E+0000", " 0.0000000000E+00"},
        {"123.45", " 1.23450000000000E+0002", " 1.2345000000E+02"},
        {"-4E-5", "-4.00000000000000E-0005", "-4.0000000000E-05"},
        {"9.9999999999999999", " 1.00000000000000E+0001", " 1.0000000000E+01"},
        {"99999999999.5", " 9.99999999995000E+0010", " 1.0000000000E+11"},
        {"1E-7", " 1.00000000000000E-0007", " 1.0000000000E-07"},
        {"-1E20", "-1.00000000000000E+0020", "-1.0000000000E+20"},
        {"0.000999999999999999999", " 1.00000000000000E-0003", " 1.0000000000E-03"},
        // Powers of ten and the 16th digit deciding, with a carry out of the first.
        {"1000", " 1.00000000000000E+0003", " 1.0000000000E+03"},
        {"1E-20", " 1.00000000000000E-0020", " 1.0000000000E-20"},
        {"999999999999999.5", " 1.00000000000000E+0015", " 1.0000000000E+15"},
        {"-123456789012345.4", "-1.23456789012345E+0014", "-1.2345678901E+14"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Num<N80>(c.text)), c.text80) << c.text;
        EXPECT_EQ(Text(Num<N48>(c.text)), c.text48) << c.text;
    }
    EXPECT_EQ(Text(N80::FromInt(1) / N80::FromInt(3)), " 3.33333333333333E-0001");
    EXPECT_EQ(Text(N48::FromInt(1) / N48::FromInt(3)), " 3.3333333333E-01");
    EXPECT_EQ(Text(Max80), " 1.18973149535723E+4932");
    EXPECT_EQ(Text(MinSubnormal80), " 3.64519953188247E-4951");
    EXPECT_EQ(Text(-Max48), "-1.7014118346E+38");
    EXPECT_EQ(Text(Min48), " 2.9387358771E-39");
    // The extremes have the longest exponents, so they are where a text could outgrow its fixed
    // width.
    EXPECT_EQ(ScientificText(Max80).length, T80::ScientificWidth);
    EXPECT_EQ(ScientificText(Min48).length, T48::ScientificWidth);
}

// Any text: the stop lies within the text or one past it, and what was
// accepted prints at full width. Accepted scientific texts read back to the
// value they came from, to their shown digits.
TEST_P(Number80Routing, ConvertNumberTakesAnyTextAndReadsItsOwnOutput)
{
    // A fixed start value makes each run test the same texts and numbers, so a failure can be
    // repeated.
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator have short periods, so they are dropped. The result has
        // 31 random bits, which means bit 31 of each draw is zero.
        return static_cast<unsigned>(state >> 33);
    };
    const std::string_view alphabet = "0123456789.eE+- x9";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // The length, 0 to 23, is drawn once before the loop; the empty text is among the cases.
        for (unsigned n = next() % 24; n > 0; --n)
            text += alphabet[next() % alphabet.size()];
        N80 a;
        N48 b;
        EXPECT_LE(ConvertNumber(text, a), text.size() + 1) << text;
        EXPECT_LE(ConvertNumber(text, b), text.size() + 1) << text;
        EXPECT_EQ(ScientificText(a).length, T80::ScientificWidth) << text;
        EXPECT_EQ(ScientificText(b).length, T48::ScientificWidth) << text;
    }
    // The text has 14 decimals after its first digit, so its rounding is off by at most 5E-15
    // relative to the number, worst near 1.0. The rest up to 6E-15 covers the error of reading
    // back. Float48 has 10 decimals, hence 6E-11.
    const N80 tolerance80 = Num<N80>("6E-15");
    const N48 tolerance48 = Num<N48>("6E-11");
    for (int i = 0; i < 5000; ++i) {
        // The top bit has to be forced: it makes the image a normal number, and the 31-bit draws
        // would leave it clear.
        std::uint64_t sig = (std::uint64_t{next()} << 32 | next()) | (1ULL << 63);
        // Exponents run from 2^-4000 to 2^3999, far from overflow and from the subnormals, whose
        // precision is too low for the relative tolerance.
        auto exponent = static_cast<std::uint16_t>(16383 - 4000 + next() % 8000);
        N80 x = N80::FromImage(sig, static_cast<std::uint16_t>(exponent | (next() & 0x8000)));
        N80 y;
        EXPECT_EQ(ConvertNumber(Text(x), y), 0U) << Text(x);
        // The error is taken relative to x, which cannot be zero because its top significand bit
        // is set.
        EXPECT_LE(Compare(Abs((y - x) / x), tolerance80), 0) << Text(x) << " " << Text(y);
        // The exponent byte lies between 2 and 254. Zero would make u zero and the division below
        // fault, and leaving out 1 and 255 keeps the rounded text inside the range when it is read
        // back.
        N48 u = N48::FromImage(
            {static_cast<std::uint8_t>(2 + next() % 253), static_cast<std::uint8_t>(next()),
             static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next()),
             static_cast<std::uint8_t>(next()), static_cast<std::uint8_t>(next())});
        N48 v;
        EXPECT_EQ(ConvertNumber(Text(u), v), 0U) << Text(u);
        EXPECT_LE(Compare(Abs((v - u) / u), tolerance48), 0) << Text(u) << " " << Text(v);
    }
}

// Images that arithmetic never makes (a damaged state file) still give a
// text of the full width.
TEST(NumberImage, ForeignImagesGiveAFullWidthText)
{
    // An infinity, a negative NaN, and an image whose leading bit is clear although its exponent
    // is not zero. Only the width is checked, since such images have no agreed digits.
    for (N80 n : {N80::FromImage(0x8000000000000000ULL, 0x7FFF),
                  N80::FromImage(0xC000000000000000ULL, 0xFFFF), N80::FromImage(0x1234, 0x4000)})
        EXPECT_EQ(ScientificText(n).length, T80::ScientificWidth) << Bytes(n);
}

} // namespace
} // namespace numora::numeric
