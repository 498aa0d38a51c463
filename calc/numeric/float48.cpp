// Float48 arithmetic in integers: every result is formed exactly (or to its
// truncated 41st bit, which is all that rounding half away from zero needs)
// and then rounded to the 40-bit significand. The elementary functions run
// in double precision, which carries 13 bits beyond the 40 kept.
#include "calc/numeric/float48.h"

#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"

#include <bit>
#include <cmath>
#include <utility>

namespace numora::numeric {

namespace {

using Wide = unsigned __int128;

constexpr int Bias = 129;
// Value = sig x 2^(exponent - Bias - 39) with 2^39 <= sig < 2^40.
constexpr int SigShift = Bias + 39;
constexpr std::uint64_t HiddenBit = 1ULL << 39;
constexpr std::uint64_t FractionMask = HiddenBit - 1;

struct Parts48 {
    bool negative;
    int exponent; // biased; 0 for zero
    std::uint64_t sig;
};

Parts48 Unpack48(Float48 a)
{
    if (a.bytes[0] == 0)
        return {false, 0, 0};
    std::uint64_t f = 0;
    for (int i = 5; i >= 1; --i)
        f = (f << 8) | a.bytes[i];
    bool negative = (f >> 39) != 0;
    return {negative, a.bytes[0], (f & FractionMask) | HiddenBit};
}

// Rounds m x 2^e (m > 0) half away from zero to 40 bits. Returns 0 on
// success, or FloatOverflow; an underflow gives zero.
std::uint8_t RoundPack(bool negative, Wide m, int e, Float48& out)
{
    out = Float48{};
    int top = 127 - (static_cast<std::uint64_t>(m >> 64) != 0
                         ? std::countl_zero(static_cast<std::uint64_t>(m >> 64))
                         : 64 + std::countl_zero(static_cast<std::uint64_t>(m)));
    if (top > 39) {
        int shift = top - 39;
        m = (m + (Wide{1} << (shift - 1))) >> shift;
        e += shift;
        if (m == Wide{1} << 40) {
            m >>= 1;
            ++e;
        }
    } else if (top < 39) {
        m <<= 39 - top;
        e -= 39 - top;
    }
    int biased = e + SigShift;
    if (biased > 255)
        return FloatOverflow;
    if (biased < 1)
        return 0;
    auto sig = static_cast<std::uint64_t>(m);
    std::uint64_t f = (sig & FractionMask) | (negative ? HiddenBit : 0);
    out.bytes[0] = static_cast<std::uint8_t>(biased);
    for (int i = 1; i <= 5; ++i) {
        out.bytes[i] = static_cast<std::uint8_t>(f);
        f >>= 8;
    }
    return 0;
}

std::uint8_t AddCore(Float48 a, Float48 b, bool subtract, Float48& out)
{
    Parts48 x = Unpack48(a);
    Parts48 y = Unpack48(b);
    if (subtract)
        y.negative = !y.negative;
    if (y.exponent == 0) {
        out = x.exponent == 0 ? Float48{} : a;
        return 0;
    }
    if (x.exponent == 0) {
        out = subtract ? -b : b;
        return 0;
    }
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.sig < y.sig))
        std::swap(x, y);
    int d = x.exponent - y.exponent;
    if (d > 41) // y is below a quarter of x's last place
        return RoundPack(x.negative, x.sig, x.exponent - SigShift, out);
    Wide big = Wide{x.sig} << d;
    Wide m = x.negative == y.negative ? big + y.sig : big - y.sig;
    if (m == 0) {
        out = Float48{};
        return 0;
    }
    return RoundPack(x.negative, m, y.exponent - SigShift, out);
}

std::uint8_t MulCore(Float48 a, Float48 b, Float48& out)
{
    Parts48 x = Unpack48(a);
    Parts48 y = Unpack48(b);
    if (x.exponent == 0 || y.exponent == 0) {
        out = Float48{};
        return 0;
    }
    Wide m = Wide{x.sig} * y.sig;
    return RoundPack(x.negative != y.negative, m, x.exponent + y.exponent - 2 * SigShift, out);
}

// Quotient truncated to at least 41 bits: the guard bit decides the rounding.
std::uint8_t DivCore(Float48 a, Float48 b, Float48& out)
{
    Parts48 x = Unpack48(a);
    Parts48 y = Unpack48(b);
    if (y.exponent == 0) {
        out = Float48{};
        return DivisionByZero;
    }
    if (x.exponent == 0) {
        out = Float48{};
        return 0;
    }
    std::uint64_t q1 = (x.sig << 23) / y.sig;
    std::uint64_t r1 = (x.sig << 23) % y.sig;
    std::uint64_t q2 = (r1 << 18) / y.sig;
    Wide q = (Wide{q1} << 18) | q2;
    return RoundPack(x.negative != y.negative, q, x.exponent - y.exponent - 41, out);
}

void Check(std::uint8_t code)
{
    if (code != 0)
        RaiseFault(code);
}

double ToDouble(Float48 a)
{
    Parts48 p = Unpack48(a);
    if (p.exponent == 0)
        return 0.0;
    double m = std::ldexp(static_cast<double>(p.sig), p.exponent - SigShift);
    return p.negative ? -m : m;
}

// Nearest Float48 (half away from zero on the 53-bit value); 205 above range.
Float48 FromDouble(double d)
{
    Float48 out;
    if (d == 0.0)
        return out;
    if (!std::isfinite(d))
        RaiseFault(FloatOverflow);
    int e = 0;
    double m = std::frexp(std::fabs(d), &e);
    auto sig = static_cast<std::uint64_t>(std::ldexp(m, 53));
    Check(RoundPack(d < 0, sig, e - 53, out));
    return out;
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
    constexpr std::uint64_t Limit = 1ULL << 31;
    std::uint64_t truncated = Magnitude32(p, false);
    std::uint64_t magnitude = Magnitude32(p, round);
    if (truncated >= Limit || magnitude >= Limit)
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
    Float48 out;
    if (magnitude != 0)
        RoundPack(negative, magnitude, 0, out);
    return out;
}

Float48 operator+(Float48 a, Float48 b)
{
    Float48 out;
    Check(AddCore(a, b, false, out));
    return out;
}

Float48 operator-(Float48 a, Float48 b)
{
    Float48 out;
    Check(AddCore(a, b, true, out));
    return out;
}

Float48 operator*(Float48 a, Float48 b)
{
    Float48 out;
    Check(MulCore(a, b, out));
    return out;
}

Float48 operator/(Float48 a, Float48 b)
{
    Float48 out;
    Check(DivCore(a, b, out));
    return out;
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
    Float48 out;
    std::uint64_t kept = (p.sig >> fraction_bits) << fraction_bits;
    RoundPack(p.negative, kept, p.exponent - SigShift, out);
    return out;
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
    Float48 out;
    RoundPack(false, root, (e - k) / 2, out);
    return out;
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

// e^|x| must be a Float48 (205 otherwise); a negative argument then takes the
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
    Float48 out;
    overflow = overflow || AddCore(a, b, false, out) != 0;
    return out;
}

Float48 CheckedMul(Float48 a, Float48 b, bool& overflow)
{
    Float48 out;
    overflow = overflow || MulCore(a, b, out) != 0;
    return out;
}

Float48 CheckedDiv(Float48 a, Float48 b, bool& overflow)
{
    Float48 out;
    overflow = overflow || DivCore(a, b, out) != 0;
    return out;
}

Float48 PowerOfTen48(int n)
{
    Wide power = 1;
    for (int i = 0; i < n; ++i)
        power *= 10;
    Float48 out;
    RoundPack(false, power, 0, out);
    return out;
}

} // namespace numora::numeric
