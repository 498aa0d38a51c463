// Code page 437, the machine's character set, against Unicode.
#pragma once

#include <cstdint>

namespace numora::dosio {

// Code page 437 byte for a Unicode character, 0 when it has none. Control
// bytes 01h..1Fh and 7Fh answer for their display glyphs (U+263A ...).
std::uint8_t Cp437FromUnicode(char32_t c);

} // namespace numora::dosio
