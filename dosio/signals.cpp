// Host signals for the terminal and stream back ends: SIGINT is the PC's
// Ctrl-Break (INT 1Bh); SIGTERM, SIGHUP and every other signal whose default
// ends the process (but the synchronous faults) end the program through the
// exit path. A signal that lands inside a dosio service is held until the
// service is done, so handlers never see a half-updated machine; one that
// lands while the program computes acts at once, from the handler. A closed
// output (EPIPE, or a pipe whose reader is gone), like any output that
// cannot be written, is the end of the output: the program ends as at the
// end of its input.
#include "dosio/machine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace numora::dosio {

namespace {

std::array<int, 2> WakePipe = {-1, -1};
int ExtraWakeFd = -1;
volatile std::sig_atomic_t ExitBegun = 0;
volatile std::sig_atomic_t OutputClosed = 0;
// Ctrl-C signals so far, and whether one ends a write that waits for room
// (a batch); descriptors 1 and 2 given up so (not written again).
volatile std::sig_atomic_t BreakSignals = 0;
bool BreakEndsWrites = false;
std::array<bool, 3> WriteGivenUp{};
bool WatchOutput = false; // standard output is a pipe or socket: its reader may go

// Besides SIGTERM and SIGHUP, the signals whose default ends the process and
// that a program may be sent from outside (a CPU limit, a timer, a user's
// signal); each ends it through the exit path unless it is ignored or handled
// already (SIGIO is the terminal's input signal). The faults a program causes
// itself (SEGV, BUS, ILL, FPE, TRAP, SYS, ABRT) are not among them.
constexpr std::array ExitSignals = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

template <typename F> void ForEachExitSignal(F each)
{
    for (int signal_number : ExitSignals)
        each(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        each(signal_number);
}

// The output has ended: nothing more is written, and the program ends as at
// the end of its input (unless it is ending already).
void EndOfOutput()
{
    OutputClosed = 1;
    if (ExitBegun == 0 && PendingTerminate.load() == 0) {
        PendingTerminate = 1;
        WakeHost();
    }
}

void OnHostSignal(int signal_number)
{
    int saved_errno = errno;
    bool act_now = ServiceDepth == 0 && InSignalHandler == 0;
    if (signal_number == SIGINT)
        BreakSignals = BreakSignals + 1;
    if (signal_number == SIGINT)
        SignalBreak(act_now);
    else
        SignalTerminate(act_now, 128 + signal_number);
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
    ForEachExitSignal([&](int signal_number) { sigaddset(&set, signal_number); });
    return set;
}

} // namespace

void EndWritesOnBreak()
{
    BreakEndsWrites = true;
}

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
    ForEachExitSignal([&](int signal_number) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            sigaction(signal_number, &action, nullptr);
    });
    // A write to a closed pipe fails with EPIPE instead of killing the program
    // before its state is saved.
    std::signal(SIGPIPE, SIG_IGN);
    ExitBegun = 0;
    OutputClosed = 0;
    struct stat output {};
    WatchOutput = fstat(STDOUT_FILENO, &output) == 0 &&
                  (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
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
    // A pipe whose reader has gone reports POLLERR on its write end.
    pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                     {WakePipe[0], POLLIN, 0},
                     {WatchOutput && OutputClosed == 0 ? STDOUT_FILENO : -1, 0, 0}};
    int ready = poll(fds, 3, timeout_ms);
    if (ready == 0)
        return HostWait::Timeout;
    bool output_gone = ready > 0 && (fds[2].revents & (POLLERR | POLLHUP)) != 0;
    if (output_gone)
        EndOfOutput();
    if (ready < 0 || output_gone || (fds[1].revents & POLLIN) != 0) {
        char bytes[64];
        while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
        }
        return HostWait::Woken;
    }
    return HostWait::Input;
}

int WriteFully(int fd, const char* data, std::size_t size)
{
    if (fd == STDOUT_FILENO && OutputClosed != 0)
        return EPIPE;
    if ((fd == STDOUT_FILENO || fd == STDERR_FILENO) && WriteGivenUp[fd])
        return EINTR;
    int saved_errno = errno;
    const bool standard = fd == STDOUT_FILENO || fd == STDERR_FILENO;
    int error = ClosedAtStart(fd) ? EBADF : 0;
    while (error == 0 && size > 0) {
        std::size_t chunk = size;
        if (standard && BreakEndsWrites && BreakSignals != 0) {
            // After a Ctrl-C only what the descriptor takes at once is
            // written, a pipe's atomic size at a time: a reader that takes
            // nothing must not hold the exit, whether the Ctrl-C came during
            // the write or before it.
            pollfd room{fd, POLLOUT, 0};
            if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
                WriteGivenUp[fd] = true;
                errno = saved_errno;
                return EINTR;
            }
            chunk = std::min<std::size_t>(size, PIPE_BUF);
        }
        ssize_t n = write(fd, data, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, -1);
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (error != 0 && (fd != STDOUT_FILENO || error != EPIPE))
        NoteWriteFailure(fd, error);
    if (error != 0 && fd == STDOUT_FILENO)
        EndOfOutput();
    errno = saved_errno;
    return error;
}

bool StandardOutputReaderGone()
{
    static std::uint32_t asked_at = 0;
    if (!WatchOutput || OutputClosed != 0)
        return false;
    const std::uint32_t tick = TimerTicks();
    if (tick == asked_at)
        return false;
    asked_at = tick;
    // A pipe whose reader has gone reports POLLERR on its write end.
    pollfd output{STDOUT_FILENO, 0, 0};
    if (poll(&output, 1, 0) != 1 || (output.revents & (POLLERR | POLLHUP)) == 0)
        return false;
    NoteWriteFailure(STDOUT_FILENO, EPIPE);
    return true;
}

std::uint32_t TimerTicks()
{
    timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now); // a few nanoseconds: no clock read
#else
    clock_gettime(CLOCK_MONOTONIC, &now);
#endif
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                    static_cast<std::uint64_t>(now.tv_nsec / 1000000);
    return static_cast<std::uint32_t>(ms * TimerHertzTimes1000 / 1000000);
}

void EndHostProcess(std::uint8_t code)
{
    if (InSignalHandler != 0)
        _exit(code);
    std::exit(code);
}

void BlockHostSignals()
{
    ExitBegun = 1;
    sigset_t set = HostSignalSet();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

} // namespace numora::dosio
