// Result display format: a CalcNumber becomes its display text under the
// display settings, by editing the number's scientific text.
#pragma once

#include "base/short_text.h"
#include "calc/numeric/calc_number.h"

#include <cstdint>

namespace numora::engine {

// 0 fix, 1 sci, 2 eng, 3 all. Set by the commands, kept in the state file.
extern std::uint8_t DisplayFormat;
// Decimal places: 0..14 (80-bit) or 0..9 (Float48).
extern std::uint8_t DisplayDigits;

// The display text of `value` under DisplayFormat and DisplayDigits; a value
// out of range in either setting is read as its default, never past a table.
ShortText FormatNumber(CalcNumber value);

} // namespace numora::engine
