// The window shell's run on the scripted machine: the frame, the hook on
// INT 29h, the interpreter started inside the window, the exit.
#include "dosio/machine.h"
#include "dosio/scripted.h"
#include "host_programs.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace numora::shell {
namespace {

namespace scripted = dosio::scripted;

// The exit code of a RunShell that ends through Terminate.
int RunShellToEnd()
{
    try {
        RunShell();
    } catch (const scripted::ScriptedExit& exit) {
        return exit.code;
    }
    return -1;
}

void StartShell(std::vector<std::string> environment, std::string tail)
{
    scripted::Setup setup;
    setup.name = "numshell";
    setup.environment = std::move(environment);
    setup.command_tail = std::move(tail);
    scripted::Start(setup);
    InitShell();
}

std::string ProbePath()
{
    return numora::test_programs::BuiltProgram("child_probe");
}

// What the window shows: rows 7..14, columns 21..60, trailing blanks cut.
std::vector<std::string> WindowText()
{
    std::vector<std::string> rows;
    for (int row = 6; row <= 13; ++row) {
        rows.push_back(scripted::TrimmedRow(static_cast<std::uint8_t>(row), 20, 40));
    }
    return rows;
}

// The picture outside the inner window: bands, blue sides, black elsewhere.
void ExpectFrame()
{
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            std::uint16_t cell =
                scripted::Cell(static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col));
            bool band_cols = col >= 19 && col <= 60;
            bool inner = row >= 6 && row <= 13 && col >= 20 && col <= 59;
            SCOPED_TRACE(testing::Message() << "row " << row + 1 << " col " << col + 1);
            if (inner) {
                EXPECT_EQ(cell >> 8, 0x1E);
            } else if (band_cols && row == 5) {
                EXPECT_EQ(cell, 0x10DF);
            } else if (band_cols && row == 14) {
                EXPECT_EQ(cell, 0x10DC);
            } else if (band_cols && row >= 6 && row <= 13) {
                EXPECT_EQ(cell, 0x1020);
            } else {
                EXPECT_EQ(cell & 0x70FF, 0x0020); // black background, blank
            }
        }
    }
}

void SentinelHook(dosio::Regs& /*regs*/) {}

// INT 29h as the exit chain finds it, before the final exit step restores
// the vectors of the start.
dosio::InterruptHandler Int29AtExit = nullptr;
void RecordInt29()
{
    Int29AtExit = dosio::GetVector(0x29);
}

// The window stays empty; the status, 127 as shells give it, says that
// nothing could be started.
TEST(ShellRun, WithoutAWorkingInterpreterTheFrameIsDrawnAndNothingReported)
{
    struct Case {
        const char* name;
        std::vector<std::string> environment;
    };
    std::vector<Case> cases = {
        {"no COMSPEC", {"PATH=/usr/bin:/bin"}},
        {"empty COMSPEC", {"COMSPEC="}},
        {"missing program", {"COMSPEC=/nonexistent/command.com"}},
        {"lower-case name is not COMSPEC", {"comspec=/bin/true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartShell(c.environment, "numora");
        dosio::SetVector(0x29, SentinelHook);
        dosio::SetExitProc(RecordInt29);
        Int29AtExit = nullptr;
        EXPECT_EQ(RunShellToEnd(), 127);
        ExpectFrame();
        for (const std::string& row : WindowText())
            EXPECT_EQ(row, "");
        EXPECT_EQ(dosio::GetCursorPos(0), dosio::MakeCursor(20, 0));
        EXPECT_EQ(Int29AtExit, &SentinelHook);
        EXPECT_EQ(Window.x1, 1);
        EXPECT_EQ(Window.y2, 25);
        // The frame, bands included, is what a small host keeps in view.
        EXPECT_TRUE(dosio::ViewFocus.set);
        EXPECT_EQ(dosio::ViewFocus.top_left, dosio::MakeCursor(5, 19));
        EXPECT_EQ(dosio::ViewFocus.bottom_right, dosio::MakeCursor(14, 60));
    }
}

TEST(ShellRun, APathOrWordTooLongForDosIsNotCutToAnotherProgram)
{
    // Each text, cut to DOS's limit, would name the probe ("//...//probe").
    std::string probe = ProbePath();
    if (probe.size() >= 79)
        GTEST_SKIP() << "the build folder's path is too long for this case";
    std::string long_path = std::string(79 - probe.size(), '/') + probe + "x";
    std::string long_word = std::string(123 - probe.size(), '/') + probe + "x";
    struct Case {
        std::string comspec;
        std::string word;
    };
    for (const Case& c : {Case{long_path, "numora"}, Case{"C:\\COMMAND.COM", long_word}}) {
        SCOPED_TRACE(c.comspec + " " + c.word);
        StartShell({"COMSPEC=" + c.comspec}, c.word);
        scripted::QueueText("k");
        EXPECT_EQ(RunShellToEnd(), 127);
        ExpectFrame();
        for (const std::string& row : WindowText())
            EXPECT_EQ(row, "");
    }
}

// Vectors as the child's key read finds them.
dosio::InterruptHandler Int23WhileChildRuns = nullptr;
dosio::InterruptHandler Int29WhileChildRuns = nullptr;
void RecordChildVectors()
{
    Int23WhileChildRuns = dosio::GetVector(0x23);
    Int29WhileChildRuns = dosio::GetVector(0x29);
}

TEST(ShellRun, TheChildRunsInsideTheWindowAndItsExitCodeIsNotPassedOn)
{
#ifndef _WIN32 // a Windows test and the child it starts both run under Wine
    if (numora::test_programs::Emulated())
        GTEST_SKIP() << numora::test_programs::ChildOfEmulatedProgram;
#endif
    StartShell({"COMSPEC=C:\\COMMAND.COM"}, ProbePath() + " ignored words");
    dosio::SetVector(0x29, SentinelHook);
    dosio::SetExitProc(RecordInt29);
    Int29AtExit = nullptr;
    dosio::SwapVectors(); // to read the vectors from before the start-up
    dosio::InterruptHandler int23_before_start = dosio::GetVector(0x23);
    dosio::SwapVectors();
    dosio::InterruptHandler int23_run_time = dosio::GetVector(0x23);
    ASSERT_NE(int23_before_start, int23_run_time);
    scripted::QueueText("k");
    scripted::OnNextKeyRead(RecordChildVectors);
    EXPECT_EQ(RunShellToEnd(), 0);
    // The child ran with the vectors from before the start-up, INT 29h hooked.
    EXPECT_EQ(Int23WhileChildRuns, int23_before_start);
    EXPECT_EQ(Int29WhileChildRuns, &ShellOutputHook);
    EXPECT_EQ(dosio::ChildExitCode(), 7);
    ExpectFrame();
    // Only the first word reached the interpreter (args=1); the child read
    // the BIOS cursor at the window's top left and wrote through INT 29h.
    std::vector<std::string> expected = {
        "args=1 cols=80 at 6,20", "key=006B", "", "", "", "", "", ""};
    EXPECT_EQ(WindowText(), expected);
    EXPECT_EQ(Int29AtExit, &SentinelHook);
    EXPECT_EQ(dosio::GetCursorPos(0), dosio::MakeCursor(20, 0));
}

TEST(ShellRun, HostCommandOutputIsCaughtIntoTheWindow)
{
#ifdef _WIN32
    GTEST_SKIP() << "runs POSIX host commands (uname, sh) as the interpreter's words";
#endif
    StartShell({"COMSPEC=C:\\COMMAND.COM", "PATH=/usr/bin:/bin"}, "uname");
    EXPECT_EQ(RunShellToEnd(), 0);
    ExpectFrame();
    EXPECT_EQ(WindowText()[0], "Linux");
    EXPECT_EQ(WindowText()[1], "");
    EXPECT_EQ(dosio::ChildExitCode(), 0);
}

// A command that cannot be started ends the shell with 127, as shells say
// so; the window is as it always was.
TEST(ShellRun, AnUnknownCommandIsReportedByTheInterpreterInsideTheWindow)
{
    StartShell({"COMSPEC=C:\\COMMAND.COM", "PATH=/nonexistent"}, "a b");
    EXPECT_EQ(RunShellToEnd(), 127);
    ExpectFrame();
    EXPECT_EQ(WindowText()[0], "Bad command or file name");
    EXPECT_EQ(WindowText()[1], "");
}

TEST(ShellRun, WithoutAWordAnInteractiveShellRunsInTheWindowUntilExit)
{
#ifdef _WIN32
    GTEST_SKIP() << "runs POSIX host commands (uname, sh) as the interpreter's words";
#endif
    StartShell({"COMSPEC=C:\\COMMAND.COM", "PATH=/usr/bin:/bin", "PS1=$ "}, "");
    scripted::QueueText("echo $((6*7))\rexit\r");
    EXPECT_EQ(RunShellToEnd(), 0);
    ExpectFrame();
    std::string all;
    for (const std::string& row : WindowText())
        all += row + "\n";
    EXPECT_NE(all.find("42\n"), std::string::npos) << all; // the answer, not the echo
    EXPECT_EQ(dosio::GetCursorPos(0), dosio::MakeCursor(20, 0));
}

TEST(ShellHelpers, FirstWordStopsAtBlanksAndControls)
{
    struct Case {
        std::string_view tail;
        std::string_view word;
    };
    for (Case c : {Case{"", ""}, Case{"numora", "numora"}, Case{"  numora  x", "numora"},
                   Case{"a b", "a"}, Case{"\tx\ty", "x"}, Case{"   ", ""}}) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(FirstWord(c.tail), c.word);
    }
}

TEST(ShellHelpers, ComspecIsTheUpperCaseEntryWithItsWholeValue)
{
    std::vector<std::string> environment = {"COMSPECX=/no", "comspec=/no", "COMSPEC=C:\\A B=C",
                                            "COMSPEC=/second"};
    EXPECT_EQ(LookupComspec(environment), "C:\\A B=C");
    EXPECT_EQ(LookupComspec(std::vector<std::string>{"PATH=/bin"}), "");
}

} // namespace
} // namespace numora::shell
