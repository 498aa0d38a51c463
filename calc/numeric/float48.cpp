// Float48 arithmetic in integers: every result is formed exactly (or to its
// truncated 41st bit, which is all that rounding half away from zero needs)
// and then rounded to the 40-bit significand. The elementary functions run
// in double precision, which carries 13 bits beyond the 40 kept.
#include "calc/numeric/float48.h"

#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"
#include "calc/numeric/wide_integer.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace numora::numeric {

namespace {

constexpr int Bias = 129;
// Value = sig x 2^(exponent - Bias - 39) with 2^39 <= sig < 2^40.
constexpr int SigShift = Bias + 39;
constexpr std::uint64_t HiddenBit = 1ULL << 39;
constexpr std::uint64_t FractionMask = HiddenBit - 1;
constexpr std::uint64_t Int32Limit = 1ULL << 31;

struct Parts48 {
    bool negative;
    int exponent; // biased; 0 for zero
    std::uint64_t sig;
};

// Results of the cores: an image word, or one of these faults.
constexpr std::uint64_t OverflowWord = 1ULL << 63;
constexpr std::uint64_t ZeroDivideWord = 1ULL << 62;
constexpr std::uint64_t FaultWords = OverflowWord | ZeroDivideWord;

Parts48 UnpackWord(std::uint64_t w)
{
    auto exponent = static_cast<int>(w & 0xFF);
    if (exponent == 0)
        return {false, 0, 0};
    std::uint64_t f = w >> 8;
    return {(f >> 39) != 0, exponent, (f & FractionMask) | HiddenBit};
}

Parts48 Unpack48(Float48 a)
{
    return UnpackWord(ImageWord(a));
}

// Rounds m x 2^e (m > 0) half away from zero to 40 bits: the image word, 0
// below the range, OverflowWord above it. Only the bits down to the one
// below the last kept place matter, so callers may pass m truncated.
std::uint64_t RoundPack(bool negative, std::uint64_t m, int e)
{
    int top = 63 - std::countl_zero(m);
    std::uint64_t sig = 0;
    if (top > 39) {
        int shift = top - 39;
        sig = (m >> (shift - 1)) + 1; // one bit more, plus the half
        sig >>= 1;
        e += shift;
        if (sig == 1ULL << 40) {
            sig >>= 1;
            ++e;
        }
    } else {
        sig = m << (39 - top);
        e -= 39 - top;
    }
    int biased = e + SigShift;
    if (biased > 255)
        return OverflowWord;
    if (biased < 1)
        return 0;
    std::uint64_t f = (sig & FractionMask) | (negative ? HiddenBit : 0);
    return f << 8 | static_cast<std::uint64_t>(biased);
}

std::uint64_t RoundPack(bool negative, Wide m, int e)
{
    auto high = static_cast<std::uint64_t>(m >> 64);
    if (high == 0)
        return RoundPack(negative, static_cast<std::uint64_t>(m), e);
    int drop = 64 - std::countl_zero(high); // keep the top 64 bits, truncated
    return RoundPack(negative, static_cast<std::uint64_t>(m >> drop), e + drop);
}

// Exact below a 23-bit exponent difference; beyond it y is cut to x's frame
// rounded toward the result's floor (down when adding, up when subtracting),
// which keeps every bit the rounding looks at.
std::uint64_t AddCore(std::uint64_t a, std::uint64_t b, bool subtract)
{
    Parts48 x = UnpackWord(a);
    Parts48 y = UnpackWord(b);
    if (subtract)
        y.negative = !y.negative;
    if (y.exponent == 0)
        return x.exponent == 0 ? 0 : a;
    if (x.exponent == 0)
        return subtract ? b ^ (1ULL << 47) : b;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.sig < y.sig))
        std::swap(x, y);
    int d = x.exponent - y.exponent;
    if (d > 41) // y is below a quarter of x's last place
        return RoundPack(x.negative, x.sig, x.exponent - SigShift);
    bool same_sign = x.negative == y.negative;
    std::uint64_t big = x.sig;
    std::uint64_t small = y.sig;
    int e = y.exponent - SigShift;
    if (d <= 23) {
        big <<= d;
    } else {
        int cut = d - 23;
        bool lost = (small & ((1ULL << cut) - 1)) != 0;
        small = (small >> cut) + (!same_sign && lost ? 1 : 0);
        big <<= 23;
        e = x.exponent - SigShift - 23;
    }
    std::uint64_t m = same_sign ? big + small : big - small;
    if (m == 0)
        return 0;
    return RoundPack(x.negative, m, e);
}

std::uint64_t MulCore(std::uint64_t a, std::uint64_t b)
{
    Parts48 x = UnpackWord(a);
    Parts48 y = UnpackWord(b);
    if (x.exponent == 0 || y.exponent == 0)
        return 0;
    std::uint64_t m = static_cast<std::uint64_t>((Wide{x.sig} * y.sig) >> 16); // 63..64 bits
    return RoundPack(x.negative != y.negative, m, x.exponent + y.exponent - 2 * SigShift + 16);
}

// q = floor(x 2^41 / y), at least 41 bits: the guard bit decides the
// rounding. A double quotient is within one of it; the remainder settles it.
std::uint64_t DivCore(std::uint64_t a, std::uint64_t b)
{
    Parts48 x = UnpackWord(a);
    Parts48 y = UnpackWord(b);
    if (y.exponent == 0)
        return ZeroDivideWord;
    if (x.exponent == 0)
        return 0;
    double ratio = static_cast<double>(x.sig) / static_cast<double>(y.sig);
    auto q = static_cast<std::uint64_t>(static_cast<std::int64_t>(ratio * 0x1p41));
    Wide n = Wide{x.sig} << 41;
    Wide p = Wide{q} * y.sig;
    while (p > n) {
        --q;
        p -= y.sig;
    }
    while (n - p >= y.sig) {
        ++q;
        p += y.sig;
    }
    return RoundPack(x.negative != y.negative, q, x.exponent - y.exponent - 41);
}

// A core's result word, raising its fault.
std::uint64_t Checked(std::uint64_t w)
{
    if ((w & FaultWords) != 0)
        RaiseFault((w & OverflowWord) != 0 ? FloatOverflow : DivisionByZero);
    return w;
}

Float48 Result(std::uint64_t w)
{
    return FromWord(Checked(w));
}

// The same without faulting: overflow noted, zero returned.
Float48 CheckedResult(std::uint64_t w, bool& overflow)
{
    if ((w & FaultWords) == 0)
        return FromWord(w);
    overflow = true;
    return Float48{};
}

Float48 Rounded(bool negative, Wide m, int e)
{
    return Result(RoundPack(negative, m, e));
}

double ToDouble(Float48 a)
{
    Parts48 p = Unpack48(a);
    if (p.exponent == 0)
        return 0.0;
    double m = std::ldexp(static_cast<double>(p.sig), p.exponent - SigShift);
    return p.negative ? -m : m;
}

// Nearest Float48 (half away from zero on the 53-bit value); FloatOverflow above range.
Float48 FromDouble(double d)
{
    if (d == 0.0)
        return Float48{};
    if (!std::isfinite(d))
        RaiseFault(FloatOverflow);
    int e = 0;
    double m = std::frexp(std::fabs(d), &e);
    auto sig = static_cast<std::uint64_t>(std::ldexp(m, 53));
    return Rounded(d < 0, sig, e - 53);
}

std::uint64_t Magnitude32(Parts48 p, bool round)
{
    // |x| = sig x 2^-shift; anything of 2^31 or more is refused by the caller.
    int shift = SigShift - p.exponent;
    if (shift <= 0)
        return 1ULL << 40;
    if (shift > 41)
        return 0;
    std::uint64_t add = round ? 1ULL << (shift - 1) : 0;
    return (p.sig + add) >> shift;
}

std::int32_t ToInt32(Float48 a, bool round)
{
    Parts48 p = Unpack48(a);
    if (p.exponent == 0)
        return 0;
    std::uint64_t truncated = Magnitude32(p, false);
    std::uint64_t magnitude = Magnitude32(p, round);
    if (truncated >= Int32Limit || magnitude >= Int32Limit)
        RaiseFault(InvalidOperation);
    auto v = static_cast<std::int32_t>(magnitude);
    return p.negative ? -v : v;
}

// The stored pi/2 and its multiples, exact in double.
double StoredHalfPi()
{
    return ToDouble(NumberTraits<Float48>::HalfPi);
}

} // namespace

Float48 Float48::FromInt(std::int32_t value)
{
    bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    magnitude &= 0xFFFFFFFFULL;
    return magnitude == 0 ? Float48{} : Rounded(negative, magnitude, 0);
}

std::uint64_t AddWords(std::uint64_t a, std::uint64_t b)
{
    return Checked(AddCore(a, b, false));
}

std::uint64_t SubWords(std::uint64_t a, std::uint64_t b)
{
    return Checked(AddCore(a, b, true));
}

std::uint64_t MulWords(std::uint64_t a, std::uint64_t b)
{
    return Checked(MulCore(a, b));
}

std::uint64_t DivWords(std::uint64_t a, std::uint64_t b)
{
    return Checked(DivCore(a, b));
}

Float48 operator-(Float48 a)
{
    if (a.bytes[0] == 0)
        return Float48{};
    a.bytes[5] ^= 0x80;
    return a;
}

Float48 Abs(Float48 a)
{
    if (a.bytes[0] == 0)
        return Float48{};
    a.bytes[5] &= 0x7F;
    return a;
}

int Compare(Float48 a, Float48 b)
{
    Parts48 x = Unpack48(a);
    Parts48 y = Unpack48(b);
    int sx = x.exponent == 0 ? 0 : (x.negative ? -1 : 1);
    int sy = y.exponent == 0 ? 0 : (y.negative ? -1 : 1);
    if (sx != sy)
        return sx < sy ? -1 : 1;
    if (sx == 0)
        return 0;
    int magnitude = 0;
    if (x.exponent != y.exponent)
        magnitude = x.exponent < y.exponent ? -1 : 1;
    else if (x.sig != y.sig)
        magnitude = x.sig < y.sig ? -1 : 1;
    return sx * magnitude;
}

bool IsZero(Float48 a)
{
    return a.bytes[0] == 0;
}

bool IsNegative(Float48 a)
{
    return a.bytes[0] != 0 && (a.bytes[5] & 0x80) != 0;
}

std::int32_t RoundToInt(Float48 a)
{
    return ToInt32(a, true);
}

std::int32_t TruncToInt(Float48 a)
{
    return ToInt32(a, false);
}

Float48 Int(Float48 a)
{
    Parts48 p = Unpack48(a);
    if (p.exponent <= Bias - 1)
        return Float48{};
    int fraction_bits = SigShift - p.exponent;
    if (fraction_bits <= 0)
        return a;
    std::uint64_t kept = (p.sig >> fraction_bits) << fraction_bits;
    return Rounded(p.negative, kept, p.exponent - SigShift);
}

Float48 Frac(Float48 a)
{
    return a - Int(a);
}

// Exact integer square root of the significand, shifted so that the root has
// at least 41 bits and the exponent stays even.
Float48 Sqrt(Float48 a)
{
    Parts48 p = Unpack48(a);
    if (p.exponent == 0)
        return Float48{};
    if (p.negative)
        RaiseFault(InvalidOperation);
    int e = p.exponent - SigShift;
    int k = (e & 1) != 0 ? 43 : 44;
    Wide n = Wide{p.sig} << k;
    auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
    while (Wide{root} * root > n)
        --root;
    while (Wide{root + 1} * (root + 1) <= n)
        ++root;
    return Rounded(false, root, (e - k) / 2);
}

// Reduced modulo the stored 2 pi (exact in double), then by quadrants of the
// stored pi/2, so that multiples of the stored pi/2 give exact zeros and ones.
Float48 Sin(Float48 a)
{
    double x = ToDouble(a);
    double half_pi = StoredHalfPi();
    double r = std::fmod(std::fabs(x), 4 * half_pi);
    int quadrant = 0;
    while (quadrant < 3 && r >= (quadrant + 1) * half_pi)
        ++quadrant;
    double t = r - quadrant * half_pi;
    double v = (quadrant & 1) != 0 ? std::cos(t) : std::sin(t);
    if (quadrant >= 2)
        v = -v;
    if (x < 0)
        v = -v;
    return FromDouble(v);
}

Float48 Cos(Float48 a)
{
    return Sin(NumberTraits<Float48>::HalfPi - a);
}

Float48 ArcTan(Float48 a)
{
    return FromDouble(std::atan(ToDouble(a)));
}

Float48 Ln(Float48 a)
{
    if (IsZero(a) || IsNegative(a))
        RaiseFault(InvalidOperation);
    return FromDouble(std::log(ToDouble(a)));
}

// e^|x| must be a Float48 (FloatOverflow otherwise); a negative argument then takes the
// reciprocal, formed in double before the one rounding.
Float48 Exp(Float48 a)
{
    double x = std::fabs(ToDouble(a));
    double e = std::exp(x);
    Float48 magnitude = FromDouble(e);
    if (!IsNegative(a))
        return magnitude;
    return FromDouble(1.0 / e);
}

Float48 CheckedAdd(Float48 a, Float48 b, bool& overflow)
{
    return CheckedResult(AddCore(ImageWord(a), ImageWord(b), false), overflow);
}

Float48 CheckedMul(Float48 a, Float48 b, bool& overflow)
{
    return CheckedResult(MulCore(ImageWord(a), ImageWord(b)), overflow);
}

Float48 CheckedDiv(Float48 a, Float48 b, bool& overflow)
{
    return CheckedResult(DivCore(ImageWord(a), ImageWord(b)), overflow);
}

Float48 PowerOfTen48(int n)
{
    Wide power = 1;
    for (int i = 0; i < n; ++i)
        power *= 10;
    return Rounded(false, power, 0);
}

} // namespace numora::numeric
