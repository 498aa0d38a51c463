// DOS exec, file-name parsing and the child channel, with the small dosio
// program child_probe as the child.
#include "dosio/child.h"
#include "dosio/command_interpreter.h"
#include "dosio/machine.h"
#include "dosio/scripted.h"
#include "launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace numora::dosio {
namespace {

std::string ProbePath()
{
    return test_programs::BuiltProgram("child_probe");
}

void StartWithPath(std::string path)
{
    scripted::Setup setup;
    setup.environment = {"PATH=" + std::move(path)};
    scripted::Start(setup);
}

// Probes each number with F_GETFD, which fails only for a closed descriptor, so equal counts
// before and after a call show that it left none open. Descriptors from 1024 up are not seen.
int OpenFdCount()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
    return count;
}

std::string Row(int row)
{
    return scripted::TrimmedRow(static_cast<std::uint8_t>(row));
}

// Runs Exec on a fresh scripted machine; the screen shows what the child wrote.
bool RunExec(std::string_view path, std::string_view tail, std::uint16_t& ax)
{
    StartWithPath("/usr/bin:/bin");
    Fcb fcb1;
    Fcb fcb2;
    return Exec(path, tail, fcb1, fcb2, ax);
}

TEST(ParseFileName, FillsTheFcbLikeDos)
{
    struct Case {
        std::string_view text;
        // Characters consumed, not characters kept: " numora.exe rest" gives 1 blank + 10 = 11,
        // and "verylongname.text" gives all 17 although only 8 + 3 are stored.
        std::size_t used;
        // 0 when the text names no drive, otherwise counted from A = 1, so "c:" gives 3.
        std::uint8_t drive;
        std::string_view name;
        std::string_view ext;
    };
    for (Case c : {Case{"/C numora", 0, 0, "        ", "   "},
                   Case{" numora.exe rest", 11, 0, "NUMORA  ", "EXE"},
                   Case{"c:foo.b", 7, 3, "FOO     ", "B  "}, Case{"*.DAT", 5, 0, "????????", "DAT"},
                   Case{"verylongname.text", 17, 0, "VERYLONG", "TEX"},
                   Case{",;=+ x", 6, 0, "X       ", "   "}, Case{"", 0, 0, "        ", "   "}}) {
        SCOPED_TRACE(c.text);
        Fcb fcb;
        // A leftover letter proves that the parser itself blanks the name, even for empty text or
        // a leading "/".
        fcb.name[0] = 'Z';
        EXPECT_EQ(ParseFileName(c.text, fcb), c.used);
        EXPECT_EQ(fcb.drive, c.drive);
        EXPECT_EQ(std::string_view(fcb.name, 8), c.name);
        EXPECT_EQ(std::string_view(fcb.ext, 3), c.ext);
    }
}

TEST(FindHostProgram, LooksBesideTheRunningExecutableThenOnPath)
{
    StartWithPath("/nonexistent:/bin");
    // PATH holds no folder with the probe here, so this hit can only come from the executable's
    // own folder. The strings are compared as they are, so NUMORA_BIN must spell that folder the
    // same way.
    EXPECT_EQ(FindHostProgram("child_probe"), ProbePath());
    EXPECT_EQ(FindHostProgram("sh"), "/bin/sh");
    EXPECT_EQ(FindHostProgram("no-such-program-here"), "");
    EXPECT_EQ(FindHostProgram("/etc/passwd"), ""); // not executable
    EXPECT_EQ(FindHostProgram(""), "");
}

TEST(Exec, AMissingProgramSetsCarryWithFileNotFound)
{
    for (std::string_view path : {"", "/nonexistent/prog", "C:\\NOPE.EXE"}) {
        SCOPED_TRACE(path);
        std::uint16_t ax = 0;
        EXPECT_TRUE(RunExec(path, "/C x", ax));
        // 2 is the DOS error code for a file that was not found.
        EXPECT_EQ(ax, 2);
        EXPECT_EQ(Row(0), "");
    }
}

TEST(Exec, ADosioChildUsesThisMachine)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    // The tail words are the child's arguments, taken literally.
    std::uint16_t ax = 0;
    scripted::Start();
    SetCursorPos(0, MakeCursor(3, 5));
    scripted::QueueKey(0x4800); // Up
    Fcb fcb;
    // Counted after Start, so whatever the machine itself holds open is in both counts.
    int fds = OpenFdCount();
    // The tail splits at the blank into "x;y" and "$(z)", which with the program name makes
    // args=3. A shell would have cut at the semicolon and tried to run z.
    EXPECT_FALSE(Exec(ProbePath(), "x;y $(z)", fcb, fcb, ax));
    EXPECT_EQ(OpenFdCount(), fds); // channel and terminal closed again
    EXPECT_EQ(ChildExitCode(), 7);
    // The five blanks are the columns left of the parent's cursor, which the child inherits; its
    // CR LF then puts the key line at column 0 of row 4.
    EXPECT_EQ(Row(3), "     args=3 cols=80 at 3,5");
    EXPECT_EQ(Row(4), "key=4800");
}

TEST(Exec, TheBuiltInInterpreterPassesWordsWithoutShellParsing)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    std::uint16_t ax = 0;
    StartWithPath("/usr/bin:/bin");
    scripted::QueueText("q");
    Fcb fcb;
    // After /C and the program come four words, ";echo", "leaked", "`echo" and "x`", so the probe
    // counts 5 with its own name.
    std::string tail = "/C " + ProbePath() + " ;echo leaked `echo x`";
    EXPECT_FALSE(Exec(BuiltinInterpreterPath, tail, fcb, fcb, ax));
    EXPECT_EQ(ChildExitCode(), 7);
    EXPECT_EQ(Row(0), "args=5 cols=80 at 0,0");
    EXPECT_EQ(Row(1), "key=0071");
    EXPECT_EQ(Row(2), "");
}

TEST(Exec, TheBreakKeyReachesTheChildsBreakHandler)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    // Ctrl-Break arrives while the parent serves the child's key read.
    StartWithPath("/usr/bin:/bin");
    scripted::QueueText("k");
    // The callback runs in the parent, while the probe's handler sits in another process. The
    // probe then polls with cursor calls for about a second, which gives the break time to cross
    // the channel.
    scripted::OnNextKeyRead([] {
        Regs regs;
        CallInterrupt(0x1B, regs);
    });
    std::uint16_t ax = 0;
    Fcb fcb;
    // The child hooks INT 1Bh in its own process; the parent's vector must come through unchanged.
    InterruptHandler before = GetVector(0x1B);
    EXPECT_FALSE(Exec(ProbePath(), "break", fcb, fcb, ax));
    EXPECT_EQ(ChildExitCode(), 5);
    EXPECT_EQ(Row(0), "break");
    EXPECT_EQ(GetVector(0x1B), before);
}

TEST(Exec, AChildThatDiesEndsTheExecCleanly)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    std::uint16_t ax = 0;
    EXPECT_FALSE(RunExec(ProbePath(), "die", ax));
    // A death by signal is reported the way shells do it, 128 plus the signal number: 137 for
    // SIGKILL.
    EXPECT_EQ(ChildExitCode(), 128 + SIGKILL);
    EXPECT_EQ(Row(0), "dying");
}

TEST(Exec, HostCommandOutputIsWrittenThroughTheConsoleAsText)
{
    // printf expands the escapes of its one argument.
    struct Case {
        std::string_view format;
        std::string_view shown;
    };
    // The doubled backslashes leave the escapes for printf to expand. Colour and title sequences
    // vanish from the text, each multi-byte UTF-8 character becomes a single "?", and the tab
    // after column 0 runs to column 8, leaving seven blanks.
    for (Case c : {Case{"\\033[1;31mred\\033[0m.", "red."}, Case{"\\033]0;title\\007x", "x"},
                   Case{"\\342\\234\\223ok\\316\\243", "?ok?"}, Case{"a\\tb", "a       b"},
                   Case{"one\\ntwo\\r2", "one"}}) {
        SCOPED_TRACE(c.format);
        std::uint16_t ax = 0;
        EXPECT_FALSE(RunExec("/usr/bin/printf", c.format, ax));
        EXPECT_EQ(ChildExitCode(), 0);
        EXPECT_EQ(Row(0), c.shown);
    }
    // Reads the screen of the last case, since each RunExec starts a new machine; the "one, two"
    // case must stay last.
    EXPECT_EQ(Row(1), "2wo"); // LF as CR LF, then CR back to the start
}

TEST(Exec, ADosioProgramStartedByAHostCommandAttachesToo)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    // env is a host command; the probe it starts finds the channel and reads
    // this machine's cursor, not a pseudo-terminal's.
    StartWithPath("/usr/bin:/bin");
    SetCursorPos(0, MakeCursor(3, 5));
    std::uint16_t ax = 0;
    Fcb fcb;
    EXPECT_FALSE(Exec("/usr/bin/env", ProbePath() + " where", fcb, fcb, ax));
    // env replaces itself with the probe, so the probe's own 4 arrives as the exit code.
    EXPECT_EQ(ChildExitCode(), 4);
    EXPECT_EQ(Row(3), "     at 3,5");
}

TEST(Exec, TheChildsKeyWaitEndsTheParentAtTheEndOfInput)
{
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
    // Scripted keys run out while the child waits: the parent ends through
    // its exit path and the child is not left behind.
    std::uint16_t ax = 0;
    // Separates the expected throw from a plain return of RunExec, which would otherwise pass
    // unnoticed.
    bool ended = false;
    try {
        RunExec(ProbePath(), "wait", ax);
    } catch (const scripted::ScriptedExit& exit) {
        ended = true;
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_TRUE(ended);
    // With WNOHANG a running child would give 0 and a zombie its pid; -1 means there is no child
    // at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1); // no child left, not even a zombie
}

// The parent's side of the handshake: the connection the child hands over.
int ReceiveConnection(int control)
{
    HandOver hand_over;
    msghdr& message = hand_over.message;
    // The descriptor travels as ancillary data beside a single data byte, so a result other than
    // 1, or no control header, means that nothing was handed over.
    if (recvmsg(control, &message, 0) != 1 || CMSG_FIRSTHDR(&message) == nullptr)
        return -1;
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof fd);
    return fd;
}

TEST(ChildChannel, AChildWhoseParentGoesAwayEndsThroughItsExitPath)
{
    int control[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, control), 0);
    test_programs::Launch launch;
    launch.command = {ProbePath(), "wait"};
    launch.environment = {std::string(ChannelVariable) + "=" + std::to_string(control[1])};
    launch.closed = {control[0]};
    pid_t pid = test_programs::Start(launch);
    close(control[1]);
    int connection = ReceiveConnection(control[0]);
    ASSERT_GE(connection, 0);
    ChannelMessage hello;
    hello.service = ChannelHello;
    ASSERT_EQ(send(connection, &hello, sizeof hello, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof hello));
    ChannelMessage request;
    ASSERT_EQ(recv(connection, &request, sizeof request, MSG_WAITALL),
              static_cast<ssize_t>(sizeof request));
    EXPECT_EQ(request.service, static_cast<std::uint8_t>(Service::ReadKeyboard));
    close(connection);
    close(control[0]);
    int code = test_programs::WaitFor(pid, std::chrono::seconds(5));
    ASSERT_NE(code, -1) << "the child hung after its parent went away";
    EXPECT_EQ(code, 0); // Terminate(0), not the probe's 3
}

// NUMORA_CHANNEL naming a socket whose other end never answers the hand-over
// (no parent's, or a parent that is gone), or one that is not a socket at
// all: the program runs on its own back end, as without the variable, once
// the handshake has waited its time.
TEST(ChildChannel, ADescriptorWithoutAParentsHandshakeIsNotUsed)
{
    int silent[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, silent), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    for (int channel : {silent[1], pipe_ends[0]}) {
        SCOPED_TRACE(channel == silent[1] ? "silent socket" : "pipe");
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        test_programs::Launch launch;
        launch.command = {ProbePath(), "where"};
        launch.environment = {std::string(ChannelVariable) + "=" + std::to_string(channel)};
        launch.input_file = "/dev/null";
        launch.output = out[1];
        launch.closed = {out[0]};
        pid_t pid = test_programs::Start(launch);
        close(out[1]);
        int code = test_programs::WaitFor(pid, std::chrono::seconds(10));
        std::string output = test_programs::ReadAll(out[0]);
        close(out[0]);
        ASSERT_NE(code, -1) << "the program waited on a channel nobody serves";
        EXPECT_EQ(code, 4); // "where" ran on its own screen
        EXPECT_NE(output.find("at 0,0"), std::string::npos) << output;
    }
    for (int fd : {silent[0], silent[1], pipe_ends[0], pipe_ends[1]})
        close(fd);
}

} // namespace
} // namespace numora::dosio
