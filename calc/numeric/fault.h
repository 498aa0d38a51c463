// The calculator's one fault type and its raiser. Inside an evaluation a fault
// unwinds to EvaluateLine; outside one it goes to the fault exit the main
// program installs, which ends the program through the exit chain.
#pragma once

#include <cstdint>

namespace numora::numeric {

// A failure of an evaluation, carrying its 8-bit ErrorCode. Not derived from
// std::exception on purpose: only EvaluateLine catches it.
struct Fault {
    std::uint8_t code;
};

// True while EvaluateLine's trap is armed.
extern bool TrapArmed;

// What a fault outside the trap calls; it must not return. Installed by the
// main program (the run-time error exit); left null, such a fault aborts.
using FaultExitHandler = void (*)(std::uint8_t code);
extern FaultExitHandler FaultExit;

// Throws Fault{code} while the trap is armed; otherwise calls FaultExit(code)
// and aborts should it return.
[[noreturn]] void RaiseFault(std::uint8_t code);

// Codes raised by the number type and the numeric library.
constexpr std::uint8_t InvalidNumericFormat = 106;
constexpr std::uint8_t DivisionByZero = 200;
constexpr std::uint8_t FloatOverflow = 205;
constexpr std::uint8_t FloatUnderflow = 206;
constexpr std::uint8_t InvalidOperation = 207;
constexpr std::uint8_t BreakFault = 220;

} // namespace numora::numeric
