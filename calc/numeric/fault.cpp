// The calculator's one fault raiser: unwinds to the evaluation trap when it
// is armed, otherwise hands the code to the installed fault exit.
#include "calc/numeric/fault.h"

#include <cstdlib>

namespace numora::numeric {

bool TrapArmed = false;
FaultExitHandler FaultExit = nullptr;

void RaiseFault(ErrorCode code)
{
    if (TrapArmed)
        throw Fault{code};
    if (FaultExit != nullptr)
        FaultExit(code);
    std::abort();
}

} // namespace numora::numeric
