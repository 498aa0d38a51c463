// Child back end: attaches to the parent's machine over the inherited channel;
// every console, video, cursor and keyboard service becomes a request to the
// parent, and a parent that goes away ends this program through its exit path.
#include "dosio/child.h"

#include "dosio/child_channel.h"
#include "dosio/command_interpreter.h"
#include "dosio/machine.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace numora::dosio {

namespace {

constexpr std::uint8_t ConsoleVector = 0x29;

// INT 29h as the machine starts (its console device): output reaching it
// belongs to the parent's console.
InterruptHandler DefaultConsoleHandler = nullptr;
bool ChannelLost = false;
bool Ending = false;
std::uint8_t NextSequence = 0;
// DOS 07h: the scan code an extended key still owes the next call.
bool ScanPending = false;
std::uint8_t PendingScan = 0;

// The parent is gone: the program ends through its exit path once; a key
// wanted after that can never come, so the process ends at once.
void LoseChannel(Service service)
{
    ChannelLost = true;
    if (!Ending) {
        Ending = true;
        Terminate(0);
    }
    if (service == Service::ReadKeyboard || service == Service::ConsoleInput)
        std::_Exit(0);
}

void Exchange(Service service, Regs& regs)
{
    if (ChannelLost) {
        LoseChannel(service);
        regs = Regs{};
        return;
    }
    ChannelMessage message;
    message.service = static_cast<std::uint8_t>(service);
    message.ax = regs.ax;
    message.bx = regs.bx;
    message.cx = regs.cx;
    message.dx = regs.dx;
    bool replies = ServiceReplies(message.service);
    if (replies)
        message.sequence = NextSequence++;
    if (!channel::Send(message)) {
        LoseChannel(service);
        regs = Regs{};
        return;
    }
    if (!replies)
        return;
    ChannelMessage answer;
    if (!channel::Receive(message.sequence, service == Service::ReadKeyboard, answer)) {
        LoseChannel(service);
        regs = Regs{};
        return;
    }
    regs = Regs{answer.ax, answer.bx, answer.cx, answer.dx};
}

// The routed services. A signal arriving inside one is held (the depth
// counts it as a service) and served once the outermost call is over.
// Console output goes to the parent's console unless this program hooked
// INT 29h itself (a window shell run as a child): then its hook sees it.
void ForwardToParent(Service service, Regs& regs)
{
    if (service == Service::ConsoleOutput && GetVector(ConsoleVector) != DefaultConsoleHandler) {
        Regs out;
        out.ax = static_cast<std::uint8_t>(regs.dx & 0xFF);
        CallInterrupt(ConsoleVector, out);
        return;
    }
    if (service == Service::ConsoleInput) {
        if (ScanPending) {
            ScanPending = false;
            regs.ax = PendingScan;
            return;
        }
        std::uint16_t key = ReadKeyboard();
        if ((key & 0xFF) == 0) {
            PendingScan = static_cast<std::uint8_t>(key >> 8);
            ScanPending = true;
        }
        regs.ax = static_cast<std::uint8_t>(key & 0xFF);
        return;
    }
    ServiceDepth = ServiceDepth + 1;
    Exchange(service, regs);
    ServiceDepth = ServiceDepth - 1;
    if (ServiceDepth == 0 && InSignalHandler == 0 &&
        (PendingBreak.load() != 0 || PendingTerminate.load() != 0))
        ServePendingSignals();
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void EndChild()
{
    BlockHostSignals();
}

void DetachChild()
{
    channel::Close();
    ChannelLost = true;
}

[[noreturn]] void EndChildProcess(std::uint8_t code)
{
    std::_Exit(code);
}

} // namespace

bool ServiceReplies(std::uint8_t service)
{
    switch (static_cast<Service>(service)) {
    case Service::ConsoleInput:
    case Service::GetVideoMode:
    case Service::GetCursorPos:
    case Service::ScreenRows:
    case Service::PeekVideo:
    case Service::ReadKeyboard:
    case Service::KeyAvailable:
    case Service::GetKeyboardFlags:
    case Service::GetViewSize:
    case Service::PasteUnderway:
        return true;
    default:
        return false;
    }
}

bool AttachedToParent()
{
    return channel::IsOpen();
}

void RunAsRouted(Service service, Regs& regs)
{
    ForwardToParent(service, regs);
}

bool TryAttachChild()
{
    ProvideComspec();
    const char* value = std::getenv(ChannelVariable);
    if (value == nullptr)
        return false;
    std::string channel_name = value;
    // This program's own children get a channel of their own.
#ifdef _WIN32
    _putenv_s(ChannelVariable, "");
#else
    unsetenv(ChannelVariable);
#endif
    if (!channel::Connect(channel_name))
        return false;
    ChannelLost = false;
    Ending = false;
    ScanPending = false;
    NextSequence = 0;

    Backend child;
    child.handles.write_standard_output = WriteStandardOutput;
    child.exit.begin_exit = EndChild;
    child.exit.detach = DetachChild;
    child.end_process = EndChildProcess;
    InitMachine(child);
    DefaultConsoleHandler = GetVector(ConsoleVector);
    RouteServices(ForwardToParent);
    InstallHostSignals(channel::WakeFd());
    return true;
}

} // namespace numora::dosio
