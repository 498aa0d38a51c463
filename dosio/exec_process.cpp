// The parent side of DOS exec: runs a host process on a pseudo-terminal with a
// channel and serves it until it ends (attached programs' requests, caught
// output, keys, the break key).
#include "dosio/child.h"
#include "dosio/machine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace numora::dosio {

namespace {

constexpr int PollMilliseconds = 20;
// How long keys wait for the child to announce that it speaks the channel
// (a program behind a launcher script or an emulator takes a while) before
// they go to its terminal; output on the terminal ends the wait at once.
constexpr std::chrono::milliseconds AnnouncementWait{2000};
constexpr int MaxDrainRounds = 64;
// How long a program let go at the end of input may take to end (and save).
constexpr int ChildEndMilliseconds = 10000;
// While a child writes, a host terminal shows what changed this often.
constexpr std::chrono::milliseconds PresentInterval{40};
constexpr std::uint8_t BreakVector = 0x1B;

// The running child, for the break forwarder (which runs in a signal handler).
volatile std::sig_atomic_t BreakPid = 0;
volatile std::sig_atomic_t BreakPtyMaster = -1;
volatile std::sig_atomic_t BreakOnChannel = 0;

// INT 1Bh while a child runs: empties this keyboard buffer, as the child's own
// break handler would, and passes the break on: as SIGINT to a dosio child,
// as the interrupt character on a host command's terminal.
void ForwardBreak(Regs& /*regs*/)
{
    std::uint16_t code = 0;
    while (KeyAvailable(code))
        ReadKeyboard();
    if (BreakOnChannel != 0) {
        kill(static_cast<pid_t>(BreakPid), SIGINT);
    } else if (BreakPtyMaster >= 0) {
        const char interrupt_char = 3;
        ssize_t ignored = write(BreakPtyMaster, &interrupt_char, 1);
        (void)ignored;
    }
}

// True when keys come from a host terminal that can be looked at without
// waiting (the scripted back end has no detach step; streams are no terminal).
bool WatchesHostTerminal()
{
    return ActiveBackend.exit.detach != nullptr && ActiveBackend.input.pump_input != nullptr &&
           isatty(STDIN_FILENO) == 1;
}

// The terminal's key wait, for at most `milliseconds`: it presents the screen
// and takes keys into the BIOS buffer; a break raised meanwhile (a Ctrl-C key)
// is served. Returns false when the terminal's input has ended.
bool PresentAndWait(int milliseconds)
{
    if (KeyBufferRoom() == 0) {
        PresentScreen();
        poll(nullptr, 0, milliseconds); // a full buffer makes the wait return at once
        return true;
    }
    bool more = WaitForInput(milliseconds);
    if (PendingBreak.load() != 0 || PendingTerminate.load() != 0)
        ServePendingSignals();
    return more;
}

bool SendMessage(int fd, const ChannelMessage& message)
{
    return send(fd, &message, sizeof message, MSG_NOSIGNAL) == sizeof message;
}

// Caught output of a host command, written through the console: escape
// sequences are dropped, tabs are already spaces (the terminal expands them),
// a multi-byte UTF-8 character shows as one '?'.
struct OutputFilter {
    enum class State : std::uint8_t { Text, Escape, Csi, String, StringEscape };
    State state = State::Text;
    int utf8_left = 0;

    void Put(std::uint8_t ch)
    {
        switch (state) {
        case State::Text:
            PutText(ch);
            return;
        case State::Escape:
            state = ch == '['                                            ? State::Csi
                    : (ch == ']' || ch == 'P' || ch == '_' || ch == '^') ? State::String
                                                                         : State::Text;
            return;
        case State::Csi:
            if (ch >= 0x40 && ch <= 0x7E)
                state = State::Text;
            return;
        case State::String:
            if (ch == 7)
                state = State::Text;
            else if (ch == 0x1B)
                state = State::StringEscape;
            return;
        case State::StringEscape:
            state = ch == '\\' ? State::Text : State::String;
            return;
        }
    }

    void PutText(std::uint8_t ch)
    {
        if (utf8_left > 0 && (ch & 0xC0) == 0x80) {
            if (--utf8_left == 0)
                ConsoleOutput('?');
            return;
        }
        utf8_left = 0;
        if (ch == 0x1B) {
            state = State::Escape;
        } else if (ch >= 0xC0 && ch <= 0xF7) {
            utf8_left = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : 1;
        } else if ((ch >= 0x20 && ch < 0x7F) || ch == '\r' || ch == '\n' || ch == '\b' || ch == 7) {
            ConsoleOutput(ch);
        }
    }
};

// The bytes a key sends to a host command's terminal.
std::string KeyBytes(std::uint16_t code)
{
    std::uint8_t ch = static_cast<std::uint8_t>(code & 0xFF);
    if (ch == 8)
        return "\x7F"; // the terminal's erase character
    if (ch != 0 && ch != 0xE0)
        return std::string(1, static_cast<char>(ch));
    switch (code >> 8) {
    case 0x48:
        return "\x1B[A";
    case 0x50:
        return "\x1B[B";
    case 0x4D:
        return "\x1B[C";
    case 0x4B:
        return "\x1B[D";
    case 0x47:
        return "\x1B[H";
    case 0x4F:
        return "\x1B[F";
    case 0x53:
        return "\x1B[3~";
    default:
        return {};
    }
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// One started child and what serves it. The destructor also runs when a key
// read ends the program (the scripted back end unwinds through here).
struct ChildRun {
    // One attached dosio program: the direct child, or one a host command
    // started.
    struct Connection {
        int fd = -1;
        std::vector<std::uint8_t> pending; // a partial message
    };

    pid_t pid = -1;
    int master = -1;
    int control = -1; // where attaching programs hand over their connections
    std::vector<Connection> connections;
    // The child wrote to its terminal: a host command, whose keys go there
    // while no program is attached.
    bool wrote_to_terminal = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool exited = false;
    bool input_ended = false;
    int status = 0;
    InterruptHandler saved_break = nullptr;
    OutputFilter filter;
    bool watch_terminal = false;
    // The back end's key wait is bounded (terminal, streams), so a wait for
    // keys can watch the child meanwhile and notice at once that it is gone.
    bool bounded_waits = false;
    bool screen_changed = false;
    std::chrono::steady_clock::time_point last_present{};

    ChildRun() = default;
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun()
    {
        if (saved_break != nullptr)
            SetVector(BreakVector, saved_break);
        BreakPid = 0;
        BreakPtyMaster = -1;
        BreakOnChannel = 0;
        for (Connection& connection : connections)
            CloseFd(connection.fd);
        CloseFd(control);
        CloseFd(master);
        if (pid > 0 && !exited)
            Reap();
    }

    // Waits for the child after its connections and terminal are gone: a dosio
    // child ends on its own, anything else gets SIGHUP, then SIGKILL.
    void Reap()
    {
        for (int tries = 0; tries < 50; ++tries) {
            if (CheckExited())
                return;
            usleep(20000);
        }
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        exited = true;
    }

    bool CheckExited()
    {
        if (exited)
            return true;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD))
            exited = true;
        return exited;
    }

    std::uint8_t ExitCode() const
    {
        if (WIFEXITED(status))
            return static_cast<std::uint8_t>(WEXITSTATUS(status));
        return WIFSIGNALED(status) ? static_cast<std::uint8_t>(128 + WTERMSIG(status)) : 0;
    }

    void DrainTerminal()
    {
        std::uint8_t buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                CloseFd(master);
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            filter.Put(buffer[i]);
        screen_changed = true;
        wrote_to_terminal = true;
    }

    // On a host terminal, what the child changed is shown every so often.
    void PresentChanges()
    {
        if (!watch_terminal || !screen_changed)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - last_present < PresentInterval)
            return;
        PresentScreen();
        screen_changed = false;
        last_present = std::chrono::steady_clock::now();
    }

    // Keys for a host command: everything this keyboard has, written to its
    // terminal; when input has ended, the end-of-file character once. A host
    // terminal is watched without waiting; scripted keys and streams are
    // taken as fast as they come.
    void PumpKeys()
    {
        if (master < 0 || input_ended)
            return;
        if (AttachedToParent()) {
            PumpParentKeys();
            return;
        }
        for (;;) {
            std::uint16_t code = 0;
            if (KeyAvailable(code)) {
                ReadKeyboard();
                SendKey(code);
                continue;
            }
            if (watch_terminal)
                return;
            if (bounded_waits) {
                if (!WaitForInput(0)) {
                    EndHostInput();
                    return;
                }
                if (!KeyAvailable(code))
                    return; // nothing yet: the next round looks again
                continue;
            }
            if (ActiveBackend.input.pump_input == nullptr ||
                !ActiveBackend.input.pump_input(true)) {
                EndHostInput();
                return;
            }
        }
    }

    // A parent that is itself a child takes its keys from its own parent,
    // which tells in its answer when its input has ended.
    void PumpParentKeys()
    {
        for (;;) {
            Regs regs;
            RunAsRouted(Service::KeyAvailable, regs);
            if (regs.cx != 0) {
                ReadKeyboard();
                SendKey(regs.ax);
                continue;
            }
            if (regs.dx != 0)
                EndHostInput();
            return;
        }
    }

    void EndHostInput()
    {
        input_ended = true;
        const char end_of_file = 4;
        ssize_t ignored = write(master, &end_of_file, 1);
        (void)ignored;
    }

    void SendKey(std::uint16_t code)
    {
        std::string bytes = KeyBytes(code);
        ssize_t ignored = write(master, bytes.data(), bytes.size());
        (void)ignored;
    }

    enum class KeyWait : std::uint8_t { Key, News, Ended };

    // Waits until a key is in this keyboard buffer, the program's connection
    // `fd` has news (the program is gone or no longer waits) or the input has
    // ended, presenting the screen meanwhile.
    KeyWait WaitWatching(int fd)
    {
        for (;;) {
            std::uint16_t code = 0;
            if (KeyAvailable(code))
                return KeyWait::Key;
            pollfd watch{fd, POLLIN, 0};
            if (poll(&watch, 1, 0) > 0)
                return KeyWait::News;
            if (!PresentAndWait(PollMilliseconds))
                return KeyWait::Ended;
            last_present = std::chrono::steady_clock::now();
        }
    }

    // KeyAvailable for the program on `fd`. Where keys only come by waiting
    // (streams, scripted), one is fetched first, so that the program can
    // tell a key that is not there yet from input that has ended: DX = 1.
    void ServeKeyAvailable(int fd, Regs& regs)
    {
        bool ended = false;
        std::uint16_t code = 0;
        if (!watch_terminal && !KeyAvailable(code)) {
            if (bounded_waits)
                ended = WaitWatching(fd) == KeyWait::Ended;
            else
                ended = ActiveBackend.input.pump_input == nullptr ||
                        !ActiveBackend.input.pump_input(true);
        }
        RunService(Service::KeyAvailable, regs);
        regs.dx = ended ? 1 : 0;
    }

    // A key for the program on `fd`. Where the key wait is bounded, it
    // watches the connection, so a program that dies meanwhile is noticed;
    // returns false when the connection has news. Elsewhere the key read
    // itself waits (and ends the program at the end of input), as it does
    // when the input has ended.
    bool WaitForKey(Connection& connection)
    {
        if (!watch_terminal && !bounded_waits)
            return true;
        KeyWait wait = WaitWatching(connection.fd);
        if (wait == KeyWait::Ended)
            LetGoAtEndOfInput(connection);
        return wait != KeyWait::News;
    }

    // The input has ended while the program waits for a key. It is let go as
    // when its parent is gone (it ends through its exit path, which saves its
    // state) and waited for, so that whoever ran this shell finds that state
    // on disk once the shell has ended. The key read that follows then ends
    // this program as the end of input does.
    void LetGoAtEndOfInput(Connection& connection)
    {
        CloseFd(connection.fd);
        for (int waited = 0; waited < ChildEndMilliseconds && !CheckExited();
             waited += PollMilliseconds)
            poll(nullptr, 0, PollMilliseconds);
    }

    void Serve(Connection& connection, ChannelMessage& message)
    {
        Regs regs{message.ax, message.bx, message.cx, message.dx};
        auto service = static_cast<Service>(message.service);
        if (message.service >= ServiceCount)
            return;
        if (service == Service::ReadKeyboard && !WaitForKey(connection))
            regs = Regs{}; // the program stopped waiting; the answer is discarded
        else if (AttachedToParent())
            RunAsRouted(service, regs);
        else if (service == Service::KeyAvailable)
            ServeKeyAvailable(connection.fd, regs);
        else
            RunService(service, regs);
        screen_changed = true;
        if (!ServiceReplies(message.service))
            return;
        SetAnswer(message, regs);
        if (!SendMessage(connection.fd, message))
            CloseFd(connection.fd);
    }

    void DrainConnection(Connection& connection)
    {
        std::uint8_t buffer[sizeof(ChannelMessage) * 256];
        ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                CloseFd(connection.fd);
            return;
        }
        std::vector<std::uint8_t>& pending = connection.pending;
        pending.insert(pending.end(), buffer, buffer + n);
        std::size_t used = 0;
        while (connection.fd >= 0 && pending.size() - used >= sizeof(ChannelMessage)) {
            ChannelMessage message;
            std::memcpy(&message, pending.data() + used, sizeof message);
            used += sizeof message;
            Serve(connection, message);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }

    // Whether the connection was made by the child itself (after any exec of
    // a launcher), not by a program it started.
    bool IsChildsOwn([[maybe_unused]] int fd) const
    {
#ifdef SO_PEERCRED
        ucred peer{};
        socklen_t size = sizeof peer;
        return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid;
#else
        return false;
#endif
    }

    // A program attaching: its connection arrives over the control socket.
    void AcceptConnection()
    {
        HandOver hand_over;
        msghdr& message = hand_over.message;
        ssize_t n = recvmsg(control, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                CloseFd(control); // nobody can attach any more
            return;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                Connection connection;
                std::memcpy(&connection.fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                // The handshake's answer: the program may use the channel now.
                ChannelMessage hello;
                hello.service = ChannelHello;
                if (!SendMessage(connection.fd, hello)) {
                    CloseFd(connection.fd);
                    continue;
                }
                if (IsChildsOwn(connection.fd))
                    BreakOnChannel = 1; // the child itself speaks the channel
                connections.push_back(std::move(connection));
            }
        }
    }

    std::size_t OpenConnections()
    {
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        return connections.size();
    }

    void ServeUntilEnd()
    {
        int drain_rounds = 0;
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            if (control >= 0)
                fds.push_back(pollfd{control, POLLIN, 0});
            for (const Connection& connection : connections)
                fds.push_back(pollfd{connection.fd, POLLIN, 0});
            if (master >= 0)
                fds.push_back(pollfd{master, POLLIN, 0});
            if (fds.empty()) {
                Reap();
                return;
            }
            int ready = poll(fds.data(), fds.size(), exited ? 0 : PollMilliseconds);
            if (ready < 0 && errno != EINTR)
                return;
            // Connections accepted now are polled from the next round on.
            std::size_t known = connections.size();
            for (const pollfd& entry : fds) {
                if (ready <= 0 || entry.revents == 0)
                    continue;
                if (entry.fd == control) {
                    AcceptConnection();
                } else if (entry.fd == master) {
                    DrainTerminal();
                } else {
                    for (std::size_t i = 0; i < known; ++i) {
                        if (connections[i].fd == entry.fd)
                            DrainConnection(connections[i]);
                    }
                }
            }
            // Keys go to a host command's terminal unless a program attached
            // over the channel takes them; until the child has written to its
            // terminal, they wait a while for such a program to announce itself.
            if (OpenConnections() == 0 &&
                (wrote_to_terminal ||
                 std::chrono::steady_clock::now() - started >= AnnouncementWait))
                PumpKeys();
            PresentChanges();
            // Once the child has ended, what it left is shown; a descendant
            // that keeps writing is not waited for.
            if (exited && (ready == 0 || ++drain_rounds > MaxDrainRounds))
                return;
            CheckExited();
        }
    }
};

struct Argv {
    std::vector<std::string> storage;
    std::vector<char*> pointers;
    explicit Argv(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string& word : storage)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
};

bool OpenTerminal(int& master, int& slave)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
        return false;
    slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        return false;
    termios modes{};
    if (tcgetattr(slave, &modes) == 0) {
        modes.c_oflag |= TAB3;     // tabs reach the window as spaces
        modes.c_lflag &= ~ECHOCTL; // a forwarded break leaves no "^C" behind
        tcsetattr(slave, TCSANOW, &modes);
    }
    winsize size{};
    size.ws_col = GetVideoMode().columns;
    size.ws_row = ScreenRows();
    ioctl(slave, TIOCSWINSZ, &size);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

// In the forked child: only async-signal-safe calls until execve.
// A failed execve is told to the parent through `failure` (closed on exec).
[[noreturn]] void StartChildImage(const char* file, char* const* argv, char* const* envp, int slave,
                                  int channel_end, int failure)
{
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (channel_end >= 0)
        fcntl(channel_end, F_SETFD, 0);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    for (int sig :
         {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH})
        sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(file, argv, envp);
    int error = errno;
    ssize_t ignored = write(failure, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

} // namespace

bool RunHostProgram(const std::string& file, const std::vector<std::string>& args,
                    std::uint8_t& code)
{
    ChildRun run;
    int slave = -1;
    int sockets[2] = {-1, -1};
    if (!OpenTerminal(run.master, slave)) {
        CloseFd(slave);
        return false;
    }
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        CloseFd(slave);
        return false;
    }
    std::vector<std::string> environment;
    std::string channel_entry = std::string(ChannelVariable) + "=";
    for (const std::string& entry : Environment()) {
        if (!entry.starts_with(channel_entry))
            environment.push_back(entry);
    }
    environment.push_back(channel_entry + std::to_string(sockets[1]));
    Argv argv(args);
    Argv envp(std::move(environment));
    int failure[2] = {-1, -1};
    if (pipe2(failure, O_CLOEXEC) != 0) {
        CloseFd(slave);
        return false;
    }

    run.pid = fork();
    if (run.pid == 0)
        StartChildImage(file.c_str(), argv.pointers.data(), envp.pointers.data(), slave, sockets[1],
                        failure[1]);
    CloseFd(slave);
    CloseFd(sockets[1]);
    CloseFd(failure[1]);
    run.control = sockets[0];
    if (run.pid < 0) {
        run.exited = true;
        CloseFd(failure[0]);
        return false;
    }
    int error = 0;
    ssize_t told = 0;
    do {
        told = read(failure[0], &error, sizeof error);
    } while (told < 0 && errno == EINTR);
    CloseFd(failure[0]);
    if (told > 0) {
        run.Reap();
        return false; // the program could not be started
    }
    BreakPid = run.pid;
    BreakPtyMaster = run.master;
    BreakOnChannel = 0; // until a program attaches
    run.watch_terminal = WatchesHostTerminal();
    run.bounded_waits = ActiveBackend.input.wait_input != nullptr;
    run.saved_break = GetVector(BreakVector);
    SetVector(BreakVector, ForwardBreak);
    run.ServeUntilEnd();
    if (!run.exited)
        run.Reap();
    code = run.ExitCode();
    return true;
}

} // namespace numora::dosio
