// numshell on Windows through the stream back end: keys in on standard input,
// the window's transcript out on standard output. The calculator in the
// window, started by cmd.exe directly or through a launcher script, announces
// itself on the channel and gets the keys; a channel nobody answers is not
// used.
#include "dosio/child.h"
#include "host_programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

// The Windows form of a built program's file (NUMORA_BIN is a host path).
fs::path Bin(const std::string& name)
{
    return fs::absolute(fs::path(numora::test_programs::BuiltProgram(name))).make_preferred();
}

// Sets one variable of this process (and so of the programs it starts) for
// the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name); old != nullptr)
            old_ = old;
        had_ = std::getenv(name) != nullptr;
        SetEnvironmentVariableA(name, value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

struct RunResult {
    DWORD exit_code = 0xFFFFFFFF;
    std::string output;
};

// Runs `command` in `folder` with `input` on standard input, reading its
// output while it runs; it is ended after 30 seconds.
RunResult RunProgram(const std::wstring& command, const std::string& input, const fs::path& folder)
{
    RunResult run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read = nullptr;
    HANDLE in_write = nullptr;
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, &inherit, 0) ||
        !CreatePipe(&out_read, &out_write, &inherit, 0))
        return run;
    SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_read;
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring line = command;
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  folder.wstring().c_str(), &startup, &process);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (started) {
        DWORD written = 0;
        WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    }
    CloseHandle(in_write);
    if (!started) {
        CloseHandle(out_read);
        return run;
    }
    char buffer[4096];
    for (int waited = 0; waited < 30000;) {
        DWORD available = 0;
        bool open = PeekNamedPipe(out_read, nullptr, 0, nullptr, &available, nullptr) != 0;
        if (available > 0) {
            DWORD got = 0;
            if (ReadFile(out_read, buffer, sizeof buffer, &got, nullptr))
                run.output.append(buffer, got);
            continue;
        }
        // The pipe is open while a program the shell started still holds it.
        if (!open || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(20);
        waited += 20;
    }
    CloseHandle(out_read);
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 0xFFFFFFFF);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// The transcript's rows, "\n" after each.
std::vector<std::string> Rows(const std::string& transcript)
{
    std::vector<std::string> rows;
    for (std::size_t start = 0; start < transcript.size();) {
        std::size_t end = transcript.find('\n', start);
        if (end == std::string::npos)
            end = transcript.size();
        rows.push_back(transcript.substr(start, end - start));
        start = end + 1;
    }
    return rows;
}

// The inner window's text (rows 7..14 from column 21; the 20 columns left of
// it are blanks), one "\n" after each row.
std::string WindowText(const std::vector<std::string>& rows)
{
    std::string window;
    for (std::size_t row = 6; row <= 13 && row < rows.size(); ++row)
        window += (rows[row].size() > 20 ? rows[row].substr(20) : "") + "\n";
    return window;
}

std::wstring ShellCommand(const std::string& word)
{
    return L"\"" + Bin("numshell.exe").wstring() + L"\" " + fs::path(word).wstring();
}

// A child built on dosio started by the built-in interpreter, without cmd.exe:
// it writes into the window and gets the key typed before it started.
TEST(ShellOnWindows, ADosioChildStartedDirectlyWritesIntoTheWindow)
{
    ScopedVariable comspec("COMSPEC", "C:\\COMMAND.COM");
    RunResult run = RunProgram(ShellCommand(Bin("child_probe.exe").string() + " more words"), "x",
                               fs::current_path());
    EXPECT_EQ(run.exit_code, 0u);
    std::vector<std::string> rows = Rows(run.output);
    EXPECT_EQ(rows.size(), 15u) << run.output;
    EXPECT_EQ(WindowText(rows).substr(0, 32), "args=1 cols=80 at 6,20\nkey=0078\n");
}

// numshell running the calculator through cmd.exe, directly ("numora") or
// through a launcher script that waits first ("numora-launcher"): between
// the shell and the calculator stand the interpreter and the wait.
class CalculatorInShell : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
        folder = fs::path(temp) / ("numshell-windows-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder);
        ASSERT_TRUE(fs::create_directories(folder));
        std::ofstream script(folder / "numora-launcher.cmd", std::ios::binary);
        script << "@echo off\r\nping -n 1 127.0.0.1 >nul\r\n\"" << Bin("numora.exe").string()
               << "\" %*\r\n";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // Runs `numshell word` in the folder, which is also drive C:, with the
    // built programs on PATH.
    RunResult Run(const std::string& word, const std::string& keys)
    {
        fs::remove(folder / "NUMORA.DAT");
        const char* path = std::getenv("PATH");
        ScopedVariable drive("NUMORA_DRIVE_C", folder.string());
        ScopedVariable programs("PATH", Bin("numora.exe").parent_path().string() + ";" +
                                            (path != nullptr ? path : ""));
        return RunProgram(ShellCommand(word), keys, folder);
    }
    fs::path folder;
};

constexpr const char* Commands[] = {"numora", "numora-launcher"};

// The keys are all there before the calculator starts; they reach the
// calculator, which announces itself on the channel, not the interpreter's
// standard input.
TEST_F(CalculatorInShell, KeysReachTheCalculatorHoweverItIsStarted)
{
    for (const char* command : Commands) {
        SCOPED_TRACE(command);
        RunResult run = Run(command, "2+2\rR1=5\rEXIT\r");
        EXPECT_EQ(run.exit_code, 0u);
        std::vector<std::string> rows = Rows(run.output);
        EXPECT_EQ(rows.size(), 15u) << run.output;
        std::string window = WindowText(rows);
        EXPECT_NE(window.find("2+2\nR0 =  4.0000\n"), std::string::npos) << window;
        EXPECT_NE(window.find("R1 =  5.0000\n"), std::string::npos) << window;
        EXPECT_TRUE(fs::exists(folder / "NUMORA.DAT"));
    }
}

// The input ends while the calculator waits for a key: it is let go and
// has saved by the time the shell has ended.
TEST_F(CalculatorInShell, AtTheEndOfInputTheCalculatorHasSavedWhenTheShellEnds)
{
    for (const char* command : Commands) {
        SCOPED_TRACE(command);
        RunResult run = Run(command, "R1=2\r");
        EXPECT_EQ(run.exit_code, 0u);
        EXPECT_NE(WindowText(Rows(run.output)).find("R1 =  2.0000\n"), std::string::npos)
            << run.output;
        std::error_code error;
        EXPECT_EQ(fs::file_size(folder / "NUMORA.DAT", error), 113u);
    }
}

// NUMORA_CHANNEL naming a pipe whose server never answers the opening, no
// pipe at all (a parent that is gone), or a name that is not the parent's:
// the program runs on its own back end, as without the variable, once the
// handshake has waited its time.
TEST(ChildChannel, APipeWithoutAParentsHandshakeIsNotUsed)
{
    std::string silent =
        "\\\\.\\pipe\\numora-channel-silent-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(silent.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& channel :
         {silent, std::string("\\\\.\\pipe\\numora-channel-gone"), std::string("C:\\NUL")}) {
        SCOPED_TRACE(channel);
        ScopedVariable variable(numora::dosio::ChannelVariable, channel);
        ULONGLONG started = GetTickCount64();
        RunResult run = RunProgram(L"\"" + Bin("child_probe.exe").wstring() + L"\" where", "",
                                   fs::current_path());
        EXPECT_LT(GetTickCount64() - started, 20000u)
            << "the program waited on a channel nobody serves";
        EXPECT_EQ(run.exit_code, 4u); // "where" ran on its own screen
        EXPECT_NE(run.output.find("at 0,0"), std::string::npos) << run.output;
    }
    CloseHandle(server);
}

} // namespace
