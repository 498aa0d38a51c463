// Host signals for the terminal and stream back ends: SIGINT is the PC's
// Ctrl-Break (INT 1Bh), SIGTERM and SIGHUP end the program through the exit
// path. A signal that lands inside a dosio service is held until the service
// is done, so handlers never see a half-updated machine; one that lands while
// the program computes acts at once, from the handler.
#include "dosio/machine.h"

#include <array>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace numora::dosio {

namespace {

std::array<int, 2> WakePipe = {-1, -1};
int ExtraWakeFd = -1;

void OnHostSignal(int signal_number)
{
    int saved_errno = errno;
    bool act_now = ServiceDepth == 0 && InSignalHandler == 0;
    if (signal_number == SIGINT) {
        if (act_now) {
            InSignalHandler = 1;
            Regs regs;
            CallInterrupt(0x1B, regs);
            InSignalHandler = 0;
        } else {
            PendingBreak = 1;
            WakeHost();
        }
    } else {
        int code = 128 + signal_number;
        if (act_now) {
            InSignalHandler = 1;
            Terminate(static_cast<std::uint8_t>(code));
        }
        PendingTerminate = code + 1;
        WakeHost();
    }
    errno = saved_errno;
}

sigset_t HostSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGIO); // the terminal's input signal
    return set;
}

} // namespace

void InstallHostSignals(int wake_fd)
{
    ExtraWakeFd = wake_fd;
    if (WakePipe[0] < 0 && pipe2(WakePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        WakePipe = {-1, -1};
    struct sigaction action {};
    action.sa_handler = OnHostSignal;
    action.sa_mask = HostSignalSet();
    action.sa_flags = 0; // no SA_RESTART: a key wait wakes up
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

void WakeHost()
{
    int saved_errno = errno;
    char byte = 1;
    for (int fd : {WakePipe[1], ExtraWakeFd})
        if (fd >= 0) [[maybe_unused]]
            ssize_t n = write(fd, &byte, 1);
    errno = saved_errno;
}

HostWait WaitHostInput(int timeout_ms)
{
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    int ready = poll(fds, 2, timeout_ms);
    if (ready == 0)
        return HostWait::Timeout;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
        char bytes[64];
        while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
        }
        return HostWait::Woken;
    }
    return HostWait::Input;
}

void WriteFully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void EndHostProcess(std::uint8_t code)
{
    if (InSignalHandler != 0)
        _exit(code);
    std::exit(code);
}

void BlockHostSignals()
{
    sigset_t set = HostSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

} // namespace numora::dosio
