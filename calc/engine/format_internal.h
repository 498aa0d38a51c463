// The display format's general form, for the tests that hold FormatNumber's
// direct fixed form against it.
#pragma once

#include "base/short_text.h"
#include "calc/numeric/calc_number.h"

namespace numora::engine {

// FormatNumber with every fixed form built by the general steps (the
// scientific text split, shifted and rounded as text).
ShortText GeneralFormatNumber(CalcNumber value);

} // namespace numora::engine
