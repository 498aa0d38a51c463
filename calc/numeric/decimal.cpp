// Decimal text to number: the syntax of a numeric constant, then the value
// built step by step in the number type's own arithmetic (digit by digit,
// then one scaling by a power of ten), so it rounds as the type rounds.
#include "calc/numeric/calc_number.h"
#include "calc/numeric/soft80.h"

#include <array>
#include <bit>

namespace numora::numeric {

namespace {

enum class SyntaxStatus : std::uint8_t { Valid, NoMantissa, MissingExponent, ExponentRange };

struct NumberSyntax {
    SyntaxStatus status = SyntaxStatus::Valid;
    bool negative = false;
    std::string_view mantissa; // digits with at most one "."
    int exponent = 0;
    std::size_t end = 0; // 0-based index just after the number's text
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

NumberSyntax ParseNumber(std::string_view text, int exponent_limit)
{
    NumberSyntax s;
    std::size_t i = 0;
    std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        s.negative = text[i] == '-';
        ++i;
    }
    while (i < n && text[i] == ' ') // a blank after the sign is skipped too
        ++i;
    std::size_t start = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
    }
    s.mantissa = text.substr(start, i - start);
    s.end = i;
    if (s.mantissa.empty()) {
        s.status = SyntaxStatus::NoMantissa;
        return s;
    }
    if (i == n || (text[i] != 'E' && text[i] != 'e'))
        return s;
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        exponent_negative = text[i] == '-';
        ++i;
    }
    if (i == n) { // the text ends right after "E" or its sign
        s.status = SyntaxStatus::MissingExponent;
        s.end = n;
        return s;
    }
    int magnitude = 0;
    while (i < n && IsDigit(text[i])) {
        if (magnitude <= exponent_limit) // enough to know it is out of range
            magnitude = magnitude * 10 + (text[i] - '0');
        ++i;
    }
    s.end = i;
    s.exponent = exponent_negative ? -magnitude : magnitude;
    if (magnitude > exponent_limit)
        s.status = SyntaxStatus::ExponentRange;
    return s;
}

// The value of the mantissa digits and the decimal scale they leave.
template <typename Step> int AccumulateDigits(std::string_view mantissa, Step step)
{
    int scale = 0;
    bool after_point = false;
    for (char c : mantissa) {
        if (c == '.') {
            after_point = true;
            continue;
        }
        step(c - '0');
        if (after_point)
            --scale;
    }
    return scale;
}

constexpr Number80 Ten80 = FromUnsigned(10, false);

// Extended value of the mantissa scaled by 10^(scale + exponent); false when
// an overflow or an invalid operation occurred on the way.
// While the digits so far fit in 64 bits every step v x 10 + digit is exact
// and raises nothing, so they are gathered as an integer and the extended
// steps start with the digit that would leave that range. A mantissa of up
// to 19 characters has at most 19 digits, all of them in that range.
bool Value80(std::string_view mantissa, int exponent, Number80& out)
{
    constexpr std::uint64_t ExactLimit = (~std::uint64_t{0} - 9) / 10;
    constexpr std::size_t ExactCharacters = 19;
    std::uint16_t flags = 0;
    Number80 v;
    std::uint64_t whole = 0;
    int scale = 0;
    if (mantissa.size() <= ExactCharacters) {
        bool after_point = false;
        for (char c : mantissa) {
            if (c == '.') {
                after_point = true;
                continue;
            }
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            scale -= after_point ? 1 : 0;
        }
        v = FromUnsigned(whole, false);
    } else {
        bool exact = true;
        scale = AccumulateDigits(mantissa, [&](int digit) {
            if (exact && whole <= ExactLimit) {
                whole = whole * 10 + static_cast<std::uint64_t>(digit);
                return;
            }
            if (exact)
                v = FromUnsigned(whole, false);
            exact = false;
            v = MaskedMul(v, Ten80, flags);
            v = MaskedAdd(v, FromUnsigned(static_cast<std::uint64_t>(digit), false), flags);
        });
        if (exact)
            v = FromUnsigned(whole, false);
    }
    v = MaskedScaleByPowerOfTen(v, scale + exponent, flags);
    out = v;
    return (flags & (InvalidFlag | OverflowFlag)) == 0;
}

// The Float48 of an integer below 2^40, exact: its 40-bit significand with
// the leading bit implied.
Float48 ExactInteger48(std::uint64_t whole)
{
    if (whole == 0)
        return Float48{};
    const int length = 64 - std::countl_zero(whole);
    const std::uint64_t significand = whole << (40 - length);
    return FromWord(static_cast<std::uint64_t>(128 + length) |
                    (significand & ((std::uint64_t{1} << 39) - 1)) << 8);
}

// As Value80, the digits are gathered as an integer while v x 10 + digit
// stays below 2^40, where every Float48 step is exact.
bool Value48(std::string_view mantissa, int exponent, Float48& out)
{
    constexpr std::uint64_t ExactLimit = ((std::uint64_t{1} << 40) - 10) / 10;
    bool overflow = false;
    const Float48 ten = Float48::FromInt(10);
    Float48 v;
    std::uint64_t whole = 0;
    bool exact = true;
    int scale = AccumulateDigits(mantissa, [&](int digit) {
        if (exact && whole <= ExactLimit) {
            whole = whole * 10 + static_cast<std::uint64_t>(digit);
            return;
        }
        if (exact)
            v = ExactInteger48(whole);
        exact = false;
        v = CheckedMul(v, ten, overflow);
        v = CheckedAdd(v, Float48::FromInt(digit), overflow);
    });
    if (exact)
        v = ExactInteger48(whole);
    scale += exponent;
    while (scale < -36) {
        v = CheckedDiv(v, PowerOfTen48(36), overflow);
        scale += 36;
    }
    if (scale > 38)
        overflow = overflow || !IsZero(v); // 10^scale alone is out of range
    else if (scale > 0)
        v = CheckedMul(v, PowerOfTen48(scale), overflow);
    else if (scale < 0)
        v = CheckedDiv(v, PowerOfTen48(-scale), overflow);
    out = v;
    return !overflow;
}

template <typename N, typename Valuer>
std::size_t Convert(std::string_view text, N& out, int exponent_limit, Valuer value_of)
{
    out = N{};
    NumberSyntax s = ParseNumber(text, exponent_limit);
    std::size_t stop_after = s.end + 1; // 1-based index just after the text used
    switch (s.status) {
    case SyntaxStatus::NoMantissa:
    case SyntaxStatus::ExponentRange:
        return stop_after;
    case SyntaxStatus::MissingExponent:
        if (value_of(s.mantissa, 0, out) && s.negative)
            out = -out;
        return text.size() + 1;
    case SyntaxStatus::Valid:
        break;
    }
    N v;
    if (!value_of(s.mantissa, s.exponent, v))
        return stop_after;
    out = s.negative ? -v : v;
    return s.end == text.size() ? 0 : stop_after;
}

// 10^0 .. 10^27: 5^27 < 2^64, so each is exact, and so is every product of
// 10^(k mod 8) and the stored powers that gives one of them.
constexpr std::array<Number80, 28> ExactPowers = [] {
    std::array<Number80, 28> powers{};
    std::uint64_t five = 1;
    for (std::size_t k = 0; k < powers.size(); ++k, five *= 5) {
        Fields80 f = Unpack(FromUnsigned(five, false));
        f.exponent = static_cast<std::uint16_t>(f.exponent + k);
        powers[k] = Pack(f);
    }
    return powers;
}();

// The stored powers 10^(8 x 2^k), k = 0..9.
constexpr std::array<Number80, 10> StoredPowers = {
    Number80::FromImage(0xBEBC200000000000ULL, 0x4019), // 10^8
    Number80::FromImage(0x8E1BC9BF04000000ULL, 0x4034), // 10^16
    Number80::FromImage(0x9DC5ADA82B70B59EULL, 0x4069), // 10^32
    Number80::FromImage(0xC2781F49FFCFA6D5ULL, 0x40D3), // 10^64
    Number80::FromImage(0x93BA47C980E98CE0ULL, 0x41A8), // 10^128
    Number80::FromImage(0xAA7EEBFB9DF9DE8EULL, 0x4351), // 10^256
    Number80::FromImage(0xE319A0AEA60E91C7ULL, 0x46A3), // 10^512
    Number80::FromImage(0xC976758681750C17ULL, 0x4D48), // 10^1024
    Number80::FromImage(0x9E8B3B5DC53D5DE5ULL, 0x5A92), // 10^2048
    Number80::FromImage(0xC46052028A20979BULL, 0x7525), // 10^4096
};

static_assert(ExactPowers[8].bytes == StoredPowers[0].bytes &&
              ExactPowers[16].bytes == StoredPowers[1].bytes);

// The characters of a number QuickConvert takes: up to 19 of them keep the
// digits an exact 64-bit integer, and up to 12 keep them below 2^40, where
// Float48's steps are exact.
constexpr std::size_t ShortMantissa80 = 19;
constexpr std::size_t ShortMantissa48 = 12;

// ConvertNumber's short path: blanks, a sign, blanks, then at most `Short`
// digits and points and no exponent, read in one pass; `value(whole, scale,
// negative)` gives the number of the digits, `whole` x 10^scale with its
// sign, as Convert's steps do.
// False for any other text, which takes the general path.
template <std::size_t Short, typename N, typename Value>
bool QuickConvert(std::string_view text, N& out, std::size_t& stop, Value value)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    const bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
        while (i < n && text[i] == ' ')
            ++i;
    }
    const std::size_t start = i;
    std::uint64_t whole = 0;
    while (i < n && IsDigit(text[i]))
        whole = whole * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    int scale = 0;
    if (i < n && text[i] == '.') {
        const std::size_t point = ++i;
        while (i < n && IsDigit(text[i]))
            whole = whole * 10 + static_cast<std::uint64_t>(text[i++] - '0');
        scale = -static_cast<int>(i - point);
    }
    if (i == start) { // no mantissa: stops after the blanks and sign
        out = N{};
        stop = i + 1;
        return true;
    }
    if (i - start > Short || (i < n && (text[i] == 'E' || text[i] == 'e')))
        return false;
    out = value(whole, scale, negative);
    stop = i == n ? 0 : i + 1;
    return true;
}

} // namespace

Number80 MaskedScaleByPowerOfTen(Number80 v, int scale, std::uint16_t& flags)
{
    bool up = scale > 0;
    int rest = up ? scale : -scale;
    while (rest > 4096) {
        v = up ? MaskedMul(v, StoredPowers[9], flags) : MaskedDiv(v, StoredPowers[9], flags);
        rest -= 4096;
    }
    if (rest == 0)
        return v;
    // The power is 10^(rest mod 8) times the stored powers of rest's bits
    // from 10^8 up; while those products are exact they are a table entry.
    Number80 power;
    if (static_cast<std::size_t>(rest) < ExactPowers.size()) {
        power = ExactPowers[static_cast<std::size_t>(rest)];
    } else {
        bool low_exact = static_cast<std::size_t>(rest % 32) < ExactPowers.size();
        power = ExactPowers[static_cast<std::size_t>(low_exact ? rest % 32 : rest % 8)];
        int bits = low_exact ? rest / 32 : rest / 8;
        for (std::size_t k = low_exact ? 2 : 0; bits != 0; ++k, bits >>= 1)
            if ((bits & 1) != 0)
                power = MaskedMul(power, StoredPowers[k], flags);
    }
    return up ? MaskedMul(v, power, flags) : MaskedDiv(v, power, flags);
}

std::size_t ConvertNumber(std::string_view text, Number80& out)
{
    std::size_t stop = 0;
    auto value = [](std::uint64_t whole, int scale, bool negative) {
        // The scaling MaskedScaleByPowerOfTen does, an exact integer over an
        // exact power: it can neither overflow nor be invalid.
        Number80 v = FromUnsigned(whole, false);
        std::uint16_t flags = 0;
        if (scale != 0)
            v = MaskedDiv(v, ExactPowers[static_cast<std::size_t>(-scale)], flags);
        if (negative && whole != 0)
            v.bytes[9] ^= 0x80; // as -v: the quotient of a non-zero integer is not zero
        return v;
    };
    if (QuickConvert<ShortMantissa80>(text, out, stop, value))
        return stop;
    return Convert(text, out, NumberTraits<Number80>::MaxExponent, Value80);
}

std::size_t ConvertNumber(std::string_view text, Float48& out)
{
    std::size_t stop = 0;
    auto value = [](std::uint64_t whole, int scale, bool negative) {
        // Value48's steps: the digits exact, then one division by a power
        // of ten no larger than 10^11, which cannot overflow.
        Float48 v = ExactInteger48(whole);
        bool overflow = false;
        if (scale != 0)
            v = CheckedDiv(v, PowerOfTen48(-scale), overflow);
        return negative ? -v : v;
    };
    if (QuickConvert<ShortMantissa48>(text, out, stop, value))
        return stop;
    return Convert(text, out, NumberTraits<Float48>::MaxExponent, Value48);
}

} // namespace numora::numeric
