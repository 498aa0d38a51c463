// The command-line conventions every program keeps on the host: --help,
// --version, and a clear refusal of an argument it does not take.
#include "dosio/dosio.h"

#include <string>

namespace numora::dosio {

namespace {

// Exit status for a refused argument; --help and --version end with 0.
constexpr std::uint8_t UsageStatus = 2;

// The program is started in plain mode before the write, so the text goes out through a DOS handle
// and Terminate has a started program to end. It never returns, so the caller's tests need no
// return after each answer.
[[noreturn]] void Answer(const ProgramTexts& texts, int argc, char** argv, std::uint16_t handle,
                         std::string_view text, std::uint8_t code)
{
    StartProgram(texts.name, argc, argv, HostMode::Plain);
    WriteStandardText(handle, text);
    Terminate(code);
}

} // namespace

void WriteStandardText(std::uint16_t handle, std::string_view text)
{
    // ax is taken as the count of bytes accepted, so a partial write continues with the rest. A
    // count of 0 ends the loop, which would otherwise repeat forever.
    while (!text.empty()) {
        std::uint16_t ax = 0;
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (WriteHandle(handle, bytes, ax) || ax == 0)
            return;
        text.remove_prefix(ax);
    }
}

void AnswerStandardOptions(const ProgramTexts& texts, Arguments arguments, int argc, char** argv)
{
    if (argc < 2)
        return;
    std::string_view first = argv[1];
    if (first == "--help")
        Answer(texts, argc, argv, 1, texts.usage, 0);
    if (first == "--version")
        Answer(texts, argc, argv, 1, texts.version, 0);
    // Tested after --help and --version, so a program that takes a command word still answers
    // those two.
    if (arguments == Arguments::CommandWord)
        return;
    std::string line(texts.name);
    line += first.starts_with('-') ? ": unknown option '" : ": unexpected argument '";
    line += first;
    line += "'; see '";
    line += texts.name;
    line += " --help'\n";
    Answer(texts, argc, argv, 2, line, UsageStatus);
}

} // namespace numora::dosio
