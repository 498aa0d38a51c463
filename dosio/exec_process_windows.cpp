// Host programs on Windows: DOS exec starts the program as a console process
// in a job object (it cannot outlive this one) with the DOS environment block
// and a channel, a named pipe that NUMORA_CHANNEL names. A program built on
// dosio (the child itself, or one that cmd.exe or a launcher script starts
// for it) announces itself by opening the pipe, is answered with a hello and
// attaches to this machine, and its console, video and keyboard services are
// served here until it ends; what a host command writes to its standard
// output comes through a pipe and is written through the console, and it is
// given this keyboard's keys while no program is attached. Program names are
// looked for as on a Windows host (beside the running executable, then on
// PATH, with ".exe" added when the name has no extension).
#include "dosio/child.h"
#include "dosio/host_windows.h"
#include "dosio/machine.h"

#include <chrono>
#include <unistd.h>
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

namespace {

constexpr DWORD PollMilliseconds = 20;
// How long keys wait for the child to announce that it speaks the channel
// (a program behind a launcher script or an interpreter takes a while)
// before they go to its standard input; output from it ends the wait at once.
constexpr std::chrono::milliseconds AnnouncementWait{2000};
// How long a program let go at the end of input may take to end (and save).
constexpr DWORD ChildEndMilliseconds = 10000;
constexpr std::uint8_t BreakVector = 0x1B;
// While a child writes, a console shows what changed this often.
constexpr std::chrono::milliseconds PresentInterval{40};
std::uint32_t ChannelCount = 0;
// Set for the running child: its break event.
HANDLE ChildBreak = nullptr;

// INT 1Bh while a child runs: empties this keyboard buffer, as the child's
// own break handler would, and passes the break on to an attached program
// through its break event. The child runs in a process group of its own,
// which the console's Ctrl-C does not reach (an interpreter would end on it).
void ForwardBreak(Regs& /*regs*/)
{
    std::uint16_t code = 0;
    while (KeyAvailable(code))
        ReadKeyboard();
    if (ChildBreak != nullptr)
        SetEvent(ChildBreak);
}

// A pipe's end, inherited by the child or kept here.
bool MakePipe(HANDLE& read_end, HANDLE& write_end, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        return false;
    SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void CloseIfOpen(HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    handle = nullptr;
}

// The bytes a key types on a host command's standard input.
std::string KeyText(std::uint16_t code)
{
    std::uint8_t ch = static_cast<std::uint8_t>(code & 0xFF);
    if (ch == '\r')
        return "\r\n";
    if (ch == 0)
        return {};
    return std::string(1, static_cast<char>(ch));
}

struct ChildRun {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE channel = INVALID_HANDLE_VALUE;
    HANDLE connected_event = nullptr;
    OVERLAPPED connect{};
    bool listening = false;
    bool connected = false;
    bool greeted = false;    // the attached program has had its hello
    HANDLE output = nullptr; // the child's standard output and error
    HANDLE input = nullptr;  // its standard input
    bool exited = false;
    // The child wrote to its standard output: a host command, whose keys go
    // there while no program is attached.
    bool wrote_output = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool watch_console = false;
    bool bounded_waits = false;
    bool screen_changed = false;
    std::chrono::steady_clock::time_point last_present{};
    InterruptHandler saved_break = nullptr;
    HANDLE break_event = nullptr;

    ChildRun() = default;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun()
    {
        if (saved_break != nullptr)
            SetVector(BreakVector, saved_break);
        ChildBreak = nullptr;
        CloseIfOpen(break_event);
        CloseIfOpen(channel);
        CloseIfOpen(connected_event);
        CloseIfOpen(output);
        CloseIfOpen(input);
        CloseIfOpen(process);
        CloseIfOpen(job); // ends what is left of the child's processes
    }

    // Waits for the next program to attach.
    void Listen()
    {
        connected = false;
        greeted = false;
        connect = OVERLAPPED{};
        connect.hEvent = connected_event;
        ResetEvent(connected_event);
        listening = true;
        bool at_once = ConnectNamedPipe(channel, &connect) != 0;
        DWORD error = at_once ? ERROR_PIPE_CONNECTED : GetLastError();
        connected = error == ERROR_PIPE_CONNECTED;
        listening = connected || error == ERROR_IO_PENDING;
    }

    void Transfer(bool write, void* data, DWORD size)
    {
        OVERLAPPED transfer{};
        transfer.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        DWORD done = 0;
        BOOL ok = write ? WriteFile(channel, data, size, &done, &transfer)
                        : ReadFile(channel, data, size, &done, &transfer);
        if (!ok && GetLastError() == ERROR_IO_PENDING)
            GetOverlappedResult(channel, &transfer, &done, TRUE);
        ::CloseHandle(transfer.hEvent);
    }

    // Bytes waiting on the channel; -1 when the attached program is gone.
    long Waiting()
    {
        DWORD available = 0;
        if (!PeekNamedPipe(channel, nullptr, 0, nullptr, &available, nullptr))
            return -1;
        return static_cast<long>(available);
    }

    bool PresentAndWait(DWORD milliseconds)
    {
        if (KeyBufferRoom() == 0) {
            PresentScreen();
            Sleep(milliseconds);
            return true;
        }
        bool more = WaitForInput(static_cast<int>(milliseconds));
        if (PendingBreak.load() != 0 || PendingTerminate.load() != 0)
            ServePendingSignals();
        last_present = std::chrono::steady_clock::now();
        return more;
    }

    enum class KeyWait : std::uint8_t { Key, News, Ended };

    // Until a key is in this keyboard buffer, the program has news (it is
    // gone or no longer waits) or the input has ended.
    KeyWait WaitWatching()
    {
        for (;;) {
            std::uint16_t code = 0;
            if (KeyAvailable(code))
                return KeyWait::Key;
            if (Waiting() != 0)
                return KeyWait::News;
            if (!PresentAndWait(PollMilliseconds))
                return KeyWait::Ended;
        }
    }

    // The input has ended while the program waits for a key. It is let go as
    // when its parent is gone (it ends through its exit path, which saves its
    // state) and waited for: the job object would otherwise end it with this
    // program, before its save. The key read that follows then ends this
    // program as the end of input does.
    void LetGoAtEndOfInput()
    {
        DisconnectNamedPipe(channel);
        connected = false;
        if (WaitForSingleObject(process, ChildEndMilliseconds) == WAIT_OBJECT_0)
            exited = true;
    }

    void Serve(ChannelMessage& message)
    {
        if (message.service >= ServiceCount)
            return;
        Regs regs{message.ax, message.bx, message.cx, message.dx};
        auto service = static_cast<Service>(message.service);
        bool waits = watch_console || bounded_waits;
        KeyWait wait = service == Service::ReadKeyboard && waits ? WaitWatching() : KeyWait::Key;
        if (wait == KeyWait::Ended)
            LetGoAtEndOfInput();
        if (wait == KeyWait::News) {
            regs = Regs{}; // the program stopped waiting; the answer is discarded
        } else if (AttachedToParent()) {
            RunAsRouted(service, regs);
        } else if (service == Service::KeyAvailable) {
            // Where keys only come by waiting, one is fetched first, so that
            // the program can tell a key not there yet from the end: DX = 1.
            std::uint16_t code = 0;
            bool ended = !watch_console && !KeyAvailable(code) && bounded_waits &&
                         WaitWatching() == KeyWait::Ended;
            RunService(service, regs);
            regs.dx = ended ? 1 : 0;
        } else {
            RunService(service, regs);
        }
        screen_changed = true;
        if (!ServiceReplies(message.service))
            return;
        SetAnswer(message, regs);
        Transfer(true, &message, sizeof message);
    }

    // Serves what the attached program sent; false when nothing came.
    bool ServeChannel()
    {
        if (!connected && listening && WaitForSingleObject(connected_event, 0) == WAIT_OBJECT_0)
            connected = true;
        if (!connected)
            return false;
        if (!greeted) {
            // The handshake's answer: the program may use the channel now.
            ChannelMessage hello;
            hello.service = ChannelHello;
            Transfer(true, &hello, sizeof hello);
            greeted = true;
        }
        bool served = false;
        for (long waiting = Waiting(); waiting != 0; waiting = Waiting()) {
            if (waiting < 0) { // the program ended: the next one may attach
                DisconnectNamedPipe(channel);
                Listen();
                return true;
            }
            if (waiting < static_cast<long>(sizeof(ChannelMessage)))
                break;
            ChannelMessage message;
            Transfer(false, &message, sizeof message);
            Serve(message);
            served = true;
        }
        return served;
    }

    // A host command's output, written through the console: text as it is,
    // escape sequences and other control bytes dropped, a character beyond
    // ASCII shown as '?'.
    bool DrainOutput()
    {
        DWORD available = 0;
        if (output == nullptr || !PeekNamedPipe(output, nullptr, 0, nullptr, &available, nullptr) ||
            available == 0)
            return false;
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(output, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr))
            return false;
        for (DWORD i = 0; i < got; ++i) {
            auto byte = static_cast<std::uint8_t>(buffer[i]);
            if (byte == '\r' || byte == '\n' || byte == '\b' || (byte >= 0x20 && byte < 0x7F))
                ConsoleOutput(byte);
            else if (byte >= 0xC0) // a UTF-8 lead byte
                ConsoleOutput('?');
        }
        screen_changed = true;
        wrote_output = true;
        return true;
    }

    // Whether keys are for a host command: no program is attached, and the
    // child has written output or has had its time to announce itself.
    bool KeysForHostCommand() const
    {
        return !connected &&
               (wrote_output || std::chrono::steady_clock::now() - started >= AnnouncementWait);
    }

    // Keys for a host command, while no program is attached.
    void PumpKeys()
    {
        if (!KeysForHostCommand() || input == nullptr)
            return;
        std::uint16_t code = 0;
        while (KeyAvailable(code)) {
            ReadKeyboard();
            std::string text = KeyText(code);
            DWORD written = 0;
            WriteFile(input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        }
    }

    void PresentChanges()
    {
        if (!watch_console || !screen_changed)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - last_present < PresentInterval)
            return;
        PresentScreen();
        screen_changed = false;
        last_present = now;
    }

    void ServeUntilEnd()
    {
        for (;;) {
            bool busy = ServeChannel();
            busy = DrainOutput() || busy;
            PumpKeys();
            PresentChanges();
            if (exited && !busy)
                return;
            if (!exited && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
                exited = true;
                continue; // what it left is served first
            }
            if (busy)
                continue;
            if (KeysForHostCommand() && (watch_console || bounded_waits))
                PresentAndWait(PollMilliseconds); // keys for a host command
            else
                WaitForSingleObject(process, PollMilliseconds);
        }
    }
};

} // namespace

bool RunHostProgram(const std::string& file, const std::vector<std::string>& args,
                    std::uint8_t& code)
{
    ChildRun run;
    std::string channel_name = "\\\\.\\pipe\\numora-channel-" +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(ChannelCount++);
    run.channel = CreateNamedPipeW(
        WidePath(channel_name).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        sizeof(ChannelMessage) * 256, sizeof(ChannelMessage) * 256, 0, nullptr);
    run.connected_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    run.break_event =
        CreateEventW(nullptr, FALSE, FALSE, WidePath(BreakEventName(channel_name)).c_str());
    if (run.channel == INVALID_HANDLE_VALUE || run.connected_event == nullptr)
        return false;
    run.Listen();

    HANDLE child_input = nullptr;
    HANDLE child_output = nullptr;
    if (!MakePipe(child_input, run.input, true) || !MakePipe(run.output, child_output, false))
        return false;

    std::wstring line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, WidePath(arg));
    }
    std::string channel_entry = std::string(ChannelVariable) + "=";
    std::wstring environment;
    for (const std::string& entry : Environment()) {
        if (!entry.starts_with(channel_entry))
            environment += WidePath(entry) + L'\0';
    }
    environment += WidePath(channel_entry + channel_name) + L'\0';
    environment += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input;
    startup.hStdOutput = child_output;
    startup.hStdError = child_output;
    PROCESS_INFORMATION process{};
    BOOL started =
        CreateProcessW(WidePath(file).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP,
                       environment.data(), nullptr, &startup, &process);
    CloseIfOpen(child_input);
    CloseIfOpen(child_output);
    if (!started)
        return false;
    run.process = process.hProcess;
    run.job = CreateJobObjectW(nullptr, nullptr);
    if (run.job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(run.job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(run.job, process.hProcess);
    }
    ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    run.started = std::chrono::steady_clock::now();

    run.watch_console = ActiveBackend.exit.detach != nullptr &&
                        ActiveBackend.input.pump_input != nullptr && isatty(STDIN_FILENO) == 1;
    run.bounded_waits = !run.watch_console && ActiveBackend.input.wait_input != nullptr;
    run.saved_break = GetVector(BreakVector);
    ChildBreak = run.break_event;
    SetVector(BreakVector, ForwardBreak);
    run.ServeUntilEnd();
    DWORD exit_code = 0;
    GetExitCodeProcess(run.process, &exit_code);
    code = static_cast<std::uint8_t>(exit_code);
    return true;
}

} // namespace numora::dosio
