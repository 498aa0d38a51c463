// Coprocessor start-up of the 80-bit builds: the "87=" environment entry or
// the probe decides whether an x87 does the arithmetic; numora87 refuses to
// run without one.
#include "calc/main/main.h"
#include "calc/numeric/calc_number.h"

#include <string_view>

namespace numora::main {

namespace {

constexpr std::uint8_t RefusalExitCode = 255;
constexpr std::uint16_t BusyLatchPort = 0xF0;
constexpr std::uint8_t NmiVector = 0x02;
constexpr std::uint8_t Irq13Vector = 0x75;

// The first entry named `name` decides alone: "Y" (either case) means
// present. Returns false when there is no such entry.
bool EntryOverride(std::string_view name, bool& present)
{
    for (const std::string& entry : dosio::Environment()) {
        std::string_view e = entry;
        if (!e.starts_with(name) || e.size() <= name.size() || e[name.size()] != '=')
            continue;
        const std::string_view value = e.substr(name.size() + 1);
        present = !value.empty() && (value[0] == 'Y' || value[0] == 'y');
        return true;
    }
    return false;
}

// The "87=" entry, else "NUMORA_87=": the same setting under a name that a
// shell assigns and that shell scripts, Wine and valgrind pass on (they drop
// names that begin with a digit).
bool EnvironmentOverride(bool& present)
{
    return EntryOverride("87", present) || EntryOverride("NUMORA_87", present);
}

// The IRQ 13 and NMI handlers: the host delivers coprocessor exceptions
// synchronously through the status flags, so these only clear the busy
// latch as the hardware handler does.
void CoprocessorException(dosio::Regs& /*regs*/)
{
    dosio::PortOut(BusyLatchPort, 0);
}

[[noreturn]] void Refuse()
{
    for (char c : std::string_view("Numeric co-processor required\r\n"))
        dosio::ConsoleOutput(static_cast<std::uint8_t>(c));
    dosio::Terminate(RefusalExitCode);
}

} // namespace

void CoprocessorStartup(bool required)
{
    // numora87 computes with the x87 or not at all: on a host without one,
    // no environment entry makes it start.
    if (required && !dosio::HostHasX87())
        Refuse();
    bool present = false;
    if (!EnvironmentOverride(present)) {
        dosio::PortOut(BusyLatchPort, 0);
        present = dosio::HostHasX87() && numeric::ProbeX87();
    }
    if (!present && required)
        Refuse();
    numeric::RouteArithmetic(present, dosio::HostHasX87());
    if (!present)
        return;
    dosio::SetVector(NmiVector, CoprocessorException);
    dosio::SetVector(Irq13Vector, CoprocessorException);
}

} // namespace numora::main
