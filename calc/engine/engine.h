// Expression engine: one input line in; a value and its register, or an
// ErrorCode with ErrorPosition and ReformattedLine, out. Also the commands
// and the error messages. The display settings and FormatNumber are in
// format.h. The engine shows nothing itself: the main loop writes what it
// returns.
#pragma once

#include "base/short_text.h"
#include "calc/engine/format.h"
#include "calc/numeric/calc_number.h"
#include "calc/numeric/fault.h"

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

// The weight of a data point in statistics mode: Return adds it,
// Shift+Return deletes it again.
enum class PointWeight : std::int8_t { Add = 1, Delete = -1 };

// What a command line asks the main loop to show.
struct CommandOutcome {
    bool carried_out = false; // the line was empty or a command that has been carried out
    bool ends_line = false;   // CR LF follows (every command; not an empty line)
    // A line to write first, with CR LF after it (MODE); it stays valid until
    // the next RunCommand.
    std::string_view shown;
};

// The main loop's output, through which the engine's one message of its own
// (the exit hook's) is written.
using TextOutput = void (*)(std::string_view text);

// Engine start-up: ReformattedLine empty, ErrorPosition 0, `output` the path
// of the exit hook's message (nothing is written while it is null).
void InitEngine(TextOutput output = nullptr);
// Evaluates one line; the only place that catches numeric::Fault. Writes the
// target register (or accumulates the data point with `weight`) only on
// success; effects of operations that ran before a failure (add, del, R#)
// remain. The node pool is back at its mark and the trap disarmed when it
// returns.
Evaluation EvaluateLine(const ShortText& line, PointWeight weight = PointWeight::Add);
// The exit procedure EvaluateLine installs while it evaluates: on a program
// end during an evaluation it writes "program termination in evaluate" and
// CR LF to the output and re-installs the exit procedure it replaced.
void EvaluationExitHook();
// Carries out a command line (EXIT ends the program with code 0) and says
// what to show; not carried out when the line is not a command.
CommandOutcome RunCommand(const ShortText& line);
// The message for a failure code.
ShortText ErrorMessage(std::uint8_t code);
// The codes a user meets, each with a message of its own; every other code
// (the internal checks) is shown by number.
std::span<const numeric::ErrorCode> UserFaultCodes();

// The pre-processor's name table in its order, and the command words: the
// vocabulary the manual must cover.
std::span<const std::string_view> NameTable();
std::span<const std::string_view> CommandWords();

} // namespace numora::engine
