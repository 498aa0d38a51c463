// The child back end: a program started by DOS exec runs as its own host
// process on its parent's machine, its console, video and keyboard services
// travelling over a channel inherited from the parent.
#pragma once

namespace numora::dosio {

// Called by StartProgram first: attaches the child back end when this
// process was started by Exec with a channel, and answers whether it did.
bool TryAttachChild();

} // namespace numora::dosio
