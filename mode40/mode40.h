// num40: switches a colour screen to 40-column text painted yellow on blue and
// tells an ANSI console on standard output to use the same colours.
#pragma once

#include <array>
#include <cstdint>

namespace numora::mode40 {

// ESC "[1;33;44m": bold, yellow foreground, blue background.
constexpr std::array<std::uint8_t, 10> AnsiSequence = {0x1B, '[', '1', ';', '3',
                                                       '3',  ';', '4', '4', 'm'};
// Character 00h in attribute 1Eh, stored over 2048 words of B800h.
constexpr std::uint16_t FillWord = 0x1E00;
constexpr std::uint16_t FillWords = 2048;

// Writes the sequence to DOS handle 1, sets video mode 0 and fills the
// colour text memory. Touches nothing else.
void SetFortyColumns();

} // namespace numora::mode40
