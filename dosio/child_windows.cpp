// The child's end of the channel on Windows: the parent's named pipe, which
// NUMORA_CHANNEL names (it passes through cmd.exe with the environment).
#include "dosio/child_channel.h"
#include "dosio/host_windows.h"
#include "dosio/machine.h"

#include <windows.h>

namespace numora::dosio::channel {

namespace {

HANDLE Pipe = INVALID_HANDLE_VALUE;
HANDLE BreakEvent = nullptr;

// The parent's Ctrl-Break, passed on through the break event.
DWORD WINAPI WatchBreaks(void* /*unused*/)
{
    while (WaitForSingleObject(BreakEvent, INFINITE) == WAIT_OBJECT_0)
        RaiseHostBreak();
    return 0;
}
// A key wait looks at a pending termination this often.
constexpr DWORD KeyWaitPollMilliseconds = 5;

bool ReadExactly(void* data, DWORD size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        if (!ReadFile(Pipe, bytes, size, &got, nullptr) || got == 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

// The parent's ChannelHello on the pipe, within ChannelHelloMilliseconds.
bool HelloArrives()
{
    ULONGLONG deadline = GetTickCount64() + ChannelHelloMilliseconds;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(Pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available >= sizeof(ChannelMessage))
            break;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(KeyWaitPollMilliseconds);
    }
    ChannelMessage hello;
    return ReadExactly(&hello, sizeof hello) && hello.service == ChannelHello;
}

} // namespace

bool Connect(const std::string& value)
{
    // Only a local pipe of the parent's naming: a value that named some
    // other file would have the messages written into it.
    constexpr std::string_view Prefix = "\\\\.\\pipe\\numora-channel-";
    if (!value.starts_with(Prefix))
        return false;
    std::wstring name = WidePath(value);
    for (int tries = 0; tries < 20; ++tries) {
        Pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
        if (Pipe != INVALID_HANDLE_VALUE)
            break;
        if (GetLastError() != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), 500))
            return false;
    }
    if (Pipe == INVALID_HANDLE_VALUE)
        return false;
    // Opening the pipe tells the parent that a program speaking the channel
    // runs; its hello says that the pipe is the parent's and is served.
    if (!HelloArrives()) {
        Close();
        return false;
    }
    BreakEvent = OpenEventW(SYNCHRONIZE, FALSE, WidePath(BreakEventName(value)).c_str());
    if (BreakEvent != nullptr)
        CreateThread(nullptr, 0, WatchBreaks, nullptr, 0, nullptr);
    return true;
}

bool IsOpen()
{
    return Pipe != INVALID_HANDLE_VALUE;
}

bool Send(const ChannelMessage& message)
{
    DWORD written = 0;
    return WriteFile(Pipe, &message, sizeof message, &written, nullptr) &&
           written == sizeof message;
}

bool Receive(std::uint8_t sequence, bool key_wait, ChannelMessage& answer)
{
    for (;;) {
        while (key_wait) {
            DWORD available = 0;
            if (!PeekNamedPipe(Pipe, nullptr, 0, nullptr, &available, nullptr))
                return false;
            if (available > 0)
                break;
            if (PendingTerminate.load() != 0) {
                answer = ChannelMessage{};
                return true;
            }
            Sleep(KeyWaitPollMilliseconds);
        }
        if (!ReadExactly(&answer, sizeof answer))
            return false;
        if (answer.sequence == sequence)
            return true;
    }
}

void Close()
{
    if (Pipe != INVALID_HANDLE_VALUE)
        ::CloseHandle(Pipe);
    Pipe = INVALID_HANDLE_VALUE;
}

int WakeFd()
{
    return -1;
}

} // namespace numora::dosio::channel
