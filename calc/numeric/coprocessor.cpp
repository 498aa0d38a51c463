// Coprocessor start-up of the 80-bit builds: the "87=" environment entry or
// the hardware probe decides whether an x87 does the arithmetic; numora87
// refuses to run without one.
#include "calc/numeric/number80.h"

#include "calc/numeric/x87.h"
#include "dosio/dosio.h"

#include <string_view>

namespace numora::numeric {

namespace {

constexpr std::uint8_t NoCoprocessor = 0;
constexpr std::uint8_t Type387 = 3;
constexpr std::uint8_t RefusalExitCode = 255;
constexpr std::uint16_t BusyLatchPort = 0xF0;

// The first "87=" entry decides alone: "Y" (either case) means present.
// Returns false when there is no such entry.
bool EnvironmentOverride(bool& present)
{
    for (const std::string& entry : dosio::Environment()) {
        std::string_view e = entry;
        if (e.substr(0, 3) != "87=")
            continue;
        present = e.size() > 3 && (e[3] == 'Y' || e[3] == 'y');
        return true;
    }
    return false;
}

// FNINIT, FNSTCW: an x87 answers with a control word whose defined bits are
// 033Fh.
bool ProbeHardware()
{
    dosio::PortOut(BusyLatchPort, 0);
    if (!dosio::HostHasX87() || !x87::Available())
        return false;
    return (x87::ProbeControlWord() & 0x0F3F) == 0x033F;
}

// The IRQ 13 and NMI handlers: the host delivers coprocessor exceptions
// synchronously through the status flags, so these only clear the busy
// latch as the hardware handler does.
void CoprocessorException(dosio::Regs&)
{
    dosio::PortOut(BusyLatchPort, 0);
}

void Refuse()
{
    for (char c : std::string_view("Numeric co-processor required\r\n"))
        dosio::ConsoleOutput(static_cast<std::uint8_t>(c));
    dosio::Terminate(RefusalExitCode);
}

} // namespace

void CoprocessorStartup(bool required)
{
    bool present = false;
    if (!EnvironmentOverride(present))
        present = ProbeHardware();
    // Not an 8086 (the stack pointer push rule) and affine infinity: a 387.
    CoprocessorType = present ? Type387 : NoCoprocessor;
    if (CoprocessorType == NoCoprocessor) {
        if (required)
            Refuse();
        UseSoftware80 = true;
        return;
    }
    // "87=Y" on a host without an x87 still has to compute somewhere.
    UseSoftware80 = !x87::Available() || !dosio::HostHasX87();
    dosio::SetVector(0x02, CoprocessorException);
    dosio::SetVector(0x75, CoprocessorException);
    if (!UseSoftware80)
        x87::Reset();
}

} // namespace numora::numeric
