// The calculator's one fault type and its raiser. Inside an evaluation a fault
// unwinds to EvaluateLine; outside one it ends the program through the exit
// chain.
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

// Throws Fault{code} while the trap is armed; otherwise ends the program with
// dosio::RunTimeError(code).
[[noreturn]] void RaiseFault(std::uint8_t code);

// Codes raised by the number type and the numeric library.
constexpr std::uint8_t InvalidNumericFormat = 106;
constexpr std::uint8_t DivisionByZero = 200;
constexpr std::uint8_t FloatOverflow = 205;
constexpr std::uint8_t FloatUnderflow = 206;
constexpr std::uint8_t InvalidOperation = 207;
constexpr std::uint8_t BreakFault = 220;

} // namespace numora::numeric
