// Bytes the terminal back end writes for one character typed at the end of a
// line in inline mode: runs the dosio probe on a pseudo-terminal (80 x 24,
// cursor reported on row 5), types 60 characters one at a time and counts
// what comes back for each.
//
//   dosio_inline_bytes PROBE
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

int Master = -1;

// Reads what arrives until the terminal side has been quiet for `quiet_ms`;
// answers cursor position requests.
std::string Drain(int quiet_ms)
{
    std::string got;
    for (;;) {
        pollfd fd = {Master, POLLIN, 0};
        if (poll(&fd, 1, quiet_ms) <= 0)
            return got;
        char bytes[4096];
        ssize_t n = read(Master, bytes, sizeof bytes);
        if (n <= 0)
            return got;
        got.append(bytes, static_cast<std::size_t>(n));
        if (got.find("\x1b[6n") != std::string::npos) {
            got.erase(got.find("\x1b[6n"), 4);
            [[maybe_unused]] ssize_t w = write(Master, "\x1b[5;1R", 6);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dosio_inline_bytes PROBE\n");
        return 2;
    }
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
        return 1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ioctl(Master, TIOCSWINSZ, &size);
    std::string slave = ptsname(Master);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd = open(slave.c_str(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        close(Master);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string start = Drain(300);
    if (start.find("probe") == std::string::npos) {
        std::fprintf(stderr, "the probe did not start: %s\n", start.c_str());
        return 1;
    }
    constexpr int Typed = 60;
    std::vector<std::size_t> counts;
    for (int i = 0; i < Typed; ++i) {
        [[maybe_unused]] ssize_t w = write(Master, "x", 1);
        counts.push_back(Drain(30).size());
    }
    [[maybe_unused]] ssize_t w = write(Master, "\x1b[21~", 5); // F10 ends the probe
    Drain(200);
    waitpid(pid, nullptr, 0);
    std::size_t total = 0;
    for (std::size_t n : counts)
        total += n;
    std::printf("inline mode, one character typed at the end of a line: %.2f bytes written "
                "on average (min %zu, max %zu, %d characters; goal under 16)\n",
                static_cast<double>(total) / Typed, *std::min_element(counts.begin(), counts.end()),
                *std::max_element(counts.begin(), counts.end()), Typed);
    return 0;
}
