// The plain text of a number: the fewest significant digits that the
// calculator's own conversion reads back as the same value, without grouping,
// positional for moderate exponents and with "E" otherwise, so that the
// calculator, awk and python all read it. The digits come from the exact
// decimal expansion of the binary value.
#include "calc/numeric/numeric.h"

#include "calc/numeric/soft80.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace numora::numeric {

namespace {

constexpr std::uint32_t LimbBase = 1000000000;
constexpr int PositionalLow = -5;  // 0.00001 is still positional
constexpr int PositionalHigh = 20; // up to 21 integer digits

// sig x 2^e as decimal digits (most significant first) and the decimal
// exponent of the first one.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// Little-endian base 10^9 limbs times `factor`.
void MultiplyLimbs(std::vector<std::uint32_t>& limbs, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
        std::uint64_t t = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(t % LimbBase);
        carry = t / LimbBase;
    }
    while (carry != 0) {
        limbs.push_back(static_cast<std::uint32_t>(carry % LimbBase));
        carry /= LimbBase;
    }
}

// For e < 0, sig x 2^e = sig x 5^-e / 10^-e: the digits of the integer
// sig x 5^-e with the point -e places from its end.
Decimal ExactDecimal(std::uint64_t sig, int e)
{
    std::vector<std::uint32_t> limbs = {static_cast<std::uint32_t>(sig % LimbBase)};
    for (std::uint64_t rest = sig / LimbBase; rest != 0; rest /= LimbBase)
        limbs.push_back(static_cast<std::uint32_t>(rest % LimbBase));
    for (int left = e < 0 ? -e : e; left > 0;) {
        int step = std::min(left, e < 0 ? 13 : 29); // 5^13 and 2^29 keep a limb product in 64 bits
        std::uint32_t factor = 1;
        for (int i = 0; i < step; ++i)
            factor *= e < 0 ? 5 : 2;
        MultiplyLimbs(limbs, factor);
        left -= step;
    }
    Decimal d;
    d.digits = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        d.digits.append(9 - part.size(), '0');
        d.digits += part;
    }
    d.exponent = static_cast<int>(d.digits.size()) - 1 + (e < 0 ? e : 0);
    return d;
}

// The first `count` digits, rounded half up; a carry out of the first digit
// raises the exponent.
Decimal Rounded(const Decimal& exact, std::size_t count)
{
    Decimal r{exact.digits.substr(0, count), exact.exponent};
    r.digits.resize(count, '0');
    if (count < exact.digits.size() && exact.digits[count] >= '5') {
        std::size_t i = count;
        while (i > 0 && r.digits[i - 1] == '9')
            r.digits[--i] = '0';
        if (i == 0) {
            r.digits.insert(r.digits.begin(), '1');
            r.digits.pop_back();
            ++r.exponent;
        } else {
            ++r.digits[i - 1];
        }
    }
    while (r.digits.size() > 1 && r.digits.back() == '0')
        r.digits.pop_back();
    return r;
}

// d.ddd...E-x: the form for every exponent.
std::string ExponentText(const Decimal& d)
{
    std::string text = d.digits.substr(0, 1);
    if (d.digits.size() > 1)
        text += "." + d.digits.substr(1);
    return text + "E" + std::to_string(d.exponent);
}

// The digits with the point among them, or empty when the exponent is out
// of the positional range.
std::string PositionalText(const Decimal& d)
{
    const std::string& g = d.digits;
    const int n = static_cast<int>(g.size());
    const int x = d.exponent;
    if (x < PositionalLow || x > PositionalHigh)
        return {};
    if (x >= n - 1)
        return g + std::string(static_cast<std::size_t>(x - n + 1), '0');
    if (x >= 0) {
        const auto whole = static_cast<std::size_t>(x) + 1;
        return g.substr(0, whole) + "." + g.substr(whole);
    }
    return "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + g;
}

bool ReadsBackAs(const std::string& text, CalcNumber magnitude)
{
    CalcNumber back;
    return !text.empty() && ConvertNumber(text, back) == 0 && back.bytes == magnitude.bytes;
}

// The positional text of the digits when it reads back, else their exponent
// text when that does (the two differ in the zeros a whole number is padded
// with, which the conversion multiplies in one by one); empty when neither.
std::string ReadBackText(const Decimal& d, CalcNumber magnitude)
{
    if (std::string text = PositionalText(d); ReadsBackAs(text, magnitude))
        return text;
    if (std::string text = ExponentText(d); ReadsBackAs(text, magnitude))
        return text;
    return {};
}

// `count` digits: the rounded ones with trailing zeros.
Decimal Padded(const Decimal& exact, std::size_t count)
{
    Decimal d = Rounded(exact, count);
    d.digits.resize(count, '0');
    return d;
}

// Adds `delta` to the last digit (with carries); false when the digits
// would lose or gain a place.
bool Nudge(Decimal& d, int delta)
{
    int carry = delta;
    for (std::size_t i = d.digits.size(); i-- > 0 && carry != 0;) {
        int digit = d.digits[i] - '0' + carry;
        carry = digit < 0 ? -1 : digit / 10;
        d.digits[i] = static_cast<char>('0' + (digit + 10) % 10);
    }
    return carry == 0 && d.digits[0] != '0';
}

// The shortest rounding of the exact digits that reads back. The
// calculator's conversion rounds on its way, so from `close` digits on,
// where the decimal steps come near the binary ones, the neighbours of each
// rounding are tried as well; failing all, the longest rounding.
std::string ShortestText(const Decimal& exact, CalcNumber magnitude, std::size_t close,
                         std::size_t longest)
{
    for (std::size_t count = 1; count <= longest; ++count) {
        // Trailing zeros stay: the conversion scales by the count of digits.
        const Decimal rounded = Padded(exact, count);
        if (std::string text = ReadBackText(rounded, magnitude); !text.empty())
            return text;
        if (count < close)
            continue;
        for (int delta : {1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7, -7, 8, -8, 9, -9}) {
            Decimal near = rounded;
            if (!Nudge(near, delta))
                continue;
            if (std::string text = ReadBackText(near, magnitude); !text.empty())
                return text;
        }
    }
    const Decimal last = Rounded(exact, longest);
    std::string text = PositionalText(last);
    return text.empty() ? ExponentText(last) : text;
}

// The value as sig x 2^e; false for an infinity or NaN (foreign images only).
// The build uses the overload of its own type.
[[maybe_unused]] bool BinaryValue(Number80 value, std::uint64_t& sig, int& e)
{
    Fields80 f = Unpack(value);
    sig = f.significand;
    e = (f.exponent == 0 ? 1 : f.exponent) - 16383 - 63;
    return f.exponent != 0x7FFF;
}

[[maybe_unused]] bool BinaryValue(Float48 value, std::uint64_t& sig, int& e)
{
    sig = std::uint64_t{1} << 39;
    for (int i = 5; i >= 1; --i) {
        std::uint64_t byte = value.bytes[i] & (i == 5 ? 0x7F : 0xFF);
        sig |= byte << (8 * (i - 1));
    }
    e = value.bytes[0] - 129 - 39;
    return true;
}

} // namespace

ShortText PlainText(CalcNumber value)
{
    if (IsZero(value))
        return ShortText("0");
    const bool negative = IsNegative(value);
    std::uint64_t sig = 0;
    int e = 0;
    if (!BinaryValue(value, sig, e))
        return ShortText(negative ? "-INF" : "INF");
    constexpr std::size_t Close = CalcTraits::Is80 ? 18 : 11;
    constexpr std::size_t Longest = CalcTraits::Is80 ? 27 : 16;
    std::string text = ShortestText(ExactDecimal(sig, e), Abs(value), Close, Longest);
    return ShortText(negative ? "-" + text : text);
}

} // namespace numora::numeric
