// Child back end: attaches to the parent's machine over the inherited channel;
// every console, video, cursor and keyboard service becomes a request to the
// parent, and a parent that goes away ends this program through its exit path.
#include "dosio/child.h"

#include "dosio/command_interpreter.h"
#include "dosio/machine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace numora::dosio {

const char ChildMarker[] = "\x01numora-dosio-child-channel\x01";

namespace {

constexpr std::uint8_t ConsoleVector = 0x29;

int ChannelFd = -1;
// INT 29h as the machine starts (its console device): output reaching it
// belongs to the parent's console.
InterruptHandler DefaultConsoleHandler = nullptr;
int WakeRead = -1;
int WakeWrite = -1;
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
        _exit(0);
}

bool SendAll(const ChannelMessage& message)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
    std::size_t sent = 0;
    while (sent < sizeof message) {
        ssize_t n = send(ChannelFd, bytes + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void DrainWake()
{
    char buffer[64];
    while (read(WakeRead, buffer, sizeof buffer) > 0) {
    }
}

// Receives the answer numbered `sequence`; older answers (of a key wait that
// was given up) are dropped. A key wait gives up when termination is pending.
bool ReceiveAnswer(std::uint8_t sequence, bool key_wait, ChannelMessage& answer)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&answer);
    std::size_t got = 0;
    for (;;) {
        if (key_wait && got == 0) {
            pollfd watch[2] = {{ChannelFd, POLLIN, 0}, {WakeRead, POLLIN, 0}};
            if (poll(watch, 2, -1) < 0 && errno != EINTR)
                return false;
            if ((watch[1].revents & POLLIN) != 0)
                DrainWake();
            if (PendingTerminate.load() != 0) {
                answer = ChannelMessage{};
                return true;
            }
            if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
        }
        ssize_t n = recv(ChannelFd, bytes + got, sizeof answer - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
        if (got < sizeof answer)
            continue;
        if (answer.sequence == sequence)
            return true;
        got = 0;
    }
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
    if (!SendAll(message)) {
        LoseChannel(service);
        regs = Regs{};
        return;
    }
    if (!replies)
        return;
    ChannelMessage answer;
    if (!ReceiveAnswer(message.sequence, service == Service::ReadKeyboard, answer)) {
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
    if (ChannelFd >= 0)
        close(ChannelFd);
    ChannelFd = -1;
    ChannelLost = true;
}

[[noreturn]] void EndChildProcess(std::uint8_t code)
{
    _exit(code);
}

// Opens this process's own connection to the parent: a new stream socket
// whose other end is handed over the inherited control socket. Returns the
// connection (-1 when the parent cannot be reached).
int Connect(int control)
{
    struct stat info {};
    if (fstat(control, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    HandOver hand_over;
    msghdr& message = hand_over.message;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &ends[1], sizeof(int));
    ssize_t sent = 0;
    do {
        sent = sendmsg(control, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    close(ends[1]);
    if (sent != 1) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

} // namespace

bool AttachedToParent()
{
    return ChannelFd >= 0;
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
    char* end = nullptr;
    long control = std::strtol(value, &end, 10);
    unsetenv(ChannelVariable); // this program's own children get a channel of their own
    if (end == value || *end != '\0' || control < 3 || control > 65535)
        return false;
    int connection = Connect(static_cast<int>(control));
    close(static_cast<int>(control));
    int wake[2] = {-1, -1};
    if (connection < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (connection >= 0)
            close(connection);
        return false;
    }
    ChannelFd = connection;
    WakeRead = wake[0];
    WakeWrite = wake[1];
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
    InstallHostSignals(WakeWrite);
    return true;
}

} // namespace numora::dosio
