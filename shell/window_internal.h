// The window's foreground setter: the shell itself sets only the background,
// so this is here for the tests of the attribute.
#pragma once

#include <cstdint>

namespace numora::shell {

// Foreground of the current attribute; above 15 sets the blink bit and keeps
// the low four bits.
void TextColor(std::uint8_t colour);

} // namespace numora::shell
