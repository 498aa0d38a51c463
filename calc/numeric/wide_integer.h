// Unsigned 128-bit integers for the integer arithmetic of the software number
// formats. `Wide` is the compiler's own type where it has one; elsewhere (32-bit
// hosts) it is Wide128, two 64-bit halves with the same operators and the same
// results, wrapping modulo 2^128. Shift counts are 0..127, as for the built-in.
#pragma once

#include <bit>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>

namespace numora::numeric {

struct Wide128 {
    std::uint64_t high = 0; // declared first: the defaulted order compares it first
    std::uint64_t low = 0;

    constexpr Wide128() = default;
    // Implicit, as for the built-in type: mixed expressions such as `w + 1` read the same.
    constexpr Wide128(std::uint64_t value) : low(value) {}
    constexpr Wide128(std::uint64_t high_half, std::uint64_t low_half)
        : high(high_half), low(low_half)
    {
    }

    template <std::integral T> constexpr explicit operator T() const
    {
        if constexpr (std::same_as<T, bool>)
            return (high | low) != 0;
        else
            return static_cast<T>(low);
    }
    // Rounded to nearest: the top 64 bits with the lost ones kept as a sticky bit.
    explicit operator double() const
    {
        if (high == 0)
            return static_cast<double>(low);
        int shift = 64 - std::countl_zero(high);
        auto top = static_cast<std::uint64_t>(*this >> shift);
        if ((*this & ((Wide128{1} << shift) - 1)) != Wide128{})
            top |= 1;
        return std::ldexp(static_cast<double>(top), shift);
    }

    friend constexpr bool operator==(const Wide128&, const Wide128&) = default;
    friend constexpr std::strong_ordering operator<=>(const Wide128&, const Wide128&) = default;

    friend constexpr Wide128 operator~(Wide128 a) { return {~a.high, ~a.low}; }
    friend constexpr Wide128 operator&(Wide128 a, Wide128 b)
    {
        return {a.high & b.high, a.low & b.low};
    }
    friend constexpr Wide128 operator|(Wide128 a, Wide128 b)
    {
        return {a.high | b.high, a.low | b.low};
    }
    friend constexpr Wide128 operator^(Wide128 a, Wide128 b)
    {
        return {a.high ^ b.high, a.low ^ b.low};
    }

    friend constexpr Wide128 operator+(Wide128 a, Wide128 b)
    {
        std::uint64_t low = a.low + b.low;
        return {a.high + b.high + (low < a.low ? 1 : 0), low};
    }
    friend constexpr Wide128 operator-(Wide128 a, Wide128 b)
    {
        return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
    }

    friend constexpr Wide128 operator<<(Wide128 a, int n)
    {
        if (n == 0)
            return a;
        if (n >= 64)
            return {a.low << (n - 64), 0};
        return {(a.high << n) | (a.low >> (64 - n)), a.low << n};
    }
    friend constexpr Wide128 operator>>(Wide128 a, int n)
    {
        if (n == 0)
            return a;
        if (n >= 64)
            return {0, a.high >> (n - 64)};
        return {a.high >> n, (a.low >> n) | (a.high << (64 - n))};
    }

    // The full product of two 64-bit halves from four 32 x 32-bit products.
    static constexpr Wide128 Product(std::uint64_t a, std::uint64_t b)
    {
        constexpr std::uint64_t Mask = 0xFFFFFFFFULL;
        std::uint64_t a0 = a & Mask;
        std::uint64_t a1 = a >> 32;
        std::uint64_t b0 = b & Mask;
        std::uint64_t b1 = b >> 32;
        std::uint64_t p00 = a0 * b0;
        std::uint64_t p01 = a0 * b1;
        std::uint64_t p10 = a1 * b0;
        std::uint64_t p11 = a1 * b1;
        std::uint64_t middle = (p00 >> 32) + (p01 & Mask) + (p10 & Mask);
        std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
        return {high, (middle << 32) | (p00 & Mask)};
    }
    friend constexpr Wide128 operator*(Wide128 a, Wide128 b)
    {
        Wide128 p = Product(a.low, b.low);
        p.high += a.high * b.low + a.low * b.high;
        return p;
    }

    // Quotient and remainder by shift and subtract from the dividend's top
    // bit; two 64-bit operands take the host's division.
    static constexpr Wide128 DivMod(Wide128 n, Wide128 d, Wide128& remainder)
    {
        if (n.high == 0 && d.high == 0) {
            remainder = n.low % d.low;
            return n.low / d.low;
        }
        Wide128 q;
        Wide128 r;
        int top = n.high != 0 ? 127 - std::countl_zero(n.high) : 63 - std::countl_zero(n.low);
        for (int i = top; i >= 0; --i) {
            r = (r << 1) | ((n >> i) & 1);
            q = q << 1;
            if (r >= d) {
                r = r - d;
                q.low |= 1;
            }
        }
        remainder = r;
        return q;
    }
    friend constexpr Wide128 operator/(Wide128 n, Wide128 d)
    {
        Wide128 r;
        return DivMod(n, d, r);
    }
    friend constexpr Wide128 operator%(Wide128 n, Wide128 d)
    {
        Wide128 r;
        DivMod(n, d, r);
        return r;
    }

    constexpr Wide128& operator+=(Wide128 b) { return *this = *this + b; }
    constexpr Wide128& operator-=(Wide128 b) { return *this = *this - b; }
    constexpr Wide128& operator*=(Wide128 b) { return *this = *this * b; }
    constexpr Wide128& operator/=(Wide128 b) { return *this = *this / b; }
    constexpr Wide128& operator&=(Wide128 b) { return *this = *this & b; }
    constexpr Wide128& operator|=(Wide128 b) { return *this = *this | b; }
    constexpr Wide128& operator<<=(int n) { return *this = *this << n; }
    constexpr Wide128& operator>>=(int n) { return *this = *this >> n; }
    constexpr Wide128& operator++() { return *this += 1; }
    constexpr Wide128& operator--() { return *this -= 1; }
};

#ifdef __SIZEOF_INT128__
using Wide = unsigned __int128;
#else
using Wide = Wide128;
#endif

} // namespace numora::numeric
