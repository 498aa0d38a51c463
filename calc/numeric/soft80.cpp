// The software emulation of the x87's extended arithmetic in integers. Each
// result is formed exactly, or with the lost bits folded into a sticky bit far
// below the rounding position, and then rounded to nearest even once, to a
// 64-bit significand or onto the subnormal grid. The elementary kernels run
// in 128-bit fixed point (124 fraction bits) and round once at the end.
#include "calc/numeric/soft80.h"

#include "calc/numeric/wide_integer.h"

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <utility>

namespace numora::numeric {
namespace soft80 {

namespace {

constexpr int ExponentBias = 16383;
constexpr std::uint16_t MaxExponent = 0x7FFF;
constexpr std::uint64_t IntegerBit = 1ULL << 63;
// Unbiased exponent of the lowest subnormal bit: 2^-16445.
constexpr int SubnormalLsb = 1 - ExponentBias - 63;

// The x87's integer indefinite, the masked result of an invalid conversion.
constexpr std::int32_t IntegerIndefinite = INT32_MIN;
// The significand of sqrt(2), where Ln moves m to the lower half.
constexpr std::uint64_t Sqrt2Sig = 0xB504F333F9DE6484ULL;
// A scale beyond either end of the exponent range.
constexpr std::int32_t ScaleReach = 1 << 20;

// The x87's "real indefinite", the masked result of an invalid operation.
constexpr Number80 Indefinite = Number80::FromImage(0xC000000000000000ULL, 0xFFFF);

Number80 Infinity(bool negative)
{
    return Pack({negative, MaxExponent, IntegerBit});
}

Number80 Zero(bool negative)
{
    return Pack({negative, 0, 0});
}

int TopBit(Wide m)
{
    auto high = static_cast<std::uint64_t>(m >> 64);
    if (high != 0)
        return 127 - std::countl_zero(high);
    return 63 - std::countl_zero(static_cast<std::uint64_t>(m));
}

// A finite non-zero operand as sig x 2^(exponent - 63) with bit 63 of sig set.
struct Normalized {
    bool negative;
    int exponent;
    std::uint64_t sig;
};

Normalized Normalize(const Number80& n)
{
    Fields80 f = Unpack(n);
    int exponent = (f.exponent == 0 ? 1 : f.exponent) - ExponentBias;
    int shift = std::countl_zero(f.significand);
    return {f.negative, exponent - shift, f.significand << shift};
}

// Rounds m x 2^e (m > 0; a set bit 0 may stand for lost lower bits) to
// nearest even, onto the subnormal grid when the value is that small.
Number80 RoundPack(bool negative, Wide m, int e, std::uint16_t& flags)
{
    int top = TopBit(m);
    int biased = top + e + ExponentBias;
    int shift = biased >= 1 ? top - 63 : SubnormalLsb - e;
    std::uint64_t kept = 0;
    bool inexact = false;
    if (shift <= 0) {
        kept = static_cast<std::uint64_t>(m << -shift);
    } else {
        Wide dropped = 0;
        Wide half = 0;
        if (shift >= 128) {
            dropped = m;
            half = shift == 128 ? Wide{1} << 127 : 0;
            if (shift > 128) // below half of the lowest place: rounds to zero
                half = ~Wide{0};
        } else {
            kept = static_cast<std::uint64_t>(m >> shift);
            dropped = m & ((Wide{1} << shift) - 1);
            half = Wide{1} << (shift - 1);
        }
        inexact = dropped != 0;
        if (dropped > half || (dropped == half && (kept & 1) != 0)) {
            ++kept;
            if (kept == 0) { // carried out of 64 bits
                kept = IntegerBit;
                ++biased;
            }
        }
    }
    if (inexact)
        flags |= PrecisionFlag;
    if (biased < 1) {
        if (inexact)
            flags |= UnderflowFlag;
        // A subnormal that rounded up into bit 63 is the smallest normal.
        return Pack({negative, static_cast<std::uint16_t>((kept & IntegerBit) != 0 ? 1 : 0), kept});
    }
    if (biased >= MaxExponent) {
        flags |= OverflowFlag | PrecisionFlag;
        return Infinity(negative);
    }
    return Pack({negative, static_cast<std::uint16_t>(biased), kept});
}

bool IsNaNClass(Class80 c)
{
    return c == Class80::QuietNaN || c == Class80::SignalingNaN;
}

// Operands that are not numbers: unsupported formats and signaling NaNs are
// invalid; a NaN result is the quiet form of the NaN operand with the larger
// significand. Returns true when it settled the result.
bool NonNumberOperands(const Number80& a, const Number80& b, bool binary, Number80& result,
                       std::uint16_t& flags)
{
    Class80 ca = Classify(a);
    Class80 cb = binary ? Classify(b) : Class80::Zero;
    if (ca == Class80::Unsupported || cb == Class80::Unsupported) {
        flags |= InvalidFlag;
        result = Indefinite;
        return true;
    }
    if (!IsNaNClass(ca) && !IsNaNClass(cb))
        return false;
    if (ca == Class80::SignalingNaN || cb == Class80::SignalingNaN)
        flags |= InvalidFlag;
    Number80 pick = a;
    if (!IsNaNClass(ca) || (IsNaNClass(cb) && (Unpack(b).significand & ~IntegerBit) >
                                                  (Unpack(a).significand & ~IntegerBit)))
        pick = b;
    Fields80 f = Unpack(pick);
    f.significand |= 1ULL << 62;
    result = Pack(f);
    return true;
}

Number80 AddSigned(const Number80& a, const Number80& b, bool negate_b, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, b, true, result, flags))
        return result;
    Class80 ca = Classify(a);
    Class80 cb = Classify(b);
    bool sign_a = Unpack(a).negative;
    bool sign_b = Unpack(b).negative != negate_b;
    if (ca == Class80::Infinity || cb == Class80::Infinity) {
        if (ca == Class80::Infinity && cb == Class80::Infinity && sign_a != sign_b) {
            flags |= InvalidFlag;
            return Indefinite;
        }
        return Infinity(ca == Class80::Infinity ? sign_a : sign_b);
    }
    if (ca == Class80::Zero && cb == Class80::Zero)
        return Zero(sign_a && sign_b);
    Normalized x = Normalize(ca == Class80::Zero ? b : a);
    if (ca == Class80::Zero || cb == Class80::Zero) { // repacked: pseudo-denormals normalise
        x.negative = ca == Class80::Zero ? sign_b : sign_a;
        return RoundPack(x.negative, x.sig, x.exponent - 63, flags);
    }
    Normalized y = Normalize(b);
    y.negative = sign_b;
    if (x.exponent < y.exponent || (x.exponent == y.exponent && x.sig < y.sig))
        std::swap(x, y);
    // x's significand at bits 63..126; y's aligned below it, lost bits sticky.
    int d = x.exponent - y.exponent;
    Wide big = Wide{x.sig} << 63;
    Wide small = 0;
    if (d <= 63) {
        small = Wide{y.sig} << (63 - d);
    } else {
        int right = d - 63;
        small = right >= 64 ? 1 : (Wide{y.sig >> right} | ((y.sig << (64 - right)) != 0 ? 1 : 0));
    }
    Wide m = x.negative == y.negative ? big + small : big - small;
    if (m == 0)
        return Zero(false);
    return RoundPack(x.negative, m, x.exponent - 126, flags);
}

// 0 <= value < 2^128 as a 256-bit quantity in two halves.
struct Wide256 {
    Wide high;
    Wide low;
};

Wide256 Multiply(Wide a, Wide b)
{
    auto a0 = static_cast<std::uint64_t>(a);
    auto a1 = static_cast<std::uint64_t>(a >> 64);
    auto b0 = static_cast<std::uint64_t>(b);
    auto b1 = static_cast<std::uint64_t>(b >> 64);
    Wide p00 = Wide{a0} * b0;
    Wide p01 = Wide{a0} * b1;
    Wide p10 = Wide{a1} * b0;
    Wide p11 = Wide{a1} * b1;
    Wide middle = (p00 >> 64) + static_cast<std::uint64_t>(p01) + static_cast<std::uint64_t>(p10);
    Wide low = (middle << 64) | static_cast<std::uint64_t>(p00);
    Wide high = p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64);
    return {high, low};
}

// floor(n / d) for a quotient below 2^128 and d below 2^127, bit by bit.
Wide Divide(Wide256 n, Wide d, bool& inexact)
{
    Wide q = 0;
    Wide r = 0;
    for (int i = 255; i >= 0; --i) {
        Wide bit = i >= 128 ? (n.high >> (i - 128)) & 1 : (n.low >> i) & 1;
        r = (r << 1) | bit;
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
    }
    inexact = r != 0;
    return q;
}

// Fixed point: value x 2^124, for values below 8.
constexpr int FixBits = 124;
constexpr Wide FixOne = Wide{1} << FixBits;

constexpr Wide MakeWide(std::uint64_t high, std::uint64_t low)
{
    return (Wide{high} << 64) | low;
}

constexpr Wide FixHalfPi = MakeWide(0x1921FB54442D1846ULL, 0x9898CC51701B839AULL);
constexpr Wide FixLn2At112 = MakeWide(0x0000B17217F7D1CFULL, 0x79ABC9E3B39803F3ULL);
constexpr Wide FixLn2 = MakeWide(0x0B17217F7D1CF79AULL, 0xBC9E3B39803F2F6BULL);
// atan(k/16), k = 0..16.
constexpr std::array<Wide, 17> FixArcTanTable = {
    MakeWide(0x0000000000000000ULL, 0x0000000000000000ULL),
    MakeWide(0x00FFAADDB967EF4EULL, 0x36CB2792DC0E2E0DULL),
    MakeWide(0x01FD5BA9AAC2F6DCULL, 0x65912F313E7D111EULL),
    MakeWide(0x02F72F6979CB6044ULL, 0xD1EC2D3E207271D2ULL),
    MakeWide(0x03EB6EBF25901BACULL, 0x55B71E7BD7DE8860ULL),
    MakeWide(0x04D89DCDC1FAF2F3ULL, 0x4E2D5DA4C693D799ULL),
    MakeWide(0x05BD86507937BC23ULL, 0x9C55190916E7F224ULL),
    MakeWide(0x06993BB0F308FF2DULL, 0xB213E4AF4800F38AULL),
    MakeWide(0x076B19C1586ED3DAULL, 0x2B7F222F65E1D468ULL),
    MakeWide(0x0832BF4A6D9867E2ULL, 0xA4B6A09CB61A515CULL),
    MakeWide(0x08F005D5EF7F59F9ULL, 0xB5C835E1665C4374ULL),
    MakeWide(0x09A2F80E671BDDA2ULL, 0x04226F8E2204FF3CULL),
    MakeWide(0x0A4BC7D1934F7092ULL, 0x419A87F2A457DACAULL),
    MakeWide(0x0AEAC4C38B4D8C08ULL, 0x014725E2F3E52071ULL),
    MakeWide(0x0B8053E2BC2319E7ULL, 0x3CB2DA55210A4444ULL),
    MakeWide(0x0C0CE85B8AC52664ULL, 0x089DD62C46E92FA2ULL),
    MakeWide(0x0C90FDAA22168C23ULL, 0x4C4C6628B80DC1CDULL),
};

Wide FixMul(Wide a, Wide b)
{
    Wide256 p = Multiply(a, b);
    return (p.high << (128 - FixBits)) | (p.low >> FixBits);
}

Wide FixDiv(Wide a, Wide b)
{
    bool inexact = false;
    return Divide({a >> (128 - FixBits), a << FixBits}, b, inexact);
}

// |n| in fixed point; n below 8, bits below 2^-124 cut off.
Wide ToFix(const Number80& n)
{
    Normalized x = Normalize(n);
    int shift = x.exponent + FixBits - 63;
    if (shift >= 0)
        return Wide{x.sig} << shift;
    return shift <= -64 ? 0 : Wide{x.sig} >> -shift;
}

// Arguments this small return themselves (sin, atan) or one (cos): the
// series' second term is below a quarter of the last place.
bool TinyArgument(const Number80& t)
{
    return IsZero(t) || Normalize(t).exponent < -32;
}

// sum of (-1)^k x^(2k+offset) / (2k+offset)! with the first term given.
Wide AlternatingFactorialSeries(Wide first, Wide x2, int offset)
{
    Wide sum = first;
    Wide term = first;
    for (int k = 1; term != 0; ++k) {
        int n = 2 * k + offset;
        term = FixMul(term, x2) / static_cast<std::uint64_t>((n - 1) * n);
        sum = (k & 1) != 0 ? sum - term : sum + term;
    }
    return sum;
}

// atan(v) for 0 <= v <= 1/32.
Wide ArcTanSeries(Wide v)
{
    Wide v2 = FixMul(v, v);
    Wide sum = v;
    Wide power = v;
    for (int k = 1; power != 0; ++k) {
        power = FixMul(power, v2);
        Wide term = power / static_cast<std::uint64_t>(2 * k + 1);
        sum = (k & 1) != 0 ? sum - term : sum + term;
    }
    return sum;
}

} // namespace

Number80 Add(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return AddSigned(a, b, false, flags);
}

Number80 Sub(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return AddSigned(a, b, true, flags);
}

Number80 GeneralMul(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, b, true, result, flags))
        return result;
    Class80 ca = Classify(a);
    Class80 cb = Classify(b);
    bool negative = Unpack(a).negative != Unpack(b).negative;
    if (ca == Class80::Infinity || cb == Class80::Infinity) {
        if (ca == Class80::Zero || cb == Class80::Zero) {
            flags |= InvalidFlag;
            return Indefinite;
        }
        return Infinity(negative);
    }
    if (ca == Class80::Zero || cb == Class80::Zero)
        return Zero(negative);
    Normalized x = Normalize(a);
    Normalized y = Normalize(b);
    Wide m = Wide{x.sig} * y.sig;
    return RoundPack(negative, m, x.exponent + y.exponent - 126, flags);
}

Number80 GeneralDiv(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, b, true, result, flags))
        return result;
    Class80 ca = Classify(a);
    Class80 cb = Classify(b);
    bool negative = Unpack(a).negative != Unpack(b).negative;
    if (ca == Class80::Infinity) {
        if (cb == Class80::Infinity) {
            flags |= InvalidFlag;
            return Indefinite;
        }
        return Infinity(negative);
    }
    if (cb == Class80::Infinity)
        return Zero(negative);
    if (cb == Class80::Zero) {
        if (ca == Class80::Zero) {
            flags |= InvalidFlag;
            return Indefinite;
        }
        flags |= ZeroDivideFlag;
        return Infinity(negative);
    }
    if (ca == Class80::Zero)
        return Zero(negative);
    Normalized x = Normalize(a);
    Normalized y = Normalize(b);
    // q = floor(2^64 x / y) has 64 or 65 bits; two more quotient bits and a
    // sticky bit for the remainder follow it.
    Wide n = Wide{x.sig} << 64;
    Wide q = n / y.sig;
    Wide r = n % y.sig;
    Wide q2 = (q << 2) | ((r << 2) / y.sig);
    Wide r2 = (r << 2) % y.sig;
    Wide m = (q2 << 1) | (r2 != 0 ? 1 : 0);
    return RoundPack(negative, m, x.exponent - y.exponent - 67, flags);
}

namespace {

// An operand the short paths take: a normal number, exponent field 1..7FFEh
// with the integer bit set.
bool Ordinary(const Fields80& f)
{
    return f.exponent != 0 && f.exponent != MaxExponent && (f.significand & IntegerBit) != 0;
}

// A result whose biased exponent stays in 1..7FFEh even when rounding
// carries into the next binade, so that it needs no range handling.
bool InNormalRange(int biased)
{
    return biased >= 1 && biased < MaxExponent - 1;
}

// kept x 2^(biased - bias - 63) rounded to nearest even by what was dropped
// below it: `against_half` is its sign against half a last place, `inexact`
// whether anything was.
Number80 RoundNormal(bool negative, std::uint64_t kept, int biased, int against_half, bool inexact,
                     std::uint16_t& flags)
{
    if (inexact)
        flags |= PrecisionFlag;
    if (against_half > 0 || (against_half == 0 && (kept & 1) != 0)) {
        ++kept;
        if (kept == 0) {
            kept = IntegerBit;
            ++biased;
        }
    }
    return Pack({negative, static_cast<std::uint16_t>(biased), kept});
}

// The 64-bit quotient and remainder of high:low / d, for high < d.
std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t d,
                         std::uint64_t& remainder)
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    std::uint64_t q = 0;
    asm("divq %[d]" : "=a"(q), "=d"(remainder) : "a"(low), "d"(high), [d] "r"(d) : "cc");
    return q;
#else
    Wide n = (Wide{high} << 64) | low;
    remainder = static_cast<std::uint64_t>(n % d);
    return static_cast<std::uint64_t>(n / d);
#endif
}

} // namespace

// Normal operands with a normal result: the significand product's top 64
// bits kept, the low 64 the dropped part.
Number80 Mul(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Fields80 x = Unpack(a);
    Fields80 y = Unpack(b);
    if (Ordinary(x) && Ordinary(y)) {
        Wide m = Wide{x.significand} * y.significand;
        auto high = static_cast<std::uint64_t>(m >> 64);
        auto low = static_cast<std::uint64_t>(m);
        int biased = x.exponent + y.exponent - ExponentBias + 1;
        if ((high & IntegerBit) == 0) {
            high = (high << 1) | (low >> 63);
            low <<= 1;
            --biased;
        }
        if (InNormalRange(biased)) {
            int against_half = low > IntegerBit ? 1 : (low == IntegerBit ? 0 : -1);
            return RoundNormal(x.negative != y.negative, high, biased, against_half, low != 0,
                               flags);
        }
    }
    return GeneralMul(a, b, flags);
}

// Normal operands with a normal result: one 128 by 64-bit division of the
// dividend's significand (less the divisor's when it is not smaller, the
// quotient's bit 64) gives the kept bits and the remainder.
Number80 Div(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    Fields80 x = Unpack(a);
    Fields80 y = Unpack(b);
    if (Ordinary(x) && Ordinary(y)) {
        std::uint64_t d = y.significand;
        bool at_least_one = x.significand >= d; // quotient in [1, 2)
        int biased = x.exponent - y.exponent + ExponentBias - (at_least_one ? 0 : 1);
        if (InNormalRange(biased)) {
            std::uint64_t r = 0;
            std::uint64_t q = DivideWide(at_least_one ? x.significand - d : x.significand, 0, d, r);
            bool negative = x.negative != y.negative;
            if (at_least_one) { // the quotient's bit 0 is the rounding bit
                bool round_bit = (q & 1) != 0;
                int against_half = round_bit ? (r != 0 ? 1 : 0) : -1;
                return RoundNormal(negative, IntegerBit | (q >> 1), biased, against_half,
                                   round_bit || r != 0, flags);
            }
            std::uint64_t rest = d - r;
            int against_half = r > rest ? 1 : (r == rest ? 0 : -1);
            return RoundNormal(negative, q, biased, against_half, r != 0, flags);
        }
    }
    return GeneralDiv(a, b, flags);
}

// The integer root r of the significand scaled to 127 or 128 bits; the exact
// root is never a tie, so r rounds up exactly when N - r^2 > r.
Number80 Sqrt(const Number80& a, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, a, false, result, flags))
        return result;
    Class80 c = Classify(a);
    if (c == Class80::Zero)
        return a;
    if (Unpack(a).negative) {
        flags |= InvalidFlag;
        return Indefinite;
    }
    if (c == Class80::Infinity)
        return a;
    Normalized x = Normalize(a);
    bool odd = (x.exponent & 1) != 0;
    Wide n = Wide{x.sig} << (odd ? 64 : 63);
    double estimate = std::sqrt(static_cast<double>(n));
    std::uint64_t r =
        estimate >= 18446744073709551615.0 ? ~0ULL : static_cast<std::uint64_t>(estimate);
    for (int i = 0; i < 2; ++i) // Newton steps from a 53-bit estimate
        r = static_cast<std::uint64_t>((Wide{r} + n / r) >> 1);
    while (Wide{r} * r > n)
        --r;
    while (r != ~0ULL && Wide{r + 1} * (r + 1) <= n)
        ++r;
    Wide remainder = n - Wide{r} * r;
    int e = odd ? (x.exponent - 127) / 2 : (x.exponent - 126) / 2;
    Wide m = r;
    if (remainder != 0) { // one extra bit: the rounding bit of the root
        m = (m << 2) | (remainder > r ? 3 : 1);
        e -= 2;
    }
    return RoundPack(false, m, e, flags);
}

int Compare(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    for (Number80 n : {a, b}) {
        Class80 c = Classify(n);
        if (IsNaNClass(c) || c == Class80::Unsupported) {
            flags |= InvalidFlag;
            return 0;
        }
    }
    bool zero_a = IsZero(a);
    bool zero_b = IsZero(b);
    if (zero_a && zero_b)
        return 0;
    Fields80 x = Unpack(a);
    Fields80 y = Unpack(b);
    int sx = zero_a ? 0 : (x.negative ? -1 : 1);
    int sy = zero_b ? 0 : (y.negative ? -1 : 1);
    if (sx != sy)
        return sx < sy ? -1 : 1;
    // Magnitudes: exponent field (0 counted as 1), then significand.
    int ex = x.exponent == 0 ? 1 : x.exponent;
    int ey = y.exponent == 0 ? 1 : y.exponent;
    int magnitude = 0;
    if (ex != ey)
        magnitude = ex < ey ? -1 : 1;
    else if (x.significand != y.significand)
        magnitude = x.significand < y.significand ? -1 : 1;
    return sx * magnitude;
}

namespace {

Number80 ToIntegral(const Number80& a, bool nearest, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, a, false, result, flags))
        return result;
    Class80 c = Classify(a);
    if (c == Class80::Zero || c == Class80::Infinity)
        return a;
    Normalized x = Normalize(a);
    if (x.exponent >= 63)
        return a;
    int fraction_bits = 63 - x.exponent; // 1 .. and beyond 64 for tiny values
    std::uint64_t kept = 0;
    std::uint64_t dropped = x.sig;
    std::uint64_t half = 0;
    if (fraction_bits < 64) {
        kept = x.sig >> fraction_bits;
        dropped = x.sig & ((1ULL << fraction_bits) - 1);
        half = 1ULL << (fraction_bits - 1);
    } else {
        half = fraction_bits == 64 ? IntegerBit : ~0ULL;
    }
    if (dropped != 0)
        flags |= PrecisionFlag;
    if (nearest && (dropped > half || (dropped == half && (kept & 1) != 0)))
        ++kept;
    if (kept == 0)
        return Zero(x.negative);
    return RoundPack(x.negative, kept, 0, flags);
}

std::int32_t ToInt32(const Number80& a, bool nearest, std::uint16_t& flags)
{
    Class80 c = Classify(a);
    if (c != Class80::Zero && c != Class80::Subnormal && c != Class80::Normal) {
        flags |= InvalidFlag;
        return IntegerIndefinite;
    }
    Number80 integral = ToIntegral(a, nearest, flags);
    if (IsZero(integral))
        return 0;
    Normalized x = Normalize(integral);
    if (x.exponent > 31) {
        flags |= InvalidFlag;
        return IntegerIndefinite;
    }
    std::uint64_t magnitude = x.sig >> (63 - x.exponent);
    if (magnitude > (x.negative ? 0x80000000ULL : 0x7FFFFFFFULL)) {
        flags |= InvalidFlag;
        return IntegerIndefinite;
    }
    return x.negative ? static_cast<std::int32_t>(0 - magnitude)
                      : static_cast<std::int32_t>(magnitude);
}

} // namespace

Number80 RoundIntegral(const Number80& a, std::uint16_t& flags)
{
    return ToIntegral(a, true, flags);
}

Number80 TruncIntegral(const Number80& a, std::uint16_t& flags)
{
    return ToIntegral(a, false, flags);
}

std::int32_t RoundToInt32(const Number80& a, std::uint16_t& flags)
{
    return ToInt32(a, true, flags);
}

std::int32_t TruncToInt32(const Number80& a, std::uint16_t& flags)
{
    return ToInt32(a, false, flags);
}

// |a| = A x 2^(e-63) and pi/4 = P x 2^-64, so |a| / (pi/4) = (A << (e+1)) / P
// with e + 1 <= 64 below 2^64: one exact integer division.
bool ReduceQuarterPi(const Number80& a, Number80& remainder, unsigned& octant, std::uint16_t& flags)
{
    octant = 0;
    remainder = a;
    Class80 c = Classify(a);
    if (c == Class80::Zero)
        return true;
    if (c != Class80::Normal && c != Class80::Subnormal) {
        flags |= InvalidFlag;
        remainder = Indefinite;
        return false;
    }
    Normalized x = Normalize(a);
    if (x.exponent >= 64)
        return false;
    std::uint64_t p = Unpack(StoredQuarterPi).significand;
    int k = x.exponent + 1;
    if (k < 0 || (k == 0 && x.sig < p)) { // already below pi/4: repacked as the x87 does
        remainder = RoundPack(x.negative, x.sig, x.exponent - 63, flags);
        return true;
    }
    Wide n = Wide{x.sig} << k;
    Wide q = n / p;
    auto r = static_cast<std::uint64_t>(n % p);
    octant = static_cast<unsigned>(q & 7);
    remainder = r == 0 ? Zero(x.negative) : RoundPack(x.negative, r, -64, flags);
    return true;
}

Number80 SinKernel(const Number80& t, std::uint16_t& flags)
{
    if (TinyArgument(t))
        return t;
    Wide x = ToFix(t);
    return RoundPack(false, AlternatingFactorialSeries(x, FixMul(x, x), 1), -FixBits, flags);
}

Number80 CosKernel(const Number80& t, std::uint16_t& flags)
{
    if (TinyArgument(t))
        return Number80::FromImage(IntegerBit, ExponentBias);
    Wide x = ToFix(t);
    return RoundPack(false, AlternatingFactorialSeries(FixOne, FixMul(x, x), 0), -FixBits, flags);
}

// atan|a| = table value at the nearest k/16 plus atan of the remaining
// (u - c) / (1 + u c); above 1 through atan(1/u) = pi/2 - atan(u).
Number80 ArcTan(const Number80& a, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, a, false, result, flags))
        return result;
    bool negative = Unpack(a).negative;
    if (Classify(a) == Class80::Infinity)
        return RoundPack(negative, FixHalfPi, -FixBits, flags);
    if (TinyArgument(a))
        return a;
    Normalized x = Normalize(a);
    bool reciprocal = x.exponent >= 0 && !(x.exponent == 0 && x.sig == IntegerBit);
    Wide u = 0;
    if (!reciprocal) {
        u = ToFix(a);
    } else if (x.exponent <= 2) {
        u = FixDiv(FixOne, ToFix(a));
    } else if (x.exponent <= 187) { // 1/|a| = 2^(187 - e) / A in fixed point
        int bit = 187 - x.exponent;
        Wide256 n = bit >= 128 ? Wide256{Wide{1} << (bit - 128), 0} : Wide256{0, Wide{1} << bit};
        bool inexact = false;
        u = Divide(n, x.sig, inexact);
    }
    auto k = static_cast<std::size_t>((u + (Wide{1} << (FixBits - 5))) >> (FixBits - 4));
    Wide c = Wide{k} << (FixBits - 4);
    Wide denominator = FixOne + FixMul(u, c);
    Wide angle = FixArcTanTable[k];
    if (u >= c)
        angle += ArcTanSeries(FixDiv(u - c, denominator));
    else
        angle -= ArcTanSeries(FixDiv(c - u, denominator));
    if (reciprocal)
        angle = FixHalfPi - angle;
    return RoundPack(negative, angle, -FixBits, flags);
}

// ln a = e ln 2 + ln m with m in [sqrt(2)/2, sqrt(2)), ln m = 2 atanh(s),
// s = (m - 1) / (m + 1) kept normalised so that m near 1 loses nothing.
Number80 LnPositive(const Number80& a, std::uint16_t& flags)
{
    Normalized x = Normalize(a);
    int e = x.exponent;
    bool below_one = x.sig >= Sqrt2Sig;
    // m = sig / 2^63, or sig / 2^64 (and e + 1) above sqrt(2).
    std::uint64_t distance = below_one ? 0 - x.sig : x.sig - IntegerBit; // |m - 1| scaled
    Wide sum = below_one ? (Wide{1} << 64) + x.sig : (Wide{1} << 64) + distance;
    if (below_one)
        ++e;
    Wide angle = 0; // |ln m| = angle x 2^-(124 + zeros)
    int zeros = 0;
    if (distance != 0) {
        zeros = std::countl_zero(distance);
        Wide num = Wide{distance << zeros};
        Wide256 n = {num >> 3, num << 125};
        bool inexact = false;
        Wide s = Divide(n, sum, inexact); // |s| x 2^(125 + zeros)
        Wide s_fix = s >> (1 + zeros);
        Wide s2 = FixMul(s_fix, s_fix);
        Wide series = FixOne;
        Wide power = FixOne;
        for (int k = 1; power != 0; ++k) {
            power = FixMul(power, s2);
            series += power / static_cast<std::uint64_t>(2 * k + 1);
        }
        angle = FixMul(s, series);
    }
    if (e == 0) {
        if (angle == 0)
            return Zero(false);
        return RoundPack(below_one, angle, -FixBits - zeros, flags);
    }
    // e ln 2 dominates: combine at 2^-112.
    Wide whole = FixLn2At112 * static_cast<std::uint64_t>(e < 0 ? -e : e);
    Wide part = zeros + 12 >= 128 ? 0 : angle >> (zeros + 12);
    bool part_negative = below_one;
    bool negative = e < 0;
    Wide total = negative == part_negative ? whole + part : whole - part;
    return RoundPack(negative, total, -112, flags);
}

// 2^f = e^(f ln 2) by its series; for f < 0 the alternating series.
Number80 Exp2Fraction(const Number80& f, std::uint16_t& flags)
{
    if (IsZero(f))
        return Number80::FromImage(IntegerBit, ExponentBias);
    Wide y = FixMul(ToFix(f), FixLn2);
    bool negative = Unpack(f).negative;
    Wide sum = FixOne;
    Wide term = FixOne;
    for (int k = 1; term != 0; ++k) {
        term = FixMul(term, y) / static_cast<std::uint64_t>(k);
        sum = negative && (k & 1) != 0 ? sum - term : sum + term;
    }
    return RoundPack(false, sum, -FixBits, flags);
}

Number80 Scale(const Number80& a, std::int32_t n, std::uint16_t& flags)
{
    Number80 result;
    if (NonNumberOperands(a, a, false, result, flags))
        return result;
    Class80 c = Classify(a);
    if (c == Class80::Zero || c == Class80::Infinity)
        return a;
    Normalized x = Normalize(a);
    std::int32_t step = n > ScaleReach ? ScaleReach : (n < -ScaleReach ? -ScaleReach : n);
    return RoundPack(x.negative, x.sig, x.exponent - 63 + step, flags);
}

} // namespace soft80
} // namespace numora::numeric
