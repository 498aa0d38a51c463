// Terminal back end (raw mode, inline and full screen): not attached yet.
#include "dosio/machine.h"

namespace numora::dosio {

bool AttachTerminal()
{
    return false;
}

} // namespace numora::dosio
