// Host signals for the terminal and stream back ends: SIGINT is the PC's
// Ctrl-Break (INT 1Bh), SIGTERM and SIGHUP end the program through the exit
// path. A signal that lands inside a dosio service is held until the service
// is done, so handlers never see a half-updated machine; one that lands while
// the program computes acts at once, from the handler.
#include "dosio/machine.h"

#include <cerrno>

#include <unistd.h>

namespace numora::dosio {

namespace {

int WakeFd = -1;

void Wake()
{
    if (WakeFd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(WakeFd, &byte, 1);
    }
}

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
            Wake();
        }
    } else {
        int code = 128 + signal_number;
        if (act_now) {
            InSignalHandler = 1;
            Terminate(static_cast<std::uint8_t>(code));
        }
        PendingTerminate = code + 1;
        Wake();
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
    return set;
}

} // namespace

void InstallHostSignals(int wake_fd)
{
    WakeFd = wake_fd;
    struct sigaction action {};
    action.sa_handler = OnHostSignal;
    action.sa_mask = HostSignalSet();
    action.sa_flags = 0; // no SA_RESTART: a key wait wakes up
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

void BlockHostSignals()
{
    sigset_t set = HostSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

} // namespace numora::dosio
