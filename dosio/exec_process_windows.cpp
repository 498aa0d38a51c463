// Host programs on Windows: DOS exec starts the program as a console process
// with the DOS environment block and waits for its end; program names are
// looked for as on a Windows host (beside the running executable, then on
// PATH, with ".exe" added when the name has no extension).
#include "dosio/child.h"
#include "dosio/host_windows.h"

#include <windows.h>

namespace numora::dosio {

namespace {

bool IsProgramFile(const std::string& file)
{
    DWORD attributes = GetFileAttributesW(WidePath(file).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// `file` itself, else `file` with ".exe"; "" when neither exists.
std::string ProgramIn(const std::string& file)
{
    if (IsProgramFile(file))
        return file;
    std::string with_extension = file + ".exe";
    return IsProgramFile(with_extension) ? with_extension : std::string();
}

std::string RunningExecutableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    std::size_t slash = path.find_last_of(L"\\/");
    return Utf8Path(path.substr(0, slash == std::wstring::npos ? 0 : slash));
}

std::string SearchPath()
{
    for (const std::string& entry : Environment()) {
        if (entry.size() > 5 && _strnicmp(entry.c_str(), "PATH=", 5) == 0)
            return entry.substr(5);
    }
    const char* host = std::getenv("PATH");
    return host != nullptr ? host : "";
}

// One argument as the C run time's command-line parser reads it back.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t ch : arg) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(ch == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += ch;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

} // namespace

std::string FindHostProgram(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find_first_of("/\\:") != std::string::npos)
        return ProgramIn(name);
    if (std::string beside = ProgramIn(RunningExecutableFolder() + "\\" + name); !beside.empty())
        return beside;
    std::string path = SearchPath();
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        std::string folder = path.substr(start, end - start);
        if (!folder.empty()) {
            folder += '\\';
            if (std::string found = ProgramIn(folder + name); !found.empty())
                return found;
        }
        start = end + 1;
    }
    return {};
}

bool RunHostProgram(const std::string& file, const std::vector<std::string>& args,
                    std::uint8_t& code)
{
    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, WidePath(arg));
    }
    std::wstring environment;
    for (const std::string& entry : Environment())
        environment += WidePath(entry) + L'\0';
    environment += L'\0';
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(WidePath(file).c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &process))
        return false;
    ::CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hProcess);
    code = static_cast<std::uint8_t>(exit_code);
    return true;
}

} // namespace numora::dosio
