// The forty-column screen setter.
#include "mode40/mode40.h"

#include "dosio/dosio.h"

namespace numora::mode40 {

// Sets the mode before filling, since a BIOS mode set clears text memory and would wipe the
// colours.
void SetFortyColumns()
{
    std::uint16_t ax = 0;
    dosio::WriteHandle(1, AnsiSequence, ax);
    dosio::SetVideoMode(0);
    for (std::uint16_t i = 0; i < FillWords; ++i)
        dosio::PokeVideo(dosio::ColourSegment, static_cast<std::uint16_t>(2 * i), FillWord);
}

} // namespace numora::mode40
