// The x87 probe and the routing of the 80-bit primitives to the x87 or to the
// software emulation.
#include "calc/numeric/number80.h"

#include "calc/numeric/x87.h"

namespace numora::numeric {

namespace {

constexpr std::uint8_t NoCoprocessor = 0;
constexpr std::uint8_t Type387 = 3;

} // namespace

bool ProbeX87()
{
    if (!x87::Available())
        return false;
    return (x87::ProbeControlWord() & 0x0F3F) == 0x033F;
}

void RouteArithmetic(bool present, bool host_x87)
{
    // Not an 8086 (the stack pointer push rule) and affine infinity: a 387.
    CoprocessorType = present ? Type387 : NoCoprocessor;
    // "87=Y" on a host without an x87 still has to compute somewhere.
    UseSoftware80 = !present || !x87::Available() || !host_x87;
    if (!UseSoftware80)
        x87::Reset();
}

} // namespace numora::numeric
