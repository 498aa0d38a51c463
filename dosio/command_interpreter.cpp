// The built-in command interpreter stand-in: runs the command given after
// "/C " as one host program with its words as arguments, never through a
// shell's parsing, or an interactive host shell when the tail is empty.
#include "dosio/command_interpreter.h"

#include "dosio/child.h"
#include "dosio/dosio.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace numora::dosio {

namespace {

#ifdef _WIN32
constexpr std::string_view InteractiveShell = "cmd.exe";
#else
constexpr std::string_view InteractiveShell = "/bin/sh";
#endif
constexpr std::string_view NotFoundMessage = "Bad command or file name\r\n";

// The casts to unsigned char matter because std::toupper is undefined for negative values, which a
// plain char of 80h and up may hold.
bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The text after a leading "/C" switch; `found` tells whether there was one.
std::string_view CommandAfterSwitch(std::string_view tail, bool& found)
{
    std::size_t i = 0;
    while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 0x20)
        ++i;
    // The size test comes first so that tail[i + 1] stays in range. For " /c DIR" i is 1, `found`
    // becomes true and " DIR" is returned, its blank left for SplitWords to drop.
    found = i + 1 < tail.size() && tail[i] == '/' &&
            std::toupper(static_cast<unsigned char>(tail[i + 1])) == 'C';
    return found ? tail.substr(i + 2) : tail.substr(i);
}

void WriteConsole(std::string_view text)
{
    for (char ch : text)
        ConsoleOutput(static_cast<std::uint8_t>(ch));
}

} // namespace

std::vector<std::string> SplitWords(std::string_view text)
{
    // Quotes have no meaning here: "a b" in double quotes still gives two words, each keeping its
    // own quote mark.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20)
            ++i;
        std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > 0x20)
            ++i;
        // Blanks at the end of the text leave i equal to start, and no empty word is stored for
        // them.
        if (i > start)
            words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

void ProvideComspec()
{
    if (std::getenv("COMSPEC") == nullptr) {
#ifdef _WIN32
        _putenv_s("COMSPEC", std::string(BuiltinInterpreterPath).c_str());
#else
        // The last argument 0 tells setenv to leave an existing value alone.
        setenv("COMSPEC", std::string(BuiltinInterpreterPath).c_str(), 0);
#endif
    }
}

bool IsBuiltinInterpreter(std::string_view path)
{
    return EqualNoCase(path, BuiltinInterpreterPath);
}

bool RunBuiltinInterpreter(std::string_view tail, std::uint8_t& code)
{
    code = 0;
    bool has_switch = false;
    std::vector<std::string> words = SplitWords(CommandAfterSwitch(tail, has_switch));
    // Only a tail with neither switch nor words opens the shell. A bare "/C" falls through to the
    // next test and succeeds with code 0, while "DIR" without a switch runs like "/C DIR".
    if (!has_switch && words.empty()) {
        std::vector<std::string> args = {std::string(InteractiveShell), "-i"};
        RunHostProgram(std::string(InteractiveShell), args, code);
        return true;
    }
    if (words.empty())
        return true;
    std::string file = FindHostProgram(words[0]);
    // The whole word list is passed on, so the program's name as typed is its first argument.
    if (file.empty() || !RunHostProgram(file, words, code)) {
        WriteConsole(NotFoundMessage);
        return false;
    }
    return true;
}

} // namespace numora::dosio
