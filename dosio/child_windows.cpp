// Child back end on Windows. A program started by DOS exec runs as its own
// console process; it attaches to no parent machine yet, so its services act
// on its own machine.
#include "dosio/child.h"

#include "dosio/command_interpreter.h"

namespace numora::dosio {

const char ChildMarker[] = "\x01numora-dosio-child-channel\x01";

bool AttachedToParent()
{
    return false;
}

void RunAsRouted(Service service, Regs& regs)
{
    RunService(service, regs);
}

bool TryAttachChild()
{
    ProvideComspec();
    return false;
}

} // namespace numora::dosio
