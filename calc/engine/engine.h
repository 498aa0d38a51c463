// Expression engine: one input line in; a value and its register, or an
// ErrorCode with ErrorPosition and ReformattedLine, out. Also the commands
// and the error messages.
#pragma once

#include "calc/numeric/calc_number.h"
#include "dosio/short_text.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace numora::engine {

// 0 calculator mode, 1 statistics mode. Toggled by "STAT", switched off by a
// register prefix and by the statistics functions. Not saved.
extern std::uint8_t StatMode;
// The reformatted text of the last line, offered back after a failure.
extern ShortText ReformattedLine;
// Characters of ReformattedLine before the offending token.
extern std::uint8_t ErrorPosition;

struct Evaluation {
    CalcNumber result{};
    std::uint8_t register_index = 0;
    std::uint8_t error_code = 0;
};

// Engine start-up: ReformattedLine empty, ErrorPosition 0.
void InitEngine();
// Evaluates one line; the only place that catches numeric::Fault. Writes the
// target register (or accumulates the data point) only on success; effects
// of operations that ran before a failure (add, del, R#) remain. The node
// pool is back at its mark and the trap disarmed when it returns.
Evaluation EvaluateLine(const ShortText& line);
// The exit procedure EvaluateLine installs while it evaluates: on a program
// end during an evaluation it writes "program termination in evaluate" and
// CR LF and re-installs the exit procedure it replaced.
void EvaluationExitHook();
// True when the line was empty or a command that has been carried out.
bool RunCommand(const ShortText& line);
// The message for a failure code.
ShortText ErrorMessage(std::uint8_t code);

// The pre-processor's name table in its order, and the command words: the
// vocabulary the manual must cover.
std::span<const std::string_view> NameTable();
std::span<const std::string_view> CommandWords();

} // namespace numora::engine
