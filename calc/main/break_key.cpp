// Break key: Ctrl-Break only raises BreakFlag for the long-running numeric
// routines, and the DOS Ctrl-C exit does nothing.
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"

namespace numora::main {

// Runs asynchronously (a signal in the terminal back end): it touches only
// the BIOS keyboard buffer and the lock-free BreakFlag.
void BreakHandler(dosio::Regs& /*regs*/)
{
    std::uint16_t code = 0;
    while (dosio::KeyAvailable(code)) // INT 16h, AH=01h
        dosio::ReadKeyboard();        // INT 16h, AH=00h
    numeric::BreakFlag.store(1);
}

void CtrlCHandler(dosio::Regs& /*regs*/) {}

} // namespace numora::main
