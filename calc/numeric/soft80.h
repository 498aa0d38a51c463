// The 80-bit extended format in integer arithmetic: image helpers shared by
// both implementations, and the software emulation of every primitive.
#pragma once

#include "calc/numeric/number80.h"

#include <bit>
#include <cstdint>

namespace numora::numeric {

// Exception flags as the x87 status word holds them. The primitives below OR
// what they raise into `flags`; the caller turns them into faults.
constexpr std::uint16_t InvalidFlag = 0x01;
constexpr std::uint16_t DenormalFlag = 0x02;
constexpr std::uint16_t ZeroDivideFlag = 0x04;
constexpr std::uint16_t OverflowFlag = 0x08;
constexpr std::uint16_t UnderflowFlag = 0x10;
constexpr std::uint16_t PrecisionFlag = 0x20;

enum class Class80 : std::uint8_t {
    Zero,
    Subnormal, // exponent 0 with a non-zero significand (pseudo-denormals too)
    Normal,
    Infinity,
    QuietNaN,
    SignalingNaN,
    Unsupported, // unnormals, pseudo-infinities and pseudo-NaNs
};

struct Fields80 {
    bool negative;
    std::uint16_t exponent; // biased, 0..7FFFh
    std::uint64_t significand;
};

// Each byte shifted to its place and all ORed at once, the form compilers
// turn into one little-endian load.
constexpr Fields80 Unpack(const Number80& n)
{
    auto byte = [&n](int i) {
        return std::uint64_t{n.bytes[static_cast<std::size_t>(i)]} << (8 * i);
    };
    std::uint64_t sig =
        byte(0) | byte(1) | byte(2) | byte(3) | byte(4) | byte(5) | byte(6) | byte(7);
    auto word = static_cast<std::uint16_t>(n.bytes[8] | (n.bytes[9] << 8));
    return {(word & 0x8000) != 0, static_cast<std::uint16_t>(word & 0x7FFF), sig};
}

constexpr Number80 Pack(Fields80 f)
{
    auto word = static_cast<std::uint16_t>(f.exponent | (f.negative ? 0x8000 : 0));
    return Number80::FromImage(f.significand, word);
}

Class80 Classify(const Number80& n);

// The stored constants the primitives use (nearest extended values).
constexpr Number80 StoredQuarterPi = Number80::FromImage(0xC90FDAA22168C235ULL, 0x3FFE);
constexpr Number80 StoredLog2E = Number80::FromImage(0xB8AA3B295C17F0BCULL, 0x3FFF);

// Converts an exact 64-bit integer magnitude (the sign given apart).
constexpr Number80 FromUnsigned(std::uint64_t magnitude, bool negative)
{
    if (magnitude == 0)
        return Number80{};
    int shift = std::countl_zero(magnitude);
    return Pack({negative, static_cast<std::uint16_t>(16383 + 63 - shift), magnitude << shift});
}

namespace soft80 {

Number80 Add(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Sub(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Mul(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Div(const Number80& a, const Number80& b, std::uint16_t& flags);
// Mul and Div for operands of every class; Mul and Div take a shorter path
// when both operands and the result are normal, with the same result and flags.
Number80 GeneralMul(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 GeneralDiv(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Sqrt(const Number80& a, std::uint16_t& flags);
// -1, 0, 1; an unordered pair raises invalid and gives 0.
int Compare(const Number80& a, const Number80& b, std::uint16_t& flags);
// To an integral value: round to nearest even, or toward zero.
Number80 RoundIntegral(const Number80& a, std::uint16_t& flags);
Number80 TruncIntegral(const Number80& a, std::uint16_t& flags);
// To a 32-bit integer; out of range raises invalid (result 80000000h).
std::int32_t RoundToInt32(const Number80& a, std::uint16_t& flags);
std::int32_t TruncToInt32(const Number80& a, std::uint16_t& flags);
// Partial remainder of |a| against the stored pi/4 with the sign of a:
// `octant` gets the low three bits of the quotient; returns false when the
// step cannot complete (|a| of 2^64 or more, or not finite).
bool ReduceQuarterPi(const Number80& a, Number80& remainder, unsigned& octant,
                     std::uint16_t& flags);
// Kernels on 0 <= t <= pi/4.
Number80 SinKernel(const Number80& t, std::uint16_t& flags);
Number80 CosKernel(const Number80& t, std::uint16_t& flags);
Number80 ArcTan(const Number80& a, std::uint16_t& flags);
// Natural logarithm of a finite value > 0.
Number80 LnPositive(const Number80& a, std::uint16_t& flags);
// 2^f for |f| up to about 1/2.
Number80 Exp2Fraction(const Number80& f, std::uint16_t& flags);
// a x 2^n, rounded, with overflow and underflow.
Number80 Scale(const Number80& a, std::int32_t n, std::uint16_t& flags);

} // namespace soft80
} // namespace numora::numeric
