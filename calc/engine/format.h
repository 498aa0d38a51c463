// Result display format: a CalcNumber becomes its display text under the
// display settings, by editing the number's scientific text.
#pragma once

#include "base/short_text.h"
#include "calc/numeric/calc_number.h"

#include <cstdint>

namespace numora::engine {

// The result notation. Set by the commands; kept in the state file as its
// byte, which past LastFormat is read as DefaultFormat.
enum class NumberFormat : std::uint8_t { Fix, Sci, Eng, All };
constexpr NumberFormat DefaultFormat = NumberFormat::Fix;
constexpr NumberFormat LastFormat = NumberFormat::All;
// Decimal places: 0..MaxDigits (14 in 80-bit, 9 in Float48), DefaultDigits
// in place of a value out of range.
constexpr std::uint8_t DefaultDigits = 4;
constexpr std::uint8_t MaxDigits = CalcTraits::MaxDisplayDigits;

extern NumberFormat DisplayFormat;
extern std::uint8_t DisplayDigits;

// The display text of `value` under DisplayFormat and DisplayDigits; a value
// out of range in either setting is read as its default, never past a table.
ShortText FormatNumber(CalcNumber value);

} // namespace numora::engine
