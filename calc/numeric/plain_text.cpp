// The plain text of a number: the fewest significant digits that a correctly
// rounding reader of the build's format (strtold for the 80-bit one, the
// nearest Float48 for the other) maps back to the same value, without
// grouping, positional for moderate exponents and with "E" otherwise, so
// that other programs read exactly the stored number. The digits and the
// bounds of the values that round to the number come from exact decimal
// expansions of binary values.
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

// Little-endian base 10^9 digits of a whole number.
using Limbs = std::vector<std::uint32_t>;

// A positive decimal: the digits (most significant first, the first not 0)
// and the decimal exponent of the first one.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Limbs ToLimbs(std::uint64_t value)
{
    Limbs limbs = {static_cast<std::uint32_t>(value % LimbBase)};
    for (std::uint64_t rest = value / LimbBase; rest != 0; rest /= LimbBase)
        limbs.push_back(static_cast<std::uint32_t>(rest % LimbBase));
    return limbs;
}

void MultiplyLimbs(Limbs& limbs, std::uint32_t factor)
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

// limbs + 1 or limbs - 1 (limbs > 0).
void StepLimbs(Limbs& limbs, int delta)
{
    for (std::uint32_t& limb : limbs) {
        if (delta > 0) {
            if (++limb < LimbBase)
                return;
            limb = 0;
        } else {
            if (limb-- > 0)
                return;
            limb = LimbBase - 1;
        }
    }
    if (delta > 0)
        limbs.push_back(1);
    while (limbs.size() > 1 && limbs.back() == 0)
        limbs.pop_back();
}

// limbs x 2^e exactly. For e < 0 it is limbs x 5^-e / 10^-e: the digits of
// the whole number limbs x 5^-e with the point -e places from its end.
Decimal ExactDecimal(Limbs limbs, int e)
{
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
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// <0, 0, >0 as a is below, equal to or above b.
int CompareDecimal(const Decimal& a, const Decimal& b)
{
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    const std::size_t n = std::max(a.digits.size(), b.digits.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = i < a.digits.size() ? a.digits[i] : '0';
        const char y = i < b.digits.size() ? b.digits[i] : '0';
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// The first `count` digits of `exact`, cut off (`up` false) or cut off and
// one added in the last place; a carry out of the first digit raises the
// exponent.
Decimal Truncated(const Decimal& exact, std::size_t count, bool up)
{
    Decimal r{exact.digits.substr(0, count), exact.exponent};
    if (up) {
        std::size_t i = r.digits.size();
        while (i > 0 && r.digits[i - 1] == '9')
            r.digits[--i] = '0';
        if (i == 0) {
            r.digits.insert(r.digits.begin(), '1');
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

// A positive finite value sig x 2^e and the values that a reader rounding
// to nearest, ties to an even significand, maps to it: those between the
// two midpoints to its neighbours, the midpoints themselves when sig is
// even.
struct Rounding {
    Decimal value;
    Decimal low;
    Decimal high;
    bool ends_included;
};

// `narrow_below`: the neighbour below is half as far as the one above (sig
// the smallest significand of a binade that is not the lowest one);
// `zero_below`: the neighbour below is 0 (the smallest Float48).
Rounding RoundingOf(std::uint64_t sig, int e, bool narrow_below, bool zero_below)
{
    Rounding r;
    r.value = ExactDecimal(ToLimbs(sig), e);
    Limbs high = ToLimbs(sig);
    MultiplyLimbs(high, 2);
    StepLimbs(high, 1);
    r.high = ExactDecimal(high, e - 1);
    Limbs low = ToLimbs(sig);
    if (zero_below) {
        r.low = ExactDecimal(low, e - 1);
    } else {
        MultiplyLimbs(low, narrow_below ? 4 : 2);
        StepLimbs(low, -1);
        r.low = ExactDecimal(low, narrow_below ? e - 2 : e - 1);
    }
    r.ends_included = sig % 2 == 0 && !zero_below;
    return r;
}

bool RoundsTo(const Decimal& d, const Rounding& r)
{
    const int low = CompareDecimal(d, r.low);
    const int high = CompareDecimal(d, r.high);
    return r.ends_included ? low >= 0 && high <= 0 : low > 0 && high < 0;
}

// The shortest decimal that rounds to the value; of two with that many
// digits, the nearer. Some count up to the one that tells every value of
// the format apart always has one.
Decimal Shortest(const Rounding& r)
{
    const Decimal& exact = r.value;
    for (std::size_t count = 1; count < exact.digits.size(); ++count) {
        const bool up_nearer = exact.digits[count] >= '5';
        for (bool up : {up_nearer, !up_nearer})
            if (Decimal d = Truncated(exact, count, up); RoundsTo(d, r))
                return d;
    }
    return exact;
}

// The value as sig x 2^e and its rounding interval; false for an infinity
// or NaN (foreign images only). The build uses the overload of its own type.
[[maybe_unused]] bool BinaryValue(Number80 value, Rounding& rounding)
{
    const Fields80 f = Unpack(value);
    if (f.exponent == 0x7FFF)
        return false;
    const int e = (f.exponent == 0 ? 1 : f.exponent) - 16383 - 63;
    rounding = RoundingOf(f.significand, e, f.significand == 1ULL << 63 && f.exponent > 1, false);
    return true;
}

[[maybe_unused]] bool BinaryValue(Float48 value, Rounding& rounding)
{
    std::uint64_t sig = std::uint64_t{1} << 39;
    for (int i = 5; i >= 1; --i) {
        std::uint64_t byte = value.bytes[i] & (i == 5 ? 0x7F : 0xFF);
        sig |= byte << (8 * (i - 1));
    }
    const bool smallest_significand = sig == std::uint64_t{1} << 39;
    rounding =
        RoundingOf(sig, value.bytes[0] - 129 - 39, smallest_significand && value.bytes[0] > 1,
                   smallest_significand && value.bytes[0] == 1);
    return true;
}

} // namespace

ShortText PlainText(CalcNumber value)
{
    if (IsZero(value))
        return ShortText("0");
    const bool negative = IsNegative(value);
    Rounding rounding;
    if (!BinaryValue(value, rounding))
        return ShortText(negative ? "-INF" : "INF");
    const Decimal shortest = Shortest(rounding);
    std::string text = PositionalText(shortest);
    if (text.empty())
        text = ExponentText(shortest);
    return ShortText(negative ? "-" + text : text);
}

} // namespace numora::numeric
