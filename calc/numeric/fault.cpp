// The calculator's one fault raiser: unwinds to the evaluation trap when it
// is armed, otherwise ends the program as a run-time error.
#include "calc/numeric/fault.h"

#include "dosio/dosio.h"

namespace numora::numeric {

bool TrapArmed = false;

void RaiseFault(std::uint8_t code)
{
    if (TrapArmed)
        throw Fault{code};
    dosio::RunTimeError(code);
}

} // namespace numora::numeric
