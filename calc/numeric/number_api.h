// The primitive interface every number type provides, as a concept checked in
// every build. Number80 and Float48 both satisfy it; the numeric code is
// written once against CalcNumber.
#pragma once

#include "base/short_text.h"

#include <concepts>
#include <cstdint>
#include <string_view>

namespace numora::numeric {

template <typename N>
concept NumberType = std::is_trivially_copyable_v<N> &&
    requires(N a, N b, std::int32_t i, std::string_view text, N& out)
{
    {
        a + b
        } -> std::same_as<N>; // faults FloatOverflow (and InvalidOperation in 80-bit)
    {
        a - b
        } -> std::same_as<N>;
    {
        a* b
        } -> std::same_as<N>;
    {
        a / b
        } -> std::same_as<N>; // DivisionByZero for x/0; 0/0 is InvalidOperation (80-bit) or
                              // DivisionByZero (Float48)
    {
        -a
        } -> std::same_as<N>; // exact, no negative zero
    {
        Abs(a)
        } -> std::same_as<N>;
    {
        Compare(a, b)
        } -> std::same_as<int>; // -1, 0, 1
    {
        IsZero(a)
        } -> std::same_as<bool>;
    {
        IsNegative(a)
        } -> std::same_as<bool>;
    {
        IsNumber(a)
        } -> std::same_as<bool>; // false for an infinity or NaN image
    {
        N::FromInt(i)
        } -> std::same_as<N>; // exact
    {
        RoundToInt(a)
        } -> std::same_as<std::int32_t>; // InvalidOperation out of range
    {
        TruncToInt(a)
        } -> std::same_as<std::int32_t>; // InvalidOperation out of range
    {
        Int(a)
        } -> std::same_as<N>;
    {
        Frac(a)
        } -> std::same_as<N>;
    {
        Sqrt(a)
        } -> std::same_as<N>;
    {
        Sin(a)
        } -> std::same_as<N>;
    {
        Cos(a)
        } -> std::same_as<N>;
    {
        ArcTan(a)
        } -> std::same_as<N>;
    {
        Ln(a)
        } -> std::same_as<N>;
    {
        Exp(a)
        } -> std::same_as<N>;
    // Decimal text to number with the syntax of a numeric constant: returns
    // stop, 0 when the whole text is one valid number, otherwise the 1-based
    // index where the conversion stopped; `out` holds the value of the part
    // before it. Never faults.
    {
        ConvertNumber(text, out)
        } -> std::same_as<std::size_t>;
    // The fixed-width scientific text (23 characters for 80-bit, 17 for
    // Float48): sign position, d.ddd..., "E", exponent sign and digits.
    {
        ScientificText(a)
        } -> std::same_as<ShortText>;
};

} // namespace numora::numeric
