// DOS exec (4B00h), file-name parsing (2901h) and the last child's exit code
// (4Dh). The program to run is the built-in interpreter or a host file.
#include "dosio/child.h"
#include "dosio/command_interpreter.h"
#include "dosio/dosio.h"
#include "dosio/machine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace numora::dosio {

namespace {

// Exec reports this in ax both when the search finds no program and when RunHostProgram fails, so
// a caller can't tell the two apart.
constexpr std::uint16_t FileNotFound = 2;

// Written only when Exec succeeds, so a failed Exec keeps the previous child's code; reading it
// through ChildExitCode doesn't clear it.
std::uint8_t LastChildExitCode = 0;

constexpr std::string_view LeadingSeparators = ":.;,=+ \t";
constexpr std::string_view Terminators = ".\"/\\[]:|<>+=;, \t";

bool IsTerminator(char ch)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    return static_cast<unsigned char>(ch) < 0x20 || Terminators.find(ch) != std::string_view::npos;
}

// Copies one FCB field (name or extension) from text[i..]; '*' fills the rest
// of the field with '?'; characters beyond the field's width are skipped.
std::size_t ParseField(std::string_view text, std::size_t i, char* field, std::size_t width)
{
    std::size_t n = 0;
    while (i < text.size() && !IsTerminator(text[i])) {
        char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (ch == '*') {
            while (n < width)
                field[n++] = '?';
        } else if (n < width) {
            field[n++] = ch;
        }
        ++i;
    }
    return i;
}

#ifndef _WIN32
bool IsExecutableFile(const std::string& file)
{
    struct stat info {};
    return stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(file.c_str(), X_OK) == 0;
}

std::string RunningExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// PATH from the DOS environment block, else from the host.
std::string SearchPath()
{
    for (const std::string& entry : Environment()) {
        if (entry.starts_with("PATH="))
            return entry.substr(5);
    }
    const char* host = std::getenv("PATH");
    return host != nullptr ? host : "/usr/bin:/bin";
}
#endif

} // namespace

std::size_t ParseFileName(std::string_view text, Fcb& fcb)
{
    // Clears what an earlier parse left; a field that gets no characters keeps its default.
    fcb = Fcb{};
    std::size_t i = 0;
    while (i < text.size() && LeadingSeparators.find(text[i]) != std::string_view::npos)
        ++i;
    // For "b:foo.txt" the drive becomes 'B' - 'A' + 1 = 2 and the name starts at index 2.
    if (i + 1 < text.size() && text[i + 1] == ':' &&
        std::isalpha(static_cast<unsigned char>(text[i]))) {
        fcb.drive =
            static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        i += 2;
    }
    i = ParseField(text, i, fcb.name, sizeof fcb.name);
    if (i < text.size() && text[i] == '.')
        i = ParseField(text, i + 1, fcb.ext, sizeof fcb.ext);
    // The index of the first character not consumed, from which a caller can go on: 7 for "foo.txt
    // bar".
    return i;
}

#ifndef _WIN32
std::string FindHostProgram(const std::string& name)
{
    if (name.empty())
        return {};
    // A name with a slash is taken as it stands and never searched for.
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? name : std::string();
    std::string beside = RunningExecutableFolder() + "/" + name;
    if (IsExecutableFile(beside))
        return beside;
    std::string path = SearchPath();
    std::size_t start = 0;
    // The <= lets an empty last entry count: for "/bin:" start reaches 5, the size, and the empty
    // folder is tried as ".". An empty PATH likewise tries the current folder once.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}
#endif

bool Exec(std::string_view path, std::string_view tail, const Fcb& /*fcb1*/, const Fcb& /*fcb2*/,
          std::uint16_t& ax)
{
    // The FCBs are passed for the interpreter's sake; host programs take
    // their arguments from the command tail.
    if (IsBuiltinInterpreter(path)) {
        // A command the stand-in cannot start fails the exec as a missing
        // program would, after its message.
        std::uint8_t code = 0;
        if (!RunBuiltinInterpreter(tail, code)) {
            ax = FileNotFound;
            return true;
        }
        LastChildExitCode = code;
        ax = 0;
        return false;
    }
    std::string file = FindHostProgram(std::string(path));
    if (file.empty()) {
        ax = FileNotFound;
        return true;
    }
    std::vector<std::string> args = SplitWords(tail);
    args.insert(args.begin(), std::string(path));
    std::uint8_t code = 0;
    if (!RunHostProgram(file, args, code)) {
        ax = FileNotFound;
        return true;
    }
    LastChildExitCode = code;
    ax = 0;
    return false;
}

std::uint8_t ChildExitCode()
{
    return LastChildExitCode;
}

} // namespace numora::dosio
