// Test support: a correctly rounding reader of decimal text into the 80-bit
// and the Float48 format (to nearest, ties to an even significand), by
// exact integer division, so that a test can tell whether a text means a
// stored value in any reader that rounds correctly; and strtold where the
// host's long double is the 80-bit format.
#pragma once

#include "calc/numeric/float48.h"
#include "calc/numeric/number80.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace numora::exact_reader {

using numeric::Float48;
using numeric::Number80;

// A whole number in base 2^32 limbs, least significant first, no high zeros.
using Big = std::vector<std::uint32_t>;

inline void Trim(Big& a)
{
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

inline void MultiplyAdd(Big& a, std::uint32_t factor, std::uint32_t add)
{
    std::uint64_t carry = add;
    for (std::uint32_t& limb : a) {
        const std::uint64_t t = std::uint64_t{limb} * factor + carry;
        limb = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        a.push_back(static_cast<std::uint32_t>(carry));
}

inline int BitLength(const Big& a)
{
    if (a.empty())
        return 0;
    int bits = 32 * static_cast<int>(a.size() - 1);
    for (std::uint32_t top = a.back(); top != 0; top >>= 1)
        ++bits;
    return bits;
}

inline Big ShiftLeft(const Big& a, int bits)
{
    if (a.empty())
        return a;
    Big r(static_cast<std::size_t>(bits / 32), 0);
    const int shift = bits % 32;
    std::uint32_t carry = 0;
    for (std::uint32_t limb : a) {
        r.push_back(shift == 0 ? limb : (limb << shift) | carry);
        carry = shift == 0 ? 0 : limb >> (32 - shift);
    }
    if (carry != 0)
        r.push_back(carry);
    return r;
}

inline int Compare(const Big& a, const Big& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// a -= b, with a >= b.
inline void Subtract(Big& a, const Big& b)
{
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::int64_t t = std::int64_t{a[i]} - borrow - (i < b.size() ? std::int64_t{b[i]} : 0);
        borrow = t < 0 ? 1 : 0;
        a[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    Trim(a);
}

// floor(a / b) when it is below 2^66, and the remainder left in `a`.
inline std::uint64_t Divide(Big& a, const Big& b, bool& overflow)
{
    std::uint64_t q = 0;
    overflow = false;
    for (int bit = 66; bit >= 0; --bit) {
        const Big shifted = ShiftLeft(b, bit);
        if (Compare(a, shifted) >= 0) {
            Subtract(a, shifted);
            if (bit >= 64)
                overflow = true;
            else
                q |= std::uint64_t{1} << bit;
        }
    }
    return q;
}

// The text as negative, N and k with value N x 10^k; nullopt when it is not
// -?digits(.digits)?(E-?digits)?.
struct DecimalText {
    bool negative = false;
    Big digits;
    int exponent = 0;
};

inline std::optional<DecimalText> Parse(std::string_view text)
{
    DecimalText d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    bool any = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            MultiplyAdd(d.digits, 10, static_cast<std::uint32_t>(c - '0'));
            Trim(d.digits);
            d.exponent -= point ? 1 : 0;
            any = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        const bool minus = i < text.size() && text[i] == '-';
        if (minus || (i < text.size() && text[i] == '+'))
            ++i;
        int e = 0;
        bool digits = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, digits = true)
            e = std::min(e * 10 + (text[i] - '0'), 100000);
        if (!digits)
            return std::nullopt;
        d.exponent += minus ? -e : e;
    }
    if (i != text.size())
        return std::nullopt;
    return d;
}

inline Big PowerOfTen(int n)
{
    Big p = {1};
    for (; n >= 9; n -= 9)
        MultiplyAdd(p, 1000000000, 0);
    for (; n > 0; --n)
        MultiplyAdd(p, 10, 0);
    return p;
}

// The nearest m x 2^q with m < 2^precision and q >= q_min, ties to even m;
// m == 0 for zero. With `subnormals`, m is below 2^(precision-1) only at
// q_min; without, a value below 2^(precision-1) x 2^q_min becomes the
// nearer of that and 0. False when the value rounds to 2^precision x 2^q_max
// or above.
struct Binary {
    std::uint64_t m = 0;
    int q = 0;
};

inline Big Product(const Big& a, const Big& p)
{
    Big r(a.size() + p.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < p.size(); ++j) {
            const std::uint64_t t = std::uint64_t{a[i]} * p[j] + r[i + j] + carry;
            r[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        r[i + p.size()] = static_cast<std::uint32_t>(carry);
    }
    Trim(r);
    return r;
}

inline bool Nearest(const DecimalText& d, int precision, int q_min, int q_max, bool subnormals,
                    Binary& out)
{
    out = {};
    if (d.digits.empty())
        return true;
    const Big a0 = d.exponent >= 0 ? Product(d.digits, PowerOfTen(d.exponent)) : d.digits;
    const Big b0 = d.exponent >= 0 ? Big{1} : PowerOfTen(-d.exponent);
    const std::uint64_t top = std::uint64_t{1} << (precision - 1);
    int q = std::max(BitLength(a0) - BitLength(b0) - precision, q_min);
    for (;;) {
        Big a = q < 0 ? ShiftLeft(a0, -q) : a0;
        const Big b = q > 0 ? ShiftLeft(b0, q) : b0;
        bool overflow = false;
        std::uint64_t m = Divide(a, b, overflow);
        if (overflow || (precision < 64 && m >> precision != 0)) {
            ++q;
            continue;
        }
        const int half = Compare(ShiftLeft(a, 1), b);
        if (!subnormals && m < top) { // below the smallest: it or 0
            const std::uint64_t middle = top >> 1;
            out.m = m > middle || (m == middle && !a.empty()) ? top : 0;
            out.q = q;
            return true;
        }
        if (half > 0 || (half == 0 && (m & 1) != 0)) {
            ++m;
            if (m == (precision == 64 ? 0 : top << 1)) { // a carry into the next binade
                m = top;
                ++q;
            }
        }
        if (q > q_max)
            return false;
        out = {m, q};
        return true;
    }
}

// The 80-bit value the text means; nullopt for bad text or an overflow.
inline std::optional<Number80> Read80(std::string_view text)
{
    const std::optional<DecimalText> d = Parse(text);
    Binary b;
    if (!d || !Nearest(*d, 64, 1 - 16383 - 63, 0x7FFE - 16383 - 63, true, b))
        return std::nullopt;
    std::uint16_t field = 0;
    if (b.m >> 63 != 0)
        field = static_cast<std::uint16_t>(b.q + 63 + 16383);
    if (d->negative && b.m != 0)
        field |= 0x8000;
    return Number80::FromImage(b.m, field);
}

// The nearest Float48 (no subnormals); nullopt for bad text or an overflow.
inline std::optional<Float48> Read48(std::string_view text)
{
    const std::optional<DecimalText> d = Parse(text);
    Binary b;
    if (!d || !Nearest(*d, 40, 1 - 129 - 39, 255 - 129 - 39, false, b))
        return std::nullopt;
    if (b.m == 0)
        return Float48{};
    std::array<std::uint8_t, 6> image{};
    image[0] = static_cast<std::uint8_t>(b.q + 39 + 129);
    for (int i = 1; i <= 5; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b.m >> (8 * (i - 1)));
    image[5] = static_cast<std::uint8_t>((image[5] & 0x7F) | (d->negative ? 0x80 : 0));
    return Float48::FromImage(image);
}

inline std::optional<Number80> Read(std::string_view text, Number80 /*type*/)
{
    return Read80(text);
}
inline std::optional<Float48> Read(std::string_view text, Float48 /*type*/)
{
    return Read48(text);
}

// strtold's reading as an 80-bit image, where long double is that format.
inline constexpr bool HostReadsExtended = LDBL_MANT_DIG == 64;
inline std::optional<Number80> ReadWithStrtold(const std::string& text)
{
    if constexpr (!HostReadsExtended)
        return std::nullopt;
    char* end = nullptr;
    const long double x = std::strtold(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    Number80 n;
    std::memcpy(n.bytes.data(), &x, n.bytes.size());
    return n;
}

} // namespace numora::exact_reader
