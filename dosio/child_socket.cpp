// The child's end of the channel on POSIX: its own stream socket, whose other
// end is handed to the parent over the inherited control socket, and a wake
// pipe that a signal writes to so that a key wait looks at it.
#include "dosio/child_channel.h"

#include "dosio/machine.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace numora::dosio::channel {

namespace {

// Connect sets these three together once every step has succeeded, so a failed attempt leaves
// IsOpen false. ChannelFd alone tells whether the channel is open.
int ChannelFd = -1;
int WakeRead = -1;
int WakeWrite = -1;

void DrainWake()
{
    char buffer[64];
    // The read end is non-blocking, so the loop stops once the pipe is empty; on a blocking pipe
    // it would hang here.
    while (read(WakeRead, buffer, sizeof buffer) > 0) {
    }
}

// Opens this process's own connection to the parent: a new stream socket
// whose other end is handed over the inherited control socket. Returns the
// connection (-1 when the parent cannot be reached).
int ConnectOver(int control)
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
    // The message carries its own reference to this end. A copy kept here would hold the
    // connection open after the parent is gone, and recv would never report the end.
    close(ends[1]);
    if (sent != 1) {
        close(ends[0]);
        return -1;
    }
    return ends[0];
}

// The parent's ChannelHello on `connection`, within ChannelHelloMilliseconds.
bool HelloArrives(int connection)
{
    ChannelMessage hello;
    auto* bytes = reinterpret_cast<std::uint8_t*>(&hello);
    std::size_t got = 0;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ChannelHelloMilliseconds);
    while (got < sizeof hello) {
        // The deadline is fixed once and each pass waits for what is left of it: after 500 ms of
        // the 2000, poll gets 1500. Partial messages and signals therefore cannot stretch the
        // wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        pollfd watch{connection, POLLIN, 0};
        if (left <= 0 || (poll(&watch, 1, static_cast<int>(left)) < 0 && errno != EINTR))
            return false;
        // An interrupted poll leaves revents at 0 and goes round again. A hangup passes on to
        // recv, whose result of 0 ends the wait.
        if ((watch.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        ssize_t n = recv(connection, bytes + got, sizeof hello - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return hello.service == ChannelHello;
}

} // namespace

bool Connect(const std::string& value)
{
    char* end = nullptr;
    long control = std::strtol(value.c_str(), &end, 10);
    // The whole text must be a number: "" and "12x" fail, and 0 to 2 are refused as the standard
    // streams.
    if (end == value.c_str() || *end != '\0' || control < 3 || control > 65535)
        return false;
    int connection = ConnectOver(static_cast<int>(control));
    close(static_cast<int>(control));
    if (connection >= 0 && !HelloArrives(connection)) {
        close(connection);
        connection = -1;
    }
    int wake[2] = {-1, -1};
    // Non-blocking at the write end too, so a signal handler never stalls on a full pipe.
    if (connection < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (connection >= 0)
            close(connection);
        return false;
    }
    ChannelFd = connection;
    WakeRead = wake[0];
    WakeWrite = wake[1];
    return true;
}

bool IsOpen()
{
    return ChannelFd >= 0;
}

bool Send(const ChannelMessage& message)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
    std::size_t sent = 0;
    while (sent < sizeof message) {
        // With MSG_NOSIGNAL a vanished parent gives an error to return as false, where SIGPIPE
        // would end the process.
        ssize_t n = send(ChannelFd, bytes + sent, sizeof message - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool Receive(std::uint8_t sequence, bool key_wait, ChannelMessage& answer)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(&answer);
    std::size_t got = 0;
    for (;;) {
        // Only the start of a message may be given up. Once some bytes are in, the rest must be
        // read, or the next call would begin mid-message.
        if (key_wait && got == 0) {
            pollfd watch[2] = {{ChannelFd, POLLIN, 0}, {WakeRead, POLLIN, 0}};
            if (poll(watch, 2, -1) < 0 && errno != EINTR)
                return false;
            // Drained before the flag is read: a signal arriving in between leaves a new byte that
            // wakes the next poll.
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
        // If key wait 7 was given up and request 8 follows, the late answer 7 is read whole and
        // dropped, then 8 is returned.
        if (answer.sequence == sequence)
            return true;
        got = 0;
    }
}

void Close()
{
    if (ChannelFd >= 0)
        close(ChannelFd);
    ChannelFd = -1;
}

int WakeFd()
{
    return WakeWrite;
}

} // namespace numora::dosio::channel
