// The scientific text's direct steps and the general forms they stand in
// for, for the tests that hold the two against each other.
#pragma once

#include "base/short_text.h"
#include "calc/numeric/number80.h"
#include "calc/numeric/soft80.h"

#include <cstdint>

namespace numora::numeric {

// ScientificText by the general steps alone: the exponent estimated through
// the library's logarithm, the digits joined and rounded by BuildText.
ShortText GeneralScientificText(Number80 a);

// floor(log10 |a|) estimated from the binary exponent through the library's
// logarithm; may be one too high.
int DecimalExponentEstimate(Fields80 f);
// The same estimate from a short series (normal numbers; others, and a
// product within 1E-6 of an integer, take DecimalExponentEstimate).
int QuickExponentEstimate(Fields80 f);

// The 8 decimal digits of `value` < 10^8, leading zeros included, at `to`.
void WriteEightDigits(char* to, std::uint32_t value);

} // namespace numora::numeric
