// The calculator's one fault type and its raiser. Inside an evaluation a fault
// unwinds to EvaluateLine; outside one it goes to the fault exit the main
// program installs, which ends the program through the exit chain.
#pragma once

#include <cstdint>

namespace numora::numeric {

// Every code a fault carries, by name. An ErrorCode converts to its 8-bit
// value wherever a code is passed on or shown.
enum ErrorCode : std::uint8_t {
    // The number type and the numeric library.
    InvalidNumericFormat = 106,
    DivisionByZero = 200,
    FloatOverflow = 205,
    FloatUnderflow = 206,
    InvalidOperation = 207,
    BreakFault = 220,
    // The engine: what the user's line got wrong.
    SyntaxError = 225,
    BadFunctionArgument = 226,
    BadOperatorArgument = 227,
    MissingOperator = 228,
    WrongParameterCount = 229,
    MissingParameter = 230,
    UnexpectedComma = 231,
    ConstantOutOfRange = 232,
    InvalidConstant = 233,
    UnmatchedOpening = 234,
    EmptyBrackets = 235,
    UnmatchedClosing = 236,
    MissingOpening = 237,
    BracketsTooDeep = 238,
    // The engine's internal consistency checks ("evaluate runtime error").
    NodeStorageFault = 203,
    EmptyRangeFault = 240,
    BadStatCode = 241,
    BadMultiPlaceCode = 242,
    BadSingleArgCode = 243,
    BadInfixCode = 244,
    BadFirstNode = 245,
    BadSecondNode = 246,
    BadSeparator = 247,
    BadListValue = 248,
    NoTokenFault = 249,
};

// A failure of an evaluation, carrying its 8-bit ErrorCode. Not derived from
// std::exception on purpose: only EvaluateLine catches it.
struct Fault {
    ErrorCode code;
};

// True while EvaluateLine's trap is armed.
extern bool TrapArmed;

// What a fault outside the trap calls; it must not return. Installed by the
// main program (the run-time error exit); left null, such a fault aborts.
using FaultExitHandler = void (*)(std::uint8_t code);
extern FaultExitHandler FaultExit;

// Throws Fault{code} while the trap is armed; otherwise calls FaultExit(code)
// and aborts should it return.
[[noreturn]] void RaiseFault(ErrorCode code);

} // namespace numora::numeric
