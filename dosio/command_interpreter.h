// The built-in command interpreter stand-in that COMSPEC names when the host
// environment has none (internal to dosio).
#pragma once

#include <cstdint>
#include <string_view>

namespace numora::dosio {

// The DOS path the platform gives COMSPEC when the host has none.
inline constexpr std::string_view BuiltinInterpreterPath = "C:\\COMMAND.COM";

// Puts COMSPEC=C:\COMMAND.COM into the host environment when it has no COMSPEC.
void ProvideComspec();
// True when `path` names the built-in interpreter (case-insensitive).
bool IsBuiltinInterpreter(std::string_view path);
// Runs the command after "/C " in `tail` (words split at blanks, no shell
// parsing) or, with an empty tail, an interactive host shell; `code` is the
// command's exit code. False when the command was not found (or could not be
// started), which is reported on the console.
bool RunBuiltinInterpreter(std::string_view tail, std::uint8_t& code);

} // namespace numora::dosio
