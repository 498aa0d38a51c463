// Float48: the 6-byte software real (byte 0 the exponent biased by 129, 0 for
// zero; 39 fraction bits; sign in bit 7 of byte 5), rounded half away from
// zero on its 40-bit significand.
#pragma once

#include "base/short_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace numora::numeric {

struct Float48 {
    std::array<std::uint8_t, 6> bytes{};

    static Float48 FromInt(std::int32_t value);
    static constexpr Float48 FromImage(std::array<std::uint8_t, 6> image)
    {
        Float48 n;
        n.bytes = image;
        return n;
    }
};

// The image as a 48-bit word, byte 0 lowest, and back.
inline std::uint64_t ImageWord(const Float48& a)
{
    std::uint64_t w = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t low = 0;
        std::uint16_t high = 0;
        std::memcpy(&low, a.bytes.data(), sizeof low);
        std::memcpy(&high, a.bytes.data() + sizeof low, sizeof high);
        w = low | std::uint64_t{high} << 32;
    } else {
        for (std::size_t i = a.bytes.size(); i-- > 0;)
            w = (w << 8) | a.bytes[i];
    }
    return w;
}

inline Float48 FromWord(std::uint64_t w)
{
    Float48 n;
    if constexpr (std::endian::native == std::endian::little) {
        auto low = static_cast<std::uint32_t>(w);
        auto high = static_cast<std::uint16_t>(w >> 32);
        std::memcpy(n.bytes.data(), &low, sizeof low);
        std::memcpy(n.bytes.data() + sizeof low, &high, sizeof high);
    } else {
        for (std::size_t i = 0; i < n.bytes.size(); ++i)
            n.bytes[i] = static_cast<std::uint8_t>(w >> (8 * i));
    }
    return n;
}

// The four operations on image words (faults FloatOverflow, and DivisionByZero for a zero
// divisor). The operators forward to them inline, so that callers hand over
// plain words rather than 6-byte records.
std::uint64_t AddWords(std::uint64_t a, std::uint64_t b);
std::uint64_t SubWords(std::uint64_t a, std::uint64_t b);
std::uint64_t MulWords(std::uint64_t a, std::uint64_t b);
std::uint64_t DivWords(std::uint64_t a, std::uint64_t b);

inline Float48 operator+(Float48 a, Float48 b)
{
    return FromWord(AddWords(ImageWord(a), ImageWord(b)));
}
inline Float48 operator-(Float48 a, Float48 b)
{
    return FromWord(SubWords(ImageWord(a), ImageWord(b)));
}
inline Float48 operator*(Float48 a, Float48 b)
{
    return FromWord(MulWords(ImageWord(a), ImageWord(b)));
}
inline Float48 operator/(Float48 a, Float48 b)
{
    return FromWord(DivWords(ImageWord(a), ImageWord(b)));
}
Float48 operator-(Float48 a);
Float48 Abs(Float48 a);
int Compare(Float48 a, Float48 b);
bool IsZero(Float48 a);
bool IsNegative(Float48 a);
// Every image is a number: an exponent byte of 0 is zero whatever the other
// bytes hold, and the format has no infinities or NaNs.
constexpr bool IsNumber(Float48 /*a*/)
{
    return true;
}
std::int32_t RoundToInt(Float48 a);
std::int32_t TruncToInt(Float48 a);
Float48 Int(Float48 a);
Float48 Frac(Float48 a);
Float48 Sqrt(Float48 a);
Float48 Sin(Float48 a);
Float48 Cos(Float48 a); // Sin(stored pi/2 - x)
Float48 ArcTan(Float48 a);
Float48 Ln(Float48 a);
Float48 Exp(Float48 a);
std::size_t ConvertNumber(std::string_view text, Float48& out);
ShortText ScientificText(Float48 a);

// Add, multiply and divide for the conversions: instead of faulting they set
// `overflow` on a result too large (and return zero). b is never zero.
Float48 CheckedAdd(Float48 a, Float48 b, bool& overflow);
Float48 CheckedMul(Float48 a, Float48 b, bool& overflow);
Float48 CheckedDiv(Float48 a, Float48 b, bool& overflow);
// The Float48 nearest to 10^n, 0 <= n <= 38.
Float48 PowerOfTen48(int n);

} // namespace numora::numeric
