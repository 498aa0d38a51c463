// The 80-bit primitives on the host's x87 (long double on x86). Each runs
// the operation with every exception masked and ORs the fault flags it raised
// (invalid, zero divide, overflow) into `flags`, leaving them clear again. On a host without an x87
// they are never called (the probe finds no coprocessor and the emulation takes over).
#pragma once

#include "calc/numeric/number80.h"

#include <cstdint>

namespace numora::numeric::x87 {

// True when this host can run these primitives.
bool Available();
// FNINIT: a clean unit, control word 037Fh (every exception masked, round to
// nearest, 64-bit precision). The unmasked set is emulated from the flags.
void Reset();
// FNINIT, FNSTCW: the control word a freshly initialised unit reports.
std::uint16_t ProbeControlWord();

Number80 Add(Number80 a, Number80 b, std::uint16_t& flags);
Number80 Sub(Number80 a, Number80 b, std::uint16_t& flags);
Number80 Mul(Number80 a, Number80 b, std::uint16_t& flags);
Number80 Div(Number80 a, Number80 b, std::uint16_t& flags);
Number80 Sqrt(Number80 a, std::uint16_t& flags);
int Compare(Number80 a, Number80 b, std::uint16_t& flags);
Number80 RoundIntegral(Number80 a, std::uint16_t& flags);
Number80 TruncIntegral(Number80 a, std::uint16_t& flags);
std::int32_t RoundToInt32(Number80 a, std::uint16_t& flags);
std::int32_t TruncToInt32(Number80 a, std::uint16_t& flags);
// FPREM against the stored pi/4; false when C2 reports an incomplete step.
bool ReduceQuarterPi(Number80 a, Number80& remainder, unsigned& octant, std::uint16_t& flags);
Number80 SinKernel(Number80 t, std::uint16_t& flags);
Number80 CosKernel(Number80 t, std::uint16_t& flags);
Number80 ArcTan(Number80 a, std::uint16_t& flags);
Number80 LnPositive(Number80 a, std::uint16_t& flags);
Number80 Exp2Fraction(Number80 f, std::uint16_t& flags);
Number80 Scale(Number80 a, std::int32_t n, std::uint16_t& flags);

} // namespace numora::numeric::x87
