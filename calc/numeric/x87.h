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

Number80 Add(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Sub(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Mul(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Div(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 Sqrt(const Number80& a, std::uint16_t& flags);
int Compare(const Number80& a, const Number80& b, std::uint16_t& flags);
Number80 RoundIntegral(const Number80& a, std::uint16_t& flags);
Number80 TruncIntegral(const Number80& a, std::uint16_t& flags);
std::int32_t RoundToInt32(const Number80& a, std::uint16_t& flags);
std::int32_t TruncToInt32(const Number80& a, std::uint16_t& flags);
// FPREM against the stored pi/4; false when C2 reports an incomplete step.
bool ReduceQuarterPi(const Number80& a, Number80& remainder, unsigned& octant,
                     std::uint16_t& flags);
Number80 SinKernel(const Number80& t, std::uint16_t& flags);
Number80 CosKernel(const Number80& t, std::uint16_t& flags);
Number80 ArcTan(const Number80& a, std::uint16_t& flags);
Number80 LnPositive(const Number80& a, std::uint16_t& flags);
Number80 Exp2Fraction(const Number80& f, std::uint16_t& flags);
Number80 Scale(const Number80& a, std::int32_t n, std::uint16_t& flags);

} // namespace numora::numeric::x87
