// The console back end on Windows (standard input and output a console).
#include "dosio/machine.h"

namespace numora::dosio {

bool AttachTerminal()
{
    return false;
}

} // namespace numora::dosio
