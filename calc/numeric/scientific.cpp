// The fixed-width scientific text of a number: sign position, d.ddd...,
// "E", exponent sign and a fixed count of exponent digits. The 80-bit type
// takes its digits from an 18-digit integer scaled in its own arithmetic; the
// Float48 takes the leading digits of its exact decimal expansion.
#include "calc/numeric/calc_number.h"

#include "calc/numeric/scientific_internal.h"
#include "calc/numeric/soft80.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace numora::numeric {

namespace {

// The bounds of the 18-digit integers: 10^17 <= value < 10^18.
constexpr std::uint64_t TenPow17 = 100000000000000000ULL;
constexpr std::uint64_t TenPow18 = 10 * TenPow17;

// "00" .. "99".
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Decimal digits of `value`, most significant first, into `out`; returns
// their count (at least one). Two digits a step, from the end of `out`.
std::size_t UnsignedDigits(std::uint64_t value, std::array<char, 20>& out)
{
    std::size_t at = out.size();
    while (value >= 100) {
        std::size_t pair = 2 * static_cast<std::size_t>(value % 100);
        value /= 100;
        at -= 2;
        out[at] = DigitPairs[pair];
        out[at + 1] = DigitPairs[pair + 1];
    }
    if (value >= 10) {
        std::size_t pair = 2 * static_cast<std::size_t>(value);
        at -= 2;
        out[at] = DigitPairs[pair];
        out[at + 1] = DigitPairs[pair + 1];
    } else {
        out[--at] = static_cast<char>('0' + value);
    }
    std::size_t count = out.size() - at;
    std::copy_n(out.data() + at, count, out.data());
    return count;
}

// Joins sign, the significant digits rounded half up at the digit after
// them, and the exponent. `given` may be short: it is padded with zeros.
template <typename N> ShortText BuildText(bool negative, std::string_view given, int exponent)
{
    constexpr std::size_t Significant = NumberTraits<N>::SignificantDigits;
    std::array<char, Significant + 1> digits{};
    digits.fill('0');
    std::copy_n(given.data(), std::min(given.size(), digits.size()), digits.data());
    if (digits[Significant] >= '5') {
        auto i = static_cast<int>(Significant) - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else { // carried out of the leading digit
            digits[0] = '1';
            ++exponent;
        }
    }
    ShortText text;
    text.Append(negative ? '-' : ' ');
    text.Append(digits[0]);
    text.Append('.');
    text.Append(std::string_view(digits.data() + 1, Significant - 1));
    text.Append('E');
    text.Append(exponent < 0 ? '-' : '+');
    std::array<char, 20> magnitude{};
    std::size_t count = UnsignedDigits(exponent < 0 ? 0U - static_cast<unsigned>(exponent)
                                                    : static_cast<unsigned>(exponent),
                                       magnitude);
    for (std::size_t i = count; i < NumberTraits<N>::ExponentDigits; ++i)
        text.Append('0');
    text.Append(std::string_view(magnitude.data(), count));
    return text;
}

template <typename N> ShortText ZeroText()
{
    return BuildText<N>(false, {}, 0);
}

// Infinities and NaNs come only from foreign images (a damaged state file):
// a marker in the sign position and the field filled, never a crash.
ShortText NonNumberText(bool negative, Class80 c)
{
    std::string text(1, negative ? '-' : ' ');
    text += c == Class80::Infinity ? "INF" : "NAN";
    text.resize(NumberTraits<Number80>::ScientificWidth, ' ');
    return ShortText(text);
}

} // namespace

// Estimated floor(log10 |a|) from the binary exponent; may be one too high.
int DecimalExponentEstimate(Fields80 f)
{
    int binary = f.exponent == 0 ? 1 - 16383 : f.exponent - 16383;
    double mantissa = std::ldexp(static_cast<double>(f.significand), -63);
    return static_cast<int>(std::floor((binary + std::log2(mantissa)) * 0.30102999566398120));
}

// The same estimate without the library calls: log2 of the mantissa from a
// short series, within 1E-7 of the library's, decides the floor unless the
// product lies within 1E-6 of an integer, where the library's own steps are
// taken. Normal numbers only.
int QuickExponentEstimate(Fields80 f)
{
    if ((f.significand >> 63) == 0 || f.exponent == 0)
        return DecimalExponentEstimate(f);
    double m = static_cast<double>(f.significand) * 0x1p-63; // as ldexp: exact scaling
    int binary = f.exponent - 16383;
    if (m > 1.4142135623730951) { // ln m = ln(m / 2) + ln 2 keeps the series short
        m *= 0.5;
        ++binary;
    }
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716: the terms past
    // s^9 add less than 1E-8.
    const double s = (m - 1) / (m + 1);
    const double s2 = s * s;
    const double ln = 2 * s * (1 + s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 / 9))));
    const double t = (binary + ln * 1.4426950408889634) * 0.30102999566398120;
    int below = static_cast<int>(t); // |t| < 5000: the floor without a library call
    if (static_cast<double>(below) > t)
        --below;
    const double above = t - below;
    if (above < 1E-6 || above > 1 - 1E-6)
        return DecimalExponentEstimate(f);
    return below;
}

namespace {

std::uint64_t IntegralToUnsigned(Number80 integral)
{
    Fields80 f = Unpack(integral);
    int e = f.exponent - 16383;
    if (f.significand == 0 || e < 0)
        return 0;
    if (e > 63)
        return UINT64_MAX;
    return f.significand >> (63 - e);
}

// The pair of digits at DigitPairs[2 x pair] to `to`.
void WritePair(char* to, std::uint32_t pair)
{
    std::copy_n(DigitPairs.data() + 2 * static_cast<std::size_t>(pair), 2, to);
}

} // namespace

// The 8 digits of `value` < 10^8, leading zeros included, two at a time from
// the front: value / 10^6 as a fixed-point number with 48 fraction bits
// (the factor is 2^48 / 10^6 rounded up, exact enough for every such value),
// each pair the whole part, then 100 times what is left.
void WriteEightDigits(char* to, std::uint32_t value)
{
    constexpr std::uint64_t Fraction = (std::uint64_t{1} << 48) - 1;
    std::uint64_t t = std::uint64_t{value} * 281474977ULL;
    for (int i = 0; i < 4; ++i, to += 2, t = (t & Fraction) * 100)
        WritePair(to, static_cast<std::uint32_t>(t >> 48));
}

namespace {

// BuildText for the 80-bit type from the 18-digit integer: the same digits,
// rounded half up at the 16th as an integer, written in place.
void Text80(bool negative, std::uint64_t value, int exponent, ShortText& text)
{
    constexpr std::uint64_t Lead = 100000000000000ULL; // 10^14: 15 digits
    static_assert(NumberTraits<Number80>::SignificantDigits == 15 &&
                  NumberTraits<Number80>::ExponentDigits == 4);
    std::uint64_t digits = value / 1000;
    if (value % 1000 >= 500 && ++digits == 10 * Lead) { // carried out of the leading digit
        digits = Lead;
        ++exponent;
    }
    const unsigned magnitude =
        exponent < 0 ? 0U - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    if (magnitude > 9999) {
        text = BuildText<Number80>(negative, std::to_string(digits), exponent);
        return;
    }
    text.length = NumberTraits<Number80>::ScientificWidth;
    char* at = text.chars.data() + 1;
    at[0] = negative ? '-' : ' ';
    const auto lead = static_cast<std::uint32_t>(digits / Lead);
    const std::uint64_t rest = digits - lead * Lead;                        // 14 digits: 6 and 8
    WriteEightDigits(at + 1, static_cast<std::uint32_t>(rest / 100000000)); // "00" + 6
    WriteEightDigits(at + 9, static_cast<std::uint32_t>(rest % 100000000));
    at[1] = static_cast<char>('0' + lead);
    at[2] = '.';
    at[17] = 'E';
    at[18] = exponent < 0 ? '-' : '+';
    WritePair(at + 19, magnitude / 100);
    WritePair(at + 21, magnitude % 100);
}

// The text written into `text`, so that the common path builds it in place.
// `Direct`: the exponent from QuickExponentEstimate and the digits written
// by Text80; otherwise the general forms, DecimalExponentEstimate and
// BuildText.
template <bool Direct> void WriteScientific(Number80 a, ShortText& text)
{
    Fields80 fields = Unpack(a);
    Class80 c = Classify(a);
    if (c == Class80::Zero) {
        text = ZeroText<Number80>();
        return;
    }
    if (c != Class80::Normal && c != Class80::Subnormal) {
        text = NonNumberText(fields.negative, c);
        return;
    }
    Number80 x = Abs(a);
    int exponent = Direct ? QuickExponentEstimate(fields) : DecimalExponentEstimate(fields);
    std::uint64_t value = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint16_t flags = 0;
        Number80 y = MaskedScaleByPowerOfTen(x, 17 - exponent, flags);
        y = MaskedRoundIntegral(y, flags);
        value = IntegralToUnsigned(y);
        if (value >= 10 * TenPow18) { // the estimate was low by more than one
            ++exponent;
            continue;
        }
        if (value >= TenPow18) { // 19 digits
            y = MaskedDiv(y, Number80::FromInt(10), flags);
            y = MaskedRoundIntegral(y, flags);
            value = IntegralToUnsigned(y);
            ++exponent;
        }
        if (value >= TenPow17)
            break;
        --exponent;
    }
    if (Direct && value >= TenPow17 && value < TenPow18) {
        Text80(fields.negative, value, exponent, text);
        return;
    }
    std::array<char, 20> digits{};
    std::size_t count = UnsignedDigits(value, digits);
    text = BuildText<Number80>(fields.negative, std::string_view(digits.data(), count), exponent);
}

} // namespace

ShortText ScientificText(Number80 a)
{
    ShortText text;
    WriteScientific<true>(a, text);
    return text;
}

ShortText GeneralScientificText(Number80 a)
{
    ShortText text;
    WriteScientific<false>(a, text);
    return text;
}

// 5^0 .. 5^13.
constexpr std::array<std::uint32_t, 14> Power5 = [] {
    std::array<std::uint32_t, 14> powers{};
    std::uint32_t p = 1;
    for (std::uint32_t& power : powers) {
        power = p;
        p *= 5;
    }
    return powers;
}();

// The exact decimal digits of sig x 2^e: for e < 0 the integer sig x 5^-e,
// whose decimal point lies -e places from its end.
ShortText ScientificText(Float48 a)
{
    if (IsZero(a))
        return ZeroText<Float48>();
    int biased = a.bytes[0];
    std::uint64_t sig = 1ULL << 39;
    for (int i = 5; i >= 1; --i)
        sig |= static_cast<std::uint64_t>(a.bytes[i] & (i == 5 ? 0x7F : 0xFF)) << (8 * (i - 1));
    int e = biased - 129 - 39;
    // Little-endian base 10^9 limbs of the integer.
    std::array<std::uint32_t, 24> limbs{};
    std::size_t used = 0;
    auto multiply = [&](std::uint32_t factor, std::uint32_t add) {
        std::uint64_t carry = add;
        for (std::size_t i = 0; i < used; ++i) {
            std::uint64_t t = std::uint64_t{limbs[i]} * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(t % 1000000000);
            carry = t / 1000000000;
        }
        while (carry != 0) {
            limbs[used++] = static_cast<std::uint32_t>(carry % 1000000000);
            carry /= 1000000000;
        }
    };
    // sig has at most 13 digits: two limbs.
    limbs[0] = static_cast<std::uint32_t>(sig % 1000000000);
    limbs[1] = static_cast<std::uint32_t>(sig / 1000000000);
    used = limbs[1] != 0 ? 2 : 1;
    // By 5^13 or 2^30 at a time: a limb times either, plus the carry, fits
    // in 64 bits.
    for (int left = e < 0 ? -e : e; left > 0;) {
        const int step = std::min(left, e < 0 ? 13 : 30);
        multiply(e < 0 ? Power5[static_cast<std::size_t>(step)] : 1U << step, 0);
        left -= step;
    }
    // Only the leading digits are kept (BuildText pads them with zeros), and
    // the count of them all.
    constexpr std::size_t Kept = NumberTraits<Float48>::SignificantDigits + 1;
    std::array<char, 20> top{};
    const std::size_t top_count = UnsignedDigits(limbs[used - 1], top);
    std::array<char, 40> leading{};
    std::copy_n(top.data(), top_count, leading.data());
    std::size_t length = top_count;
    for (std::size_t i = used - 1; i-- > 0 && length < Kept; length += 9) {
        leading[length] = static_cast<char>('0' + limbs[i] / 100000000);
        WriteEightDigits(leading.data() + length + 1, limbs[i] % 100000000);
    }
    const std::size_t count = top_count + 9 * (used - 1);
    int exponent = static_cast<int>(count) - 1 + (e < 0 ? e : 0);
    const std::string_view digits(leading.data(), std::min(length, Kept));
    return BuildText<Float48>(IsNegative(a), digits, exponent);
}

} // namespace numora::numeric
