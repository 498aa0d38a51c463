// Host signals on Windows: Ctrl-C and Ctrl-Break from the console control
// handler are the PC's Ctrl-Break (INT 1Bh); the console's close, logoff and
// shutdown events end the program through the exit path. The handler runs on
// a thread of its own: it stops the main thread while it looks at the
// machine, so INT 1Bh and the exit path see it as a signal handler would, and
// an event that lands inside a dosio service is held until the service is
// done. Also puts the standard streams into binary mode (no CR LF
// translation, no Ctrl-Z end of file).
#include "dosio/host_windows.h"
#include "dosio/machine.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <windows.h>

namespace numora::dosio {

namespace {

HANDLE WakeEvent = nullptr;
HANDLE MainThread = nullptr;
std::atomic<bool> Blocked{false};

// Exit codes as a POSIX host gives them for SIGHUP and SIGTERM.
constexpr int CloseExitCode = 128 + 1;
constexpr int ShutdownExitCode = 128 + 15;
// A pipe has no waitable state: its input is looked for this often.
constexpr DWORD PipePollMilliseconds = 5;

// Stops the main thread; true when it is outside any service, so that the
// caller may act on the machine now.
bool StopMainThread(bool& stopped)
{
    stopped = MainThread != nullptr && SuspendThread(MainThread) != static_cast<DWORD>(-1);
    return stopped && ServiceDepth == 0 && InSignalHandler == 0;
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    bool is_break = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (Blocked.load()) {
        if (is_break)
            return TRUE;
        Sleep(INFINITE); // the exit path is running and ends the process
    }
    if (is_break) {
        RaiseHostBreak();
        return TRUE;
    }
    int code = event == CTRL_CLOSE_EVENT ? CloseExitCode : ShutdownExitCode;
    bool stopped = false;
    SignalTerminate(StopMainThread(stopped), code);
    if (stopped)
        ResumeThread(MainThread);
    Sleep(INFINITE); // returning would end the process before the state is saved
    return TRUE;
}

bool WokenNow()
{
    return WaitForSingleObject(WakeEvent, 0) == WAIT_OBJECT_0;
}

} // namespace

void RaiseHostBreak()
{
    if (Blocked.load())
        return;
    bool stopped = false;
    SignalBreak(StopMainThread(stopped));
    if (stopped)
        ResumeThread(MainThread);
}

void InstallHostSignals(int /*wake_fd*/)
{
    _setmode(STDIN_FILENO, _O_BINARY);
    _setmode(STDOUT_FILENO, _O_BINARY);
    Blocked = false;
    if (WakeEvent == nullptr)
        WakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (MainThread == nullptr)
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &MainThread,
                        0, FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WakeHost()
{
    if (WakeEvent != nullptr)
        SetEvent(WakeEvent);
}

HostWait WaitHostInput(int timeout_ms)
{
    HANDLE input = HostHandle(STDIN_FILENO);
    DWORD type = GetFileType(input);
    if (type == FILE_TYPE_CHAR && GetConsoleMode(input, &type)) {
        HANDLE handles[2] = {WakeEvent, input};
        DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
        DWORD ready = WaitForMultipleObjects(2, handles, FALSE, limit);
        if (ready == WAIT_TIMEOUT)
            return HostWait::Timeout;
        return ready == WAIT_OBJECT_0 + 1 ? HostWait::Input : HostWait::Woken;
    }
    if (type != FILE_TYPE_PIPE)
        return WokenNow() ? HostWait::Woken : HostWait::Input;
    DWORD waited = 0;
    for (;;) {
        DWORD available = 0;
        // A broken pipe reads as the end of input, which read() then reports.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) || available > 0)
            return HostWait::Input;
        if (timeout_ms >= 0 && waited >= static_cast<DWORD>(timeout_ms))
            return HostWait::Timeout;
        if (WaitForSingleObject(WakeEvent, PipePollMilliseconds) == WAIT_OBJECT_0)
            return HostWait::Woken;
        waited += PipePollMilliseconds;
    }
}

int WriteFully(int fd, const char* data, std::size_t size)
{
    HANDLE handle = HostHandle(fd);
    int error = 0;
    while (size > 0) {
        DWORD chunk = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
            // The host's reason as the C library names it.
            switch (GetLastError()) {
            case ERROR_BROKEN_PIPE:
            case ERROR_NO_DATA:
                error = EPIPE;
                break;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                error = ENOSPC;
                break;
            case ERROR_INVALID_HANDLE:
                error = EBADF;
                break;
            default:
                error = EIO;
                break;
            }
            break;
        }
        data += written;
        size -= written;
    }
    if (error != 0 && (fd != STDOUT_FILENO || error != EPIPE))
        NoteWriteFailure(fd, error);
    return error;
}

// A pipe's reader that went away is found by the next write.
bool StandardOutputReaderGone()
{
    return false;
}

std::uint32_t TimerTicks()
{
    return static_cast<std::uint32_t>(GetTickCount64() * TimerHertzTimes1000 / 1000000);
}

void EndHostProcess(std::uint8_t code)
{
    if (InSignalHandler != 0)
        _exit(code);
    std::exit(code);
}

void BlockHostSignals()
{
    Blocked = true;
}

} // namespace numora::dosio
