// Number80: the IEEE double-extended image (10 bytes, little-endian, explicit
// integer bit). Every primitive runs on the x87 or in the software emulation,
// chosen once at start-up by RouteArithmetic.
#pragma once

#include "base/short_text.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace numora::numeric {

struct Number80 {
    std::array<std::uint8_t, 10> bytes{};

    static Number80 FromInt(std::int32_t value);
    // The image with this significand and sign/biased-exponent word.
    static constexpr Number80 FromImage(std::uint64_t significand, std::uint16_t sign_exponent)
    {
        Number80 n;
        for (int i = 0; i < 8; ++i)
            n.bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
        n.bytes[8] = static_cast<std::uint8_t>(sign_exponent);
        n.bytes[9] = static_cast<std::uint8_t>(sign_exponent >> 8);
        return n;
    }
};

// Routing of the 80-bit primitives: true sends every one of them to the
// software emulation. Set once by RouteArithmetic.
extern bool UseSoftware80;

// 0 none, 1 8087, 2 80287, 3 80387 (and later).
extern std::uint8_t CoprocessorType;

// FNINIT, FNSTCW on the host's x87: true when it answers with a control word
// whose defined bits are 033Fh; false on a host without one.
bool ProbeX87();
// Routes the 80-bit primitives once at start-up. CoprocessorType becomes 3
// when a coprocessor is `present`, else 0; the x87 does the arithmetic only
// when one is present, the machine lets the program reach it (`host_x87`)
// and this host has one (it is reset then), otherwise the software emulation.
void RouteArithmetic(bool present, bool host_x87);

Number80 operator+(const Number80& a, const Number80& b);
Number80 operator-(const Number80& a, const Number80& b);
Number80 operator*(const Number80& a, const Number80& b);
Number80 operator/(const Number80& a, const Number80& b);
Number80 operator-(const Number80& a);
Number80 Abs(const Number80& a);
int Compare(const Number80& a, const Number80& b);
bool IsZero(const Number80& a);
bool IsNegative(const Number80& a);
// False for an image that holds no number of the format: an infinity, a NaN,
// an unnormal (integer bit clear above exponent 0) or a pseudo-denormal.
bool IsNumber(const Number80& a);
std::int32_t RoundToInt(const Number80& a);
std::int32_t TruncToInt(const Number80& a);
Number80 Int(const Number80& a);
Number80 Frac(const Number80& a);
Number80 Sqrt(const Number80& a);
Number80 Sin(const Number80& a);
Number80 Cos(const Number80& a);
Number80 ArcTan(const Number80& a);
Number80 Ln(const Number80& a);
Number80 Exp(const Number80& a);
std::size_t ConvertNumber(std::string_view text, Number80& out);
ShortText ScientificText(Number80 a);

// The operations with every exception masked, for the conversions: the result
// as the routed arithmetic gives it, and the raised exceptions ORed into
// `flags` (bit 0 invalid, bit 2 zero divide, bit 3 overflow, as the x87 status
// word holds them). Never fault.
Number80 MaskedAdd(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 MaskedMul(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 MaskedDiv(const Number80& a, const Number80& b, std::uint16_t& flags);
// To an integral value, round to nearest even.
Number80 MaskedRoundIntegral(const Number80& a, std::uint16_t& flags);
// v x 10^scale (or v / 10^-scale) with the power built from the exact
// 10^(|scale| mod 8) and the stored 10^8, 10^16, ..., 10^4096.
Number80 MaskedScaleByPowerOfTen(Number80 v, int scale, std::uint16_t& flags);

} // namespace numora::numeric
