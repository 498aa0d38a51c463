// Host signals: Ctrl-C as Ctrl-Break, SIGTERM and SIGHUP through the exit path.
#include "dosio/machine.h"

namespace numora::dosio {

void InstallHostSignals(int) {}
void BlockHostSignals() {}

} // namespace numora::dosio
