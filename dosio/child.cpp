// Child back end: attaches to the parent's machine over the inherited channel.
#include "dosio/child.h"

#include <cstdlib>

namespace numora::dosio {

bool TryAttachChild()
{
    // No channel inherited: this process is not a child of a machine here.
    return std::getenv("NUMORA_CHANNEL") != nullptr && false;
}

} // namespace numora::dosio
