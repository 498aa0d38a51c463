// The stream back end through the probe program: bytes in, transcript out,
// exit codes, signals and hostile input.
#include "launch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string ProbePath()
{
    return numora::test_programs::BuiltProgram("dosio_probe");
}

struct ProbeRun {
    std::string output;
    int status = -1; // exit code, or 128 + signal when killed
};

// Leaves the file on disk and returns its name, so the caller has to unlink it. The template must
// be a writable array because mkstemp replaces the X's in place.
std::string TempFile(const std::string& contents)
{
    char name[] = "/tmp/numora-probe-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    std::size_t done = 0;
    // One write may take only part of a large input, so the loop goes on from the count already
    // written.
    while (done < contents.size()) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    return name;
}

// Starts the probe with standard input from `stdin_fd` and standard output
// into a pipe; returns the pid and the read end.
pid_t Spawn(int stdin_fd, int& out_fd)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    numora::test_programs::Launch launch;
    launch.command = {ProbePath()};
    launch.input = stdin_fd;
    launch.output = out[1];
    pid_t pid = numora::test_programs::Start(launch);
    // The parent must drop its copy of the write end, or reads from the pipe would never see end
    // of file after the probe exits.
    close(out[1]);
    out_fd = out[0];
    return pid;
}

// Returns all that was read, which can run past the marker when more bytes arrive in the same
// read. An empty marker means read to end of file.
std::string ReadUntil(int fd, const std::string& marker)
{
    std::string text;
    char buffer[4096];
    while (marker.empty() || text.find(marker) == std::string::npos) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// Input comes from a file rather than a pipe, so no writer has to run alongside the reading of the
// output.
ProbeRun RunProbe(const std::string& input)
{
    std::string path = TempFile(input);
    int in = open(path.c_str(), O_RDONLY);
    // The open descriptor keeps the contents readable after the name is gone, so nothing stays in
    // /tmp.
    unlink(path.c_str());
    int out = -1;
    pid_t pid = Spawn(in, out);
    close(in);
    ProbeRun run;
    // Output is drained before the wait: a probe blocked on a full pipe would never exit.
    run.output = ReadUntil(out, "");
    close(out);
    run.status = numora::test_programs::WaitFor(pid);
    return run;
}

// The transcript of a probe run that shows `rows` after the banner, with the
// exit procedure's "bye" at the cursor.
std::string Screen(const std::string& rows)
{
    return "dosio probe\n" + rows + "bye\n";
}

// Probe input and what the probe shows for it.
struct Case {
    const char* name;
    std::string input;
    std::string shown;
};

// Each case runs in a fresh process, so no cursor, hook or decoder state passes from one to the
// next.
void ExpectShown(std::span<const Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRun run = RunProbe(c.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, Screen(c.shown));
    }
}

// An extended key reaches the probe as 0 and then its scan code, so Up (48h) shows as [4800]. Byte
// E4h is echoed as a character and comes out of the transcript as the UTF-8 bytes CE A3.
TEST(Streams, KeyCodes)
{
    const Case cases[] = {
        {"up", "\x1b[A", "[4800]"},
        {"up ss3", "\x1bOA", "[4800]"},
        {"delete", "\x1b[3~", "[5300]"},
        {"f1 ss3", "\x1bOP", "[3B00]"},
        {"f1 vt220", "\x1b[11~", "[3B00]"},
        {"ctrl-c", "\x03", "[0003]"},
        {"escape", "\x1b", "[001B]"},
        {"escape then text", "\x1bx", "[001B]x"},
        {"shift+return kitty", "\x1b[13;2u", "[000D+S]\n"},
        {"shift+return modifyOtherKeys", "\x1b[27;2;13~", "[000D+S]\n"},
        {"shift+up", "\x1b[1;2A", "[4800+S]"},
        {"shift+tab", "\x1b[Z", "[0F00+S]"},
        {"backspace", "\x7f\x08", "[0008][0008]"},
        {"home end pgup pgdn", "\x1b[H\x1b[F\x1b[5~\x1b[6~", "[4700][4F00][4900][5100]"},
        {"cp437 byte", "\xe4", "\xce\xa3"},
    };
    ExpectShown(cases);
    // An LF right after a CR is dropped, any other LF is a Return.
    const Case returns[] = {
        {"cr, cr lf, lf, lf cr", "a\rb\r\nc\n\rd", "a\nb\nc\n\nd"},
        {"text between cr and lf", "a\rbc\nd\r\x1b[Ae", "a\nbc\nd\n[4800]e"},
        {"cr cr lf lf", "\ra\r\r\n\nb\r\n", "\na\n\n\nb\n"},
        {"lf after a sequence", "\x1b[A\n\x1b[B\r\n", "[4800]\n[5000]\n"},
    };
    ExpectShown(returns);
}

// The text around a dropped sequence shows that decoding resumes in the right place. In the
// control byte case the CR abandons the sequence yet still counts as a Return, hence the line
// break before z.
TEST(Streams, CutOffAndUnknownSequencesAreDropped)
{
    const Case cases[] = {
        {"csi at end", "a\x1b[", "a"},
        {"parameters at end", "a\x1b[1;", "a"},
        {"ss3 at end", "a\x1bO", "a"},
        {"unknown tilde", "\x1b[99~z", "z"},
        {"private marker", "\x1b[?1uz", "z"},
        {"intermediate", "\x1b[1 qz", "z"},
        {"overlong", "\x1b[" + std::string(200, '1') + "Az", "z"},
        {"cut by a control byte", "\x1b[1\x0dz", "\nz"},
        {"unknown code point", "\x1b[1114111uz", "z"},
        {"paste markers", "\x1b[200~x\x1b[201~", "x"},
    };
    ExpectShown(cases);
}

TEST(Streams, TranscriptOfAScrollingRunHasEveryRowOnceInOrder)
{
    std::string input;
    std::string rows;
    for (int i = 1; i <= 30; ++i) {
        std::string line = "line " + std::to_string(i) + "   "; // trailing blanks
        input += line + "\r";
        rows += "line " + std::to_string(i) + "\n";
    }
    ProbeRun run = RunProbe(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Screen(rows));

    // Blanks at the end of a row are trimmed, but empty rows are kept: three Returns after x give
    // three line ends.
    ProbeRun blanks = RunProbe("x   \r\r\r");
    EXPECT_EQ(blanks.output, Screen("x\n\n\n"));
}

// F6 is typed between b and c, yet "out" precedes even the banner, because the rows still on the
// screen are written later than bytes sent to the handle.
TEST(Streams, HandleOneBytesPassStraightThrough)
{
    ProbeRun run = RunProbe("ab\x1b[17~cd");
    EXPECT_EQ(run.output, "out\n" + Screen("abcd"));
}

// F3 installs the upper-casing filter before cd and F4 removes it before ef.
TEST(Streams, VectorHookSeesTheConsoleAndIsRestored)
{
    ProbeRun run = RunProbe("ab\x1b[13~cd\x1b[14~ef");
    EXPECT_EQ(run.output, Screen("abCDef"));
}

TEST(Streams, FunctionKeyEndsTheProgramThroughTheExitChain)
{
    ProbeRun run = RunProbe("ab\x1b[21~cd");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, Screen("ab"));
}

TEST(Streams, RandomBytesEndInACleanExit)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20261223);
    std::string input(1 << 20, '\0');
    for (char& c : input)
        c = static_cast<char>(random() & 0xFF);
    ProbeRun run = RunProbe(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("bye\n"), std::string::npos);
}

// A probe reading from a pipe that stays open, its first row already out.
struct LiveProbe {
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    std::string seen;

    LiveProbe()
    {
        int fds[2];
        // Close-on-exec keeps the probe from inheriting the write end of its own input, which
        // would stop that input from ever ending.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid = Spawn(fds[0], out);
        close(fds[0]);
        in = fds[1];
        Send(std::string(25, '\r')); // scrolls the banner out
        // The probe installs its exit procedure and break hook before it writes the banner, so
        // once the banner is seen a signal finds both in place.
        seen = ReadUntil(out, "dosio probe\n");
    }
    void Send(const std::string& bytes)
    {
        ssize_t n = write(in, bytes.data(), bytes.size());
        EXPECT_EQ(n, static_cast<ssize_t>(bytes.size()));
    }
    ~LiveProbe()
    {
        if (pid > 0)
            numora::test_programs::Stop(pid);
    }
    // Blocks until the probe closes its output. Unless a signal ends the probe, the caller must
    // first close `in` and set it to -1, which also prevents a second close here. Clearing pid
    // tells the destructor there is nothing left to stop.
    int Wait(std::string& rest)
    {
        rest = ReadUntil(out, "");
        int status = numora::test_programs::WaitFor(pid);
        pid = -1;
        if (in >= 0)
            close(in);
        close(out);
        return status;
    }
};

// Input stays open, so only the signal can end the probe; SIGTERM (15) gives 143 and SIGHUP (1)
// gives 129.
TEST(Streams, TerminationSignalEndsThroughTheExitChain)
{
    for (int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        LiveProbe probe;
        ASSERT_EQ(probe.seen.substr(0, 12), "dosio probe\n");
        kill(probe.pid, signal_number);
        std::string rest;
        EXPECT_EQ(probe.Wait(rest), 128 + signal_number);
        EXPECT_NE(rest.find("bye\n"), std::string::npos);
    }
}

TEST(Streams, SignalsReachAProgramThatComputes)
{
    {
        LiveProbe probe; // Ctrl-C breaks the computation, the program goes on
        probe.Send("\x1b[18~");
        // F7 clears BreakSeen before it writes this text, so a break sent after the text arrives
        // cannot be wiped out, which would leave the probe spinning.
        ASSERT_NE(ReadUntil(probe.out, "computing\n").find("computing\n"), std::string::npos);
        kill(probe.pid, SIGINT);
        probe.Send("x");
        close(probe.in);
        probe.in = -1;
        std::string rest;
        EXPECT_EQ(probe.Wait(rest), 0);
        EXPECT_NE(rest.find("<break>xbye\n"), std::string::npos);
    }
    {
        LiveProbe probe; // SIGTERM ends it through the exit chain
        probe.Send("\x1b[18~");
        ASSERT_NE(ReadUntil(probe.out, "computing\n").find("computing\n"), std::string::npos);
        kill(probe.pid, SIGTERM);
        std::string rest;
        EXPECT_EQ(probe.Wait(rest), 128 + SIGTERM);
        EXPECT_NE(rest.find("bye\n"), std::string::npos);
    }
}

// Here the probe is waiting for a key rather than computing. The three texts are looked for
// separately, so their order is not checked.
TEST(Streams, InterruptIsABreakNotAnExit)
{
    LiveProbe probe;
    ASSERT_EQ(probe.seen.substr(0, 12), "dosio probe\n");
    kill(probe.pid, SIGINT);
    probe.Send("x");
    close(probe.in);
    probe.in = -1;
    std::string rest;
    EXPECT_EQ(probe.Wait(rest), 0);
    EXPECT_NE(rest.find("<break>"), std::string::npos);
    EXPECT_NE(rest.find("x"), std::string::npos);
    EXPECT_NE(rest.find("bye\n"), std::string::npos);
}

} // namespace
