// Number80: the primitives routed to the x87 or to the software emulation,
// the fault rules over their exception flags, and the image-level operations
// (negate, absolute value, classification) that need neither.
#include "calc/numeric/number80.h"

#include "calc/numeric/fault.h"
#include "calc/numeric/soft80.h"
#include "calc/numeric/x87.h"

#include <bit>

namespace numora::numeric {

bool UseSoftware80 = false;
std::uint8_t CoprocessorType = 0;

namespace {

constexpr std::uint16_t SignBit = 0x8000;
constexpr Number80 One = Number80::FromImage(0x8000000000000000ULL, 0x3FFF);
// Exp's exponent limits: t = |x| x log2(e) must stay below these.
constexpr Number80 HardwareExpLimit = Number80::FromImage(0x8000000000000000ULL, 0x400E); // 32768
constexpr Number80 SoftwareExpLimit = Number80::FromImage(0x8000000000000000ULL, 0x400B); // 4096
// ln 2 = Ln2High + Ln2Low, Ln2High with its low 16 significand bits zero.
constexpr Number80 Ln2High = Number80::FromImage(0xB17217F7D1CF0000ULL, 0x3FFE);
constexpr Number80 Ln2Low = Number80::FromImage(0xF35793C7673007E6ULL, 0x3FCD);

// The selected implementation of each primitive.
Number80 RAdd(const Number80& a, const Number80& b, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Add(a, b, f) : x87::Add(a, b, f);
}
Number80 RSub(const Number80& a, const Number80& b, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Sub(a, b, f) : x87::Sub(a, b, f);
}
Number80 RMul(const Number80& a, const Number80& b, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Mul(a, b, f) : x87::Mul(a, b, f);
}
Number80 RDiv(const Number80& a, const Number80& b, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Div(a, b, f) : x87::Div(a, b, f);
}
Number80 RSqrt(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Sqrt(a, f) : x87::Sqrt(a, f);
}
int RCompare(const Number80& a, const Number80& b, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Compare(a, b, f) : x87::Compare(a, b, f);
}
Number80 RRoundIntegral(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::RoundIntegral(a, f) : x87::RoundIntegral(a, f);
}
Number80 RTruncIntegral(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::TruncIntegral(a, f) : x87::TruncIntegral(a, f);
}
std::int32_t RRoundToInt32(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::RoundToInt32(a, f) : x87::RoundToInt32(a, f);
}
std::int32_t RTruncToInt32(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::TruncToInt32(a, f) : x87::TruncToInt32(a, f);
}
bool RReduceQuarterPi(const Number80& a, Number80& r, unsigned& octant, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::ReduceQuarterPi(a, r, octant, f)
                         : x87::ReduceQuarterPi(a, r, octant, f);
}
Number80 RSinKernel(const Number80& t, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::SinKernel(t, f) : x87::SinKernel(t, f);
}
Number80 RCosKernel(const Number80& t, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::CosKernel(t, f) : x87::CosKernel(t, f);
}
Number80 RArcTan(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::ArcTan(a, f) : x87::ArcTan(a, f);
}
Number80 RLnPositive(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::LnPositive(a, f) : x87::LnPositive(a, f);
}
Number80 RExp2Fraction(const Number80& a, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Exp2Fraction(a, f) : x87::Exp2Fraction(a, f);
}
Number80 RScale(const Number80& a, std::int32_t n, std::uint16_t& f)
{
    return UseSoftware80 ? soft80::Scale(a, n, f) : x87::Scale(a, n, f);
}

// Turns the unmasked exceptions into a fault, in the x87's precedence; the
// hardware unit starts clean again before the fault unwinds.
void CheckFlags(std::uint16_t flags)
{
    ErrorCode code{};
    if ((flags & InvalidFlag) != 0)
        code = InvalidOperation;
    else if ((flags & ZeroDivideFlag) != 0)
        code = DivisionByZero;
    else if ((flags & OverflowFlag) != 0)
        code = FloatOverflow;
    if (code == 0)
        return;
    if (!UseSoftware80)
        x87::Reset();
    RaiseFault(code);
}

// Runs one routed primitive and raises the fault its flags call for.
template <typename Primitive, typename... Args> auto Faulting(Primitive primitive, Args... args)
{
    std::uint16_t f = 0;
    auto result = primitive(args..., f);
    CheckFlags(f);
    return result;
}

// NaN and unsupported operands of the elementary primitives: a quiet NaN
// passes through, the others are invalid. Returns true when `a` was one.
bool PassNonNumber(const Number80& a, Number80& result)
{
    Class80 c = Classify(a);
    if (c == Class80::QuietNaN) {
        result = a;
        return true;
    }
    if (c == Class80::SignalingNaN || c == Class80::Unsupported)
        CheckFlags(InvalidFlag);
    return false;
}

Number80 PositiveZeroIfZero(const Number80& a)
{
    return IsZero(a) ? Number80{} : a;
}

// Sine (cosine_shift 0) or cosine (cosine_shift 2) of a reduced argument in
// the given octant: the kernels work on [0, pi/4], odd octants measured from
// their upper end.
Number80 OctantValue(const Number80& remainder, unsigned octant, std::uint16_t& f)
{
    Number80 t = Abs(remainder);
    if ((octant & 1) != 0)
        t = RSub(StoredQuarterPi, t, f);
    bool sine_kernel = octant == 0 || octant == 3 || octant == 4 || octant == 7;
    Number80 r;
    r = sine_kernel ? RSinKernel(t, f) : RCosKernel(t, f);
    return octant >= 4 ? -r : r;
}

Number80 Trigonometric(const Number80& a, unsigned cosine_shift)
{
    Number80 result;
    if (PassNonNumber(a, result))
        return result;
    std::uint16_t f = 0;
    Number80 remainder;
    unsigned octant = 0;
    bool complete = RReduceQuarterPi(a, remainder, octant, f);
    if (!complete)
        f |= InvalidFlag;
    CheckFlags(f);
    result = OctantValue(remainder, (octant + cosine_shift) & 7, f);
    if (cosine_shift == 0 && IsNegative(a))
        result = -result;
    CheckFlags(f);
    return PositiveZeroIfZero(result);
}

} // namespace

Class80 Classify(const Number80& n)
{
    Fields80 f = Unpack(n);
    bool integer_bit = (f.significand >> 63) != 0;
    std::uint64_t fraction = f.significand & 0x7FFFFFFFFFFFFFFFULL;
    if (f.exponent == 0)
        return f.significand == 0 ? Class80::Zero : Class80::Subnormal;
    if (!integer_bit)
        return Class80::Unsupported;
    if (f.exponent != 0x7FFF)
        return Class80::Normal;
    if (fraction == 0)
        return Class80::Infinity;
    return (fraction >> 62) != 0 ? Class80::QuietNaN : Class80::SignalingNaN;
}

Number80 Number80::FromInt(std::int32_t value)
{
    bool negative = value < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return FromUnsigned(magnitude & 0xFFFFFFFFULL, negative);
}

Number80 operator+(const Number80& a, const Number80& b)
{
    return Faulting(RAdd, a, b);
}

Number80 operator-(const Number80& a, const Number80& b)
{
    return Faulting(RSub, a, b);
}

Number80 operator*(const Number80& a, const Number80& b)
{
    return Faulting(RMul, a, b);
}

Number80 operator/(const Number80& a, const Number80& b)
{
    return Faulting(RDiv, a, b);
}

Number80 operator-(const Number80& a)
{
    if (IsZero(a))
        return Number80{};
    Number80 r = a;
    r.bytes[9] ^= SignBit >> 8;
    return r;
}

Number80 Abs(const Number80& a)
{
    Number80 r = a;
    r.bytes[9] &= 0x7F;
    return r;
}

int Compare(const Number80& a, const Number80& b)
{
    return Faulting(RCompare, a, b);
}

bool IsZero(const Number80& a)
{
    Fields80 f = Unpack(a);
    return f.exponent == 0 && f.significand == 0;
}

bool IsNumber(const Number80& a)
{
    Fields80 f = Unpack(a);
    bool integer_bit = (f.significand >> 63) != 0;
    if (f.exponent == 0)
        return !integer_bit; // zero or a denormal
    return integer_bit && f.exponent != 0x7FFF;
}

bool IsNegative(const Number80& a)
{
    return Unpack(a).negative && !IsZero(a);
}

std::int32_t RoundToInt(const Number80& a)
{
    return Faulting(RRoundToInt32, a);
}

std::int32_t TruncToInt(const Number80& a)
{
    return Faulting(RTruncToInt32, a);
}

Number80 Int(const Number80& a)
{
    return Faulting(RTruncIntegral, a);
}

Number80 Frac(const Number80& a)
{
    return a - Int(a);
}

Number80 Sqrt(const Number80& a)
{
    return Faulting(RSqrt, a);
}

Number80 Sin(const Number80& a)
{
    return Trigonometric(a, 0);
}

Number80 Cos(const Number80& a)
{
    return Trigonometric(a, 2);
}

Number80 ArcTan(const Number80& a)
{
    Number80 result;
    if (PassNonNumber(a, result))
        return result;
    std::uint16_t f = 0;
    result = RArcTan(a, f);
    CheckFlags(f);
    return result;
}

Number80 Ln(const Number80& a)
{
    Number80 result;
    if (PassNonNumber(a, result))
        return result;
    if (IsNegative(a))
        CheckFlags(InvalidFlag);
    if (IsZero(a)) // the emulation reports a zero argument as a zero divide
        CheckFlags(UseSoftware80 ? ZeroDivideFlag : InvalidFlag);
    if (Classify(a) == Class80::Infinity)
        return a;
    std::uint16_t f = 0;
    result = RLnPositive(a, f);
    CheckFlags(f);
    return result;
}

// e^|x| = 2^n e^r with n the nearest integer to t = |x| log2(e) and
// r = |x| - n ln 2 formed exactly through ln 2 split in two (n C1 is exact
// for n below 2^16); t itself only decides the range and n. Negative
// arguments take the reciprocal of e^|x|.
Number80 Exp(const Number80& a)
{
    Number80 result;
    if (PassNonNumber(a, result))
        return result;
    std::uint16_t f = 0;
    Number80 x = Abs(a);
    Number80 t = RMul(x, StoredLog2E, f);
    CheckFlags(f);
    // The emulation's exponent range ends at 2^12, the x87's at 2^15.
    if (RCompare(t, UseSoftware80 ? SoftwareExpLimit : HardwareExpLimit, f) >= 0)
        f |= UseSoftware80 ? OverflowFlag : InvalidFlag;
    CheckFlags(f);
    Number80 whole = RRoundIntegral(t, f);
    Number80 near = RSub(x, RMul(whole, Ln2High, f), f);
    Number80 r = RSub(near, RMul(whole, Ln2Low, f), f);
    Number80 fraction = RMul(r, StoredLog2E, f);
    Number80 p = RExp2Fraction(fraction, f);
    result = RScale(p, RRoundToInt32(whole, f), f);
    CheckFlags(f);
    if (IsNegative(a))
        result = One / result;
    return result;
}

Number80 MaskedAdd(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return RAdd(a, b, flags);
}

Number80 MaskedMul(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return RMul(a, b, flags);
}

Number80 MaskedDiv(const Number80& a, const Number80& b, std::uint16_t& flags)
{
    return RDiv(a, b, flags);
}

Number80 MaskedRoundIntegral(const Number80& a, std::uint16_t& flags)
{
    return RRoundIntegral(a, flags);
}

} // namespace numora::numeric
