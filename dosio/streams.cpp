// Stream back end (standard input or output not a terminal): not attached yet.
#include "dosio/machine.h"

namespace numora::dosio {

void AttachStreams()
{
    Backend backend;
    InitMachine(backend);
}

} // namespace numora::dosio
