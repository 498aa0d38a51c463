// Decides what CalcNumber is for this build. The only file that reads the
// build selector; everything else branches on NumberTraits<CalcNumber>.
#pragma once

#include "calc/numeric/float48.h"
#include "calc/numeric/number80.h"
#include "calc/numeric/number_api.h"

#include <cstdint>

namespace numora::numeric {

// Declared without a body, so using the traits of a number type that has no specialisation stops
// the build.
template <typename N> struct NumberTraits;

template <> struct NumberTraits<Number80> {
    static constexpr bool Is80 = true;
    static constexpr int ScientificWidth = 23;
    static constexpr int SignificantDigits = 15;
    static constexpr int MaxDisplayDigits = 14;
    static constexpr int ExponentDigits = 4;
    static constexpr int FixedExponentBound = 20;
    static constexpr int FixedDigitLimit = 15;
    static constexpr int MinExponent = -4998;
    // ConvertNumber uses this as the limit on the exponent as typed, not on the value: 4999 is
    // refused at once, while 1E4998 passes the syntax and is then refused by the overflow flag.
    static constexpr int MaxExponent = 4998;
    // Ten registers and the seed at 10 bytes each, plus three settings bytes: 11 x 10 + 3. The
    // state file asserts the same sum.
    static constexpr std::size_t StateRecordSize = 113;
    // Pi, HalfPi and TwoPi share one significand; only the binary exponent moves, by one for each
    // factor of two.
    static constexpr Number80 Pi = Number80::FromImage(0xC90FDAA22168C235ULL, 0x4000);
    static constexpr Number80 HalfPi = Number80::FromImage(0xC90FDAA22168C235ULL, 0x3FFF);
    static constexpr Number80 TwoPi = Number80::FromImage(0xC90FDAA22168C235ULL, 0x4001);
    static constexpr Number80 Micro = Number80::FromImage(0x8637BD05AF6C69B6ULL, 0x3FEB);
    static constexpr Number80 TenToMinus10 = Number80::FromImage(0xDBE6FECEBDEDD5BFULL, 0x3FDD);
    static constexpr Number80 RandomStep = Number80::FromImage(0xD8661AE70C1333B9ULL, 0x3FFC);
};

template <> struct NumberTraits<Float48> {
    static constexpr bool Is80 = false;
    static constexpr int ScientificWidth = 17;
    static constexpr int SignificantDigits = 11;
    static constexpr int MaxDisplayDigits = 9;
    static constexpr int ExponentDigits = 2;
    static constexpr int FixedExponentBound = 15;
    static constexpr int FixedDigitLimit = 10;
    static constexpr int MinExponent = -63;
    // Wider than the type's own range, because digits after the point lower the scale: 0.001E40
    // leaves scale 37 and converts, while 1E40 leaves 40 and counts as overflow.
    static constexpr int MaxExponent = 63;
    // The same layout with 6-byte numbers: 11 x 6 + 3.
    static constexpr std::size_t StateRecordSize = 69;
    // The first byte is the exponent, so the three multiples of pi differ there alone.
    static constexpr Float48 Pi = Float48::FromImage({0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49});
    static constexpr Float48 HalfPi = Float48::FromImage({0x81, 0x21, 0xA2, 0xDA, 0x0F, 0x49});
    static constexpr Float48 TwoPi = Float48::FromImage({0x83, 0x21, 0xA2, 0xDA, 0x0F, 0x49});
    static constexpr Float48 Micro = Float48::FromImage({0x6D, 0xAF, 0x05, 0xBD, 0x37, 0x06});
    static constexpr Float48 TenToMinus10 =
        Float48::FromImage({0x5F, 0xBE, 0xCE, 0xFE, 0xE6, 0x5B});
    static constexpr Float48 RandomStep = Float48::FromImage({0x7E, 0x0C, 0xE7, 0x1A, 0x66, 0x58});
};

// Both types are checked in every build, including the one the selector leaves unused.
static_assert(NumberType<Number80>);
static_assert(NumberType<Float48>);

#if defined(NUMORA_NUMBER_48)
using CalcNumber = Float48;
#elif defined(NUMORA_NUMBER_80)
using CalcNumber = Number80;
#else
#error "build selector missing: define NUMORA_NUMBER_80 or NUMORA_NUMBER_48"
#endif

using CalcTraits = NumberTraits<CalcNumber>;

// Comparison operators for both types, from Compare.
template <NumberType N> bool operator==(N a, N b)
{
    // Both operands must have the same number type, since N is deduced from each; a plain 0 does
    // not compile here. C++20 derives != from this operator.
    return Compare(a, b) == 0;
}
template <NumberType N> bool operator<(N a, N b)
{
    return Compare(a, b) < 0;
}
template <NumberType N> bool operator>(N a, N b)
{
    return Compare(a, b) > 0;
}
template <NumberType N> bool operator<=(N a, N b)
{
    return Compare(a, b) <= 0;
}
template <NumberType N> bool operator>=(N a, N b)
{
    return Compare(a, b) >= 0;
}

} // namespace numora::numeric

// Both types and the calculator's number are used unqualified across calc/.
namespace numora {
using numeric::CalcNumber;
using numeric::CalcTraits;
} // namespace numora
