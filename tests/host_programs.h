// Test helper: starting the built programs from a test. In a cross build they
// run through the emulator named by NUMORA_EMULATOR (its words separated by
// blanks, the first one an absolute path), as CTest runs the test binaries
// themselves. A built program that starts another built program passes no
// emulator on, so tests of such chains are skipped there, giving the reason
// ChildOfEmulatedProgram.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace numora::test_programs {

// The file of the built program `name`: in the folder NUMORA_BIN names (CTest
// sets it), else in the current one.
inline std::string BuiltProgram(std::string_view name)
{
    const char* bin = std::getenv("NUMORA_BIN");
    return std::string(bin != nullptr ? bin : ".") + "/" + std::string(name);
}

inline std::vector<std::string> EmulatorWords()
{
    const char* text = std::getenv("NUMORA_EMULATOR");
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

inline bool Emulated()
{
    return !EmulatorWords().empty();
}

// The argument vector that runs `file` with `args`; its first entry is the
// file to execute.
inline std::vector<std::string> ProgramArgs(const std::string& file,
                                            const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = EmulatorWords();
    argv.push_back(file);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The same as the start of a shell command line (words unquoted).
inline std::string ProgramCommand(const std::string& file)
{
    std::string command;
    for (const std::string& word : EmulatorWords())
        command += word + " ";
    return command + file;
}

// The reason given when a test needs one built program to start another.
constexpr const char* ChildOfEmulatedProgram =
    "the programs run through an emulator here, and a child started by an emulated "
    "program is run by the host directly";

} // namespace numora::test_programs
