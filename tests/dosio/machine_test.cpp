// The machine model through the scripted back end: teletype, scrolls,
// vectors, the exit chain, the keyboard buffer, DOS files and ROM bytes.
#include "dosio/dosio.h"
#include "dosio/drive.h"
#include "dosio/machine.h"
#include "dosio/scripted.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#endif

namespace dosio = numora::dosio;
namespace scripted = numora::dosio::scripted;
using dosio::MakeCursor;

namespace {

// Sends the text through ConsoleOutput and so through the INT 29h vector: a test that hooks the
// vector sees these characters in its hook, not on the screen.
void Type(std::string_view text)
{
    for (char c : text)
        dosio::ConsoleOutput(static_cast<std::uint8_t>(c));
}

// Runs `body` and returns the code it terminated with (-1: it returned).
template <typename F> int ExitCode(F body)
{
    // In the scripted back end the end of the program is an exception, so the test goes on after
    // Terminate and can look at the machine it left. Other exceptions pass through.
    try {
        body();
    } catch (const scripted::ScriptedExit& exit) {
        return exit.code;
    }
    return -1;
}

// Fills every row with its own letter in attribute 07h.
void FillRows()
{
    // A cell takes two bytes, character low and attribute high, so row 2, column 10 is at (2 * 80
    // + 10) * 2 = 340. Rows 0 to 24 get 'A' to 'Y'. Writing to video memory directly leaves the
    // cursor alone and can't scroll the screen.
    for (std::uint8_t row = 0; row < 25; ++row)
        for (std::uint8_t col = 0; col < 80; ++col)
            dosio::PokeVideo(dosio::ColourSegment, static_cast<std::uint16_t>((row * 80 + col) * 2),
                             static_cast<std::uint16_t>(0x0700 | ('A' + row)));
}

class Machine : public ::testing::Test {
protected:
    // Each test gets a fresh machine. Tests that go through a table call Start again for each
    // case, since this runs once per test.
    void SetUp() override { scripted::Start(); }
};

TEST_F(Machine, TeletypeWrapsAtTheLastColumnAtOnce)
{
    dosio::SetCursorPos(0, MakeCursor(3, 78));
    // 'x' goes to column 78 and 'y' to column 79. The cursor is then expected on the next row
    // already, not held at the edge until a further character comes.
    Type("xy");
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(4, 0));
    EXPECT_EQ(scripted::Cell(3, 79), 0x0700 | 'y');
    // Light grey blank: the wrap moves the cursor and writes nothing on the new row.
    EXPECT_EQ(scripted::Cell(4, 0), 0x0720);
}

TEST_F(Machine, LineFeedAndWrapOnTheBottomRowScrollTheScreen)
{
    Type("top line");
    dosio::SetCursorPos(0, MakeCursor(24, 5));
    // A line feed alone keeps column 5; the screen moves up under the cursor and row 0 goes to the
    // list of scrolled rows.
    Type("\n");
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(24, 5));
    ASSERT_EQ(scripted::ScrolledRows().size(), 1u);
    EXPECT_EQ(scripted::ScrolledRows()[0].substr(0, 9), "top line ");
    EXPECT_EQ(scripted::ScreenRow(0).substr(0, 8), std::string(8, ' '));

    // 'z' is written in the last cell first and the wrap scrolls afterwards, so it is found on row
    // 23 while the cursor stands at the start of row 24.
    dosio::SetCursorPos(0, MakeCursor(24, 79));
    Type("z");
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(24, 0));
    EXPECT_EQ(scripted::Cell(23, 79), 0x0700 | 'z');
    EXPECT_EQ(scripted::ScrolledRows().size(), 2u);
}

// Numbered lines scroll the screen many times over; between the scrolls the
// page is read as bytes (by address and row by row) at irregular moments, and
// a BIOS scroll of the whole screen follows. Every row holds its line, every
// line that left the screen was reported once, in order.
TEST_F(Machine, RowsStayInOrderAcrossScrollsAndReads)
{
    auto line = [](int n) {
        std::string text = "line " + std::to_string(n);
        return text + std::string(80 - text.size(), ' ');
    };
    // Reads a row through video addresses; the cast keeps the character byte and drops the
    // attribute.
    auto peek_row = [](int row) {
        std::string text;
        for (int col = 0; col < 80; ++col)
            text += static_cast<char>(dosio::PeekVideo(
                dosio::ColourSegment, static_cast<std::uint16_t>((row * 80 + col) * 2)));
        return text;
    };
    constexpr int Lines = 300;
    for (int n = 0; n < Lines; ++n) {
        Type(line(n).substr(0, 10) + "\r\n");
        if (n < 24 || n % 7 == 0)
            continue;
        for (int row = 0; row < 24; ++row) {
            std::string expected = line(n - 23 + row).substr(0, 10) + std::string(70, ' ');
            // Even lines are checked by address and odd ones by whole rows, so both ways of
            // reading fall between scrolls.
            ASSERT_EQ(n % 2 == 0 ? peek_row(row)
                                 : scripted::ScreenRow(static_cast<std::uint8_t>(row)),
                      expected)
                << n << " " << row;
        }
    }
    // This is a reference to the back end's own list, which goes on growing: the last check of the
    // test reads the new size through it.
    const std::vector<std::string>& gone = scripted::ScrolledRows();
    ASSERT_EQ(gone.size(), static_cast<std::size_t>(Lines - 24));
    for (std::size_t i = 0; i < gone.size(); ++i)
        ASSERT_EQ(gone[i].substr(0, 10), line(static_cast<int>(i)).substr(0, 10)) << i;

    dosio::ScrollUp(3, 0x1E, MakeCursor(0, 0), MakeCursor(24, 79));
    EXPECT_EQ(scripted::ScreenRow(0).substr(0, 10), line(Lines - 21).substr(0, 10));
    EXPECT_EQ(scripted::ScreenRow(20).substr(0, 10), line(Lines - 1).substr(0, 10));
    EXPECT_EQ(scripted::Cell(21, 0), 0x0720);
    for (std::uint8_t row = 22; row < 25; ++row)
        EXPECT_EQ(scripted::Cell(row, 79), 0x1E20) << int{row};
    EXPECT_EQ(gone.size(), static_cast<std::size_t>(Lines - 24 + 3));
}

// The teletype keeps the row it writes to at hand; whatever moves the rows or
// the page in between (a mode set, a scroll of the whole screen by the BIOS
// or by a line feed, a read of the page by address) must not leave the next
// character in the old place.
TEST_F(Machine, TeletypeFindsItsRowAgainAfterTheScreenMoves)
{
    struct Case {
        const char* name;
        void (*between)();
        const char* bottom; // rows 24 and 23 after "ab" on row 24, the move, "cd"
        const char* above;
    };
    // A plain mode set clears "ab", while bit 7 of 0x83 asks for the screen to be kept, hence
    // "abcd". The scrolls carry "ab" up to row 23, and "cd" must not follow it there.
    const Case cases[] = {
        {"mode set", [] { dosio::SetVideoMode(1); }, "  cd", ""},
        {"mode set keeping the screen", [] { dosio::SetVideoMode(0x83); }, "abcd", ""},
        {"BIOS scroll", [] { dosio::ScrollUp(1, 0x07, MakeCursor(0, 0), MakeCursor(24, 79)); },
         "  cd", "ab"},
        {"line feed", [] { dosio::ConsoleOutput('\n'); }, "  cd", "ab"},
        {"read by address after a line feed",
         [] {
             // The line feed moves the rows first and the read by address comes after it, so the
             // row is looked up again after both.
             dosio::ConsoleOutput('\n');
             dosio::PeekVideo(dosio::ColourSegment, 0);
         },
         "  cd", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::Start();
        dosio::SetCursorPos(0, MakeCursor(24, 0));
        Type("ab");
        c.between();
        // The move may have taken the cursor elsewhere, as a mode set does, so it is put back to
        // column 2 before "cd" is typed.
        dosio::SetCursorPos(0, MakeCursor(24, 2));
        Type("cd");
        EXPECT_EQ(scripted::TrimmedRow(24), c.bottom);
        EXPECT_EQ(scripted::TrimmedRow(23), c.above);
    }
}

TEST_F(Machine, ControlCharactersOfTheTeletype)
{
    struct Case {
        const char* text;
        dosio::CursorPos after;
        int beeps;
    };
    // All cases start at row 2, column 0, and the expected cursors are counted from there.
    const Case cases[] = {
        {"\b", MakeCursor(2, 0), 0},    // BS stops at column 0
        {"ab\b", MakeCursor(2, 1), 0},  // BS one left, character stays
        {"abc\r", MakeCursor(2, 0), 0}, // CR to column 0
        {"ab\n", MakeCursor(3, 2), 0},  // LF keeps the column
        {"\a", MakeCursor(2, 0), 1},    // BEL beeps, cursor stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh start also sets the beep count back, so each case counts its own beeps.
        scripted::Start();
        dosio::SetCursorPos(0, MakeCursor(2, 0));
        Type(c.text);
        EXPECT_EQ(dosio::GetCursorPos(0), c.after);
        EXPECT_EQ(scripted::BeepCount(), c.beeps);
    }
    // This looks at the machine the last case left, so the BEL case has to stay at the end of the
    // table.
    EXPECT_EQ(scripted::Cell(2, 0), 0x0720); // BEL writes nothing
}

TEST_F(Machine, ScrollsHonourCornersAndAttribute)
{
    struct Case {
        bool up;
        std::uint8_t lines;
        // Row letter expected at rows 2..5 inside columns 10..20 ('.' blank).
        const char* inside;
    };
    // Rows 2 to 5 start as C, D, E, F. Up by 1 leaves D, E, F and a blank; down by 2 leaves two
    // blanks, C and D. A count of 0 clears the window, and so does 9, which is more than its four
    // rows.
    const Case cases[] = {
        {true, 1, "DEF."},  {true, 3, "F..."},  {true, 0, "...."},  {true, 9, "...."},
        {false, 1, ".CDE"}, {false, 2, "..CD"}, {false, 0, "...."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.up ? "up " : "down ") + std::to_string(c.lines));
        scripted::Start();
        FillRows();
        if (c.up)
            dosio::ScrollUp(c.lines, 0x1E, MakeCursor(2, 10), MakeCursor(5, 20));
        else
            dosio::ScrollDown(c.lines, 0x1E, MakeCursor(2, 10), MakeCursor(5, 20));
        for (int i = 0; i < 4; ++i) {
            std::uint8_t row = static_cast<std::uint8_t>(2 + i);
            // Moved rows keep their attribute 07h; the rows that open up are blanks in the
            // attribute given to the scroll, 1Eh.
            std::uint16_t want = c.inside[i] == '.' ? 0x1E20 : (0x0700 | c.inside[i]);
            // Both corners belong to the window, so columns 10 and 20 move, while columns 9 and 21
            // beside them keep their row's letter.
            EXPECT_EQ(scripted::Cell(row, 10), want) << "row " << int(row);
            EXPECT_EQ(scripted::Cell(row, 20), want) << "row " << int(row);
            EXPECT_EQ(scripted::Cell(row, 9), 0x0700 | ('A' + row));
            EXPECT_EQ(scripted::Cell(row, 21), 0x0700 | ('A' + row));
        }
        EXPECT_EQ(scripted::Cell(1, 15), 0x0700 | 'B');
        EXPECT_EQ(scripted::Cell(6, 15), 0x0700 | 'G');
        EXPECT_TRUE(scripted::ScrolledRows().empty()); // a window scroll loses no screen row
    }
}

TEST_F(Machine, FullScreenScrollUpPassesRowsOffTheTopInOrder)
{
    FillRows();
    // Unlike a scroll of a smaller window, one over the whole screen counts as output leaving the
    // top: row A is reported before row B, as they would have gone one at a time.
    dosio::ScrollUp(2, 0x07, MakeCursor(0, 0), MakeCursor(24, 79));
    ASSERT_EQ(scripted::ScrolledRows().size(), 2u);
    EXPECT_EQ(scripted::ScrolledRows()[0], std::string(80, 'A'));
    EXPECT_EQ(scripted::ScrolledRows()[1], std::string(80, 'B'));
    EXPECT_EQ(scripted::ScreenRow(0), std::string(80, 'C'));
}

// The two hooks do nothing. The tests need two handlers that can be told apart by address when a
// vector is read back.
void HookA(dosio::Regs&) {}
void HookB(dosio::Regs&) {}

TEST_F(Machine, VectorsComeBackUnchangedAndTheFinalStepRestoresThem)
{
    dosio::InterruptHandler teletype = dosio::GetVector(0x29);
    dosio::InterruptHandler runtime_break = dosio::GetVector(0x1B);
    // The first swap brings in the vectors saved from before the run-time system took them over,
    // and the second puts the run-time system's back. Each call exchanges the two sets, so they
    // must come in pairs.
    dosio::SwapVectors();
    dosio::InterruptHandler original_break = dosio::GetVector(0x1B);
    EXPECT_NE(original_break, runtime_break);
    EXPECT_EQ(dosio::GetVector(0x29), teletype); // INT 29h is not in the swapped set
    dosio::SwapVectors();
    EXPECT_EQ(dosio::GetVector(0x1B), runtime_break);

    dosio::SetVector(0x29, HookA);
    dosio::SetVector(0x1B, HookB);
    dosio::SetVector(0x60, HookA);
    EXPECT_EQ(dosio::GetVector(0x29), HookA);
    EXPECT_EQ(dosio::GetVector(0x1B), HookB);
    // The final step gives INT 1Bh the handler from before the run-time system, not the run-time
    // system's own, and INT 29h the teletype. The vectors can still be read after the exit because
    // it is just an exception here.
    EXPECT_EQ(ExitCode([] { dosio::Terminate(7); }), 7);
    EXPECT_EQ(dosio::GetVector(0x29), teletype);
    EXPECT_EQ(dosio::GetVector(0x1B), original_break);
    EXPECT_NE(dosio::GetVector(0x60), HookA);
}

// Exit procedures are plain functions without arguments, so what they record and the links between
// them live at namespace scope. InstallChain clears the record.
std::vector<std::string> Calls;
// Entry i holds the procedure that was set before the chain's i-th one was installed, and that one
// puts it back when it runs.
dosio::ExitProcedure Previous[3];
bool HookSeenInChain = false;
// An exit procedure keeps the chain going by setting its predecessor again; without that the older
// procedures would not be reached.
void ExitFirst()
{
    Calls.push_back("first");
    dosio::SetExitProc(Previous[0]);
}
void ExitSecond()
{
    Calls.push_back("second");
    // Notes whether the program's INT 29h hook is still in place while the chain runs, that is,
    // before the final step restores the vectors.
    HookSeenInChain = dosio::GetVector(0x29) == HookA;
    dosio::SetExitProc(Previous[1]);
}
void ExitThird()
{
    Calls.push_back("third");
    dosio::SetExitProc(Previous[2]);
}

// Each step saves the current procedure before setting its own, which links third to second to
// first. It has to run on a started machine, since the first entry saved is whatever stands there
// then.
void InstallChain()
{
    Calls.clear();
    Previous[0] = dosio::GetExitProc();
    dosio::SetExitProc(ExitFirst);
    Previous[1] = dosio::GetExitProc();
    dosio::SetExitProc(ExitSecond);
    Previous[2] = dosio::GetExitProc();
    dosio::SetExitProc(ExitThird);
}

TEST_F(Machine, ExitChainRunsEachProcedureOnceNewestFirstBeforeTheFinalStep)
{
    InstallChain();
    dosio::SetVector(0x29, HookA);
    EXPECT_EQ(ExitCode([] { dosio::Terminate(3); }), 3);
    EXPECT_EQ(Calls, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(HookSeenInChain);
    // The first procedure puts back what it found, which was null, and that is where the chain
    // stops.
    EXPECT_EQ(dosio::GetExitProc(), nullptr);
}

// Takes the place of the third procedure, so it links on to Previous[2], the second one, before
// terminating. The second Terminate goes on from that link.
void ExitThatTerminates()
{
    Calls.push_back("terminating");
    dosio::SetExitProc(Previous[2]);
    dosio::Terminate(9);
}

TEST_F(Machine, TerminateFromAnExitProcedureFinishesTheChainOnce)
{
    InstallChain();
    dosio::SetExitProc(ExitThatTerminates);
    // The later code wins: the program was ending with 1, and the exit procedure's Terminate(9)
    // replaces it.
    EXPECT_EQ(ExitCode([] { dosio::Terminate(1); }), 9);
    EXPECT_EQ(Calls, (std::vector<std::string>{"terminating", "second", "first"}));
}

TEST_F(Machine, RunTimeErrorRunsTheChainThenReportsItsCode)
{
    InstallChain();
    dosio::SetCursorPos(0, MakeCursor(4, 0));
    // The number of the error is also the exit code. The message starts where the cursor stands,
    // row 4, and ends with a new line, which leaves the cursor at row 5, column 0.
    EXPECT_EQ(ExitCode([] { dosio::RunTimeError(200); }), 200);
    EXPECT_EQ(Calls.size(), 3u);
    EXPECT_EQ(scripted::ScreenText(), "\n\n\n\nRuntime error 200\n");
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(5, 0));
}

TEST_F(Machine, BreakWithoutProgramHooksEndsTheProgram)
{
    InstallChain();
    // No hook has been set, so the handler from the start answers INT 1Bh: it ends the program
    // with code 0, by way of the exit chain.
    EXPECT_EQ(ExitCode([] {
                  dosio::Regs regs;
                  dosio::CallInterrupt(0x1B, regs);
              }),
              0);
    EXPECT_EQ(Calls.size(), 3u);
}

TEST_F(Machine, KeyboardBufferHoldsFifteenKeysAndDropsTheRestWithABeep)
{
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(scripted::TypeKey(static_cast<std::uint16_t>('a' + i)));
    EXPECT_FALSE(scripted::TypeKey('z'));
    EXPECT_EQ(scripted::BeepCount(), 1);
    std::uint16_t code = 0;
    // Looking at the next key doesn't take it out of the buffer: 'a' is still the first one read
    // below.
    ASSERT_TRUE(dosio::KeyAvailable(code));
    EXPECT_EQ(code, 'a');
    std::string read;
    for (int i = 0; i < 15; ++i)
        read += static_cast<char>(dosio::ReadKeyboard());
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_FALSE(dosio::KeyAvailable(code));
    EXPECT_TRUE(scripted::TypeKey('q')); // room again after reading
}

// Flags queued with a key show from the moment it is read until the next one is. They are added to
// the bits the program set itself, so Insert stays on throughout.
TEST_F(Machine, ShiftBitsHoldWhileTheirKeyIsProcessed)
{
    scripted::QueueKey(0x1C0D, dosio::LeftShiftBit);
    scripted::QueueKey(0x1C0D);
    dosio::SetKeyboardFlags(dosio::InsertBit);
    EXPECT_EQ(dosio::ReadKeyboard(), 0x1C0D);
    EXPECT_EQ(dosio::GetKeyboardFlags(), dosio::InsertBit | dosio::LeftShiftBit);
    // The BIOS data byte at 0040:0017 must agree with the call, for programs that read it
    // directly.
    EXPECT_EQ(dosio::PeekByte(0x40, 0x17), dosio::InsertBit | dosio::LeftShiftBit);
    EXPECT_EQ(dosio::ReadKeyboard(), 0x1C0D);
    EXPECT_EQ(dosio::GetKeyboardFlags(), dosio::InsertBit);
}

TEST_F(Machine, ConsoleInputAnnouncesExtendedKeysWithZero)
{
    scripted::QueueKey(0x4800);
    scripted::QueueKey(0x1E61);
    scripted::QueueKey(0x5300);
    std::vector<int> got;
    // Three keys take five reads. A key with a zero character byte gives 0 and then its scan code,
    // so 0x4800 reads as 0 and 48h, while 0x1E61 has a character and gives just 'a'.
    for (int i = 0; i < 5; ++i)
        got.push_back(dosio::ConsoleInput());
    EXPECT_EQ(got, (std::vector<int>{0, 0x48, 'a', 0, 0x53}));
    InstallChain();
    EXPECT_EQ(ExitCode([] { dosio::ConsoleInput(); }), 0); // end of input ends the program
    EXPECT_EQ(Calls.size(), 3u);
}

std::string Hooked;
// INT 29h passes the character in AL, the low byte of AX.
void RecordHook(dosio::Regs& regs)
{
    Hooked += static_cast<char>(regs.ax & 0xFF);
}

TEST_F(Machine, ConsoleOutputGoesThroughInt29h)
{
    Hooked.clear();
    dosio::SetVector(0x29, RecordHook);
    Type("hi\r\n");
    EXPECT_EQ(Hooked, "hi\r\n");
    EXPECT_EQ(scripted::ScreenText(), ""); // the hook replaced the teletype
}

// What a run of console output leaves and shows on the way: every cell, the
// cursor, the rows scrolled off, the beeps, the cursor at each output tick
// and where each break was served.
struct OutputTrace {
    std::vector<std::uint16_t> cells;
    dosio::CursorPos cursor = 0;
    std::vector<std::string> scrolled;
    int beeps = 0;
    std::vector<dosio::CursorPos> ticks;
    std::vector<dosio::CursorPos> breaks;
    // Two traces are equal if every field is, so a difference in order, such as a tick at another
    // cursor position, counts like a wrong cell.
    bool operator==(const OutputTrace&) const = default;
};
// The tick and break handlers take no context of their own, so they write to this one trace. It is
// emptied before each run and copied out at the end.
OutputTrace Trace;
bool BreakAtTick = false;

// Records the cursor at each tick. Where the case asks for it, it also leaves a break pending, and
// TraceBreak notes where that is served.
void TraceTick()
{
    Trace.ticks.push_back(dosio::GetCursorPos(0));
    if (BreakAtTick)
        dosio::PendingBreak = 1;
}

// Returns instead of ending the program, so the output goes on after the break and the rest of the
// text is compared too.
void TraceBreak(dosio::Regs&)
{
    Trace.breaks.push_back(dosio::GetCursorPos(0));
}

// The text service and the echo service (each character's cursor checked
// against GetCursorPos) against ConsoleOutput character by character, from a
// fresh machine each: the same screen, cursor, scrolled rows, beeps, ticks
// and breaks, whether the teletype runs, INT 29h is hooked or a break waits.
TEST_F(Machine, TextOutputDoesWhatEachCharacterDoes)
{
    // Line lengths run up to 96 characters for n = 89, so some lines wrap. The line ends alternate
    // between CR LF and a mix of line feed, beep, return and backspace.
    std::string lines;
    for (int n = 0; n < 150; ++n)
        lines += "line " + std::to_string(n) + std::string(static_cast<std::size_t>(n % 90), '.') +
                 (n % 3 == 0 ? "\r\n" : "\n\a\r\b");
    struct Case {
        const char* name;
        dosio::CursorPos start;
        std::string text;
        bool hook = false;        // INT 29h hooked
        bool break_first = false; // a break waits before the first character
        bool break_at_tick = false;
    };
    const Case cases[] = {
        {"plain", MakeCursor(2, 3), "R1 = 12.5"},
        {"wrap at the last column", MakeCursor(3, 70), "0123456789abcdef"},
        {"control characters", MakeCursor(5, 1), "ab\bc\rd\n\ae\x01\x0B\t\x0C\x0E"},
        {"bottom row scrolls", MakeCursor(24, 0), "one\r\ntwo\r\n\nthree"},
        {"cursor beyond the screen", MakeCursor(40, 100), "ab\rc"},
        {"control characters beyond the screen", MakeCursor(30, 90), "\n\b\rx\b\b"},
        {"many lines and ticks", MakeCursor(0, 0), lines},
        {"hooked", MakeCursor(1, 0), "hi\r\nthere", true},
        {"break waiting", MakeCursor(4, 0), "abc\r\ndef", false, true},
        {"break at the tick", MakeCursor(0, 0), lines, false, false, true},
    };
    enum class Way : std::uint8_t { ByCharacter, AsText, Echoed };
    // Runs one case from a fresh machine in the chosen way and returns the trace with what the
    // hook saw. Both are returned as copies, since the next run clears the shared ones.
    auto run = [](const Case& c, Way way) {
        scripted::Start();
        Trace = {};
        Hooked.clear();
        BreakAtTick = c.break_at_tick;
        dosio::ActiveBackend.screen.output_tick = TraceTick;
        dosio::SetVector(0x1B, TraceBreak);
        if (c.hook)
            dosio::SetVector(0x29, RecordHook);
        // The cursor is placed before the break is raised, so that the break is still waiting when
        // the first character comes.
        dosio::SetCursorPos(0, c.start);
        if (c.break_first)
            dosio::PendingBreak = 1;
        if (way == Way::AsText)
            dosio::ConsoleOutputText(c.text);
        else if (way == Way::ByCharacter)
            Type(c.text);
        else
            for (char ch : c.text) {
                dosio::CursorPos was = dosio::GetCursorPos(0);
                // A value that differs from the real cursor is passed on purpose; the service has
                // to replace it with where the cursor stood before the character.
                dosio::CursorPos before = 0xFFFF; // the caller's stale idea of it
                dosio::CursorPos after =
                    dosio::ConsoleOutputCursor(static_cast<std::uint8_t>(ch), 0, before);
                EXPECT_EQ(before, was);
                EXPECT_EQ(after, dosio::GetCursorPos(0));
            }
        // Output must leave the service depth balanced, whichever way was taken and whether or not
        // a break was served in between.
        EXPECT_EQ(static_cast<int>(dosio::ServiceDepth), 0);
        for (std::uint8_t row = 0; row < 25; ++row)
            for (std::uint8_t col = 0; col < 80; ++col)
                Trace.cells.push_back(scripted::Cell(row, col));
        Trace.cursor = dosio::GetCursorPos(0);
        Trace.scrolled = scripted::ScrolledRows();
        Trace.beeps = scripted::BeepCount();
        return std::pair{Trace, Hooked};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto by_character = run(c, Way::ByCharacter);
        EXPECT_EQ(run(c, Way::AsText), by_character);
        EXPECT_EQ(run(c, Way::Echoed), by_character);
        // Three runs without a break would also equal each other, so this checks that breaks were
        // served just in the cases that ask for one.
        EXPECT_EQ(by_character.first.breaks.empty(), !c.break_first && !c.break_at_tick);
    }
    // Random texts from random cursors, on the screen and below or right of
    // it (rows 25 and beyond, columns 80 and beyond).
    std::mt19937 rng(20270101U);
    const std::string controls = "\r\n\b\a\t\x01\x0B\x0C\x0E\x1B";
    // The generator starts from a fixed seed, so a failing round comes back when the same build is
    // run again; the trace names the round and the starting cursor.
    for (int round = 0; round < 300; ++round) {
        Case c{"random",
               MakeCursor(static_cast<std::uint8_t>(rng() % 32),
                          static_cast<std::uint8_t>(rng() % 90)),
               ""};
        // Texts have 0 to 399 characters. About one in four is a control character, and the others
        // run from 20h to FFh, so the upper half of the character set is covered.
        for (std::size_t n = rng() % 400; n > 0; --n)
            c.text += rng() % 4 == 0 ? controls[rng() % controls.size()]
                                     : static_cast<char>(0x20 + rng() % 0xE0);
        // One round in ten runs with INT 29h hooked: rounds 9, 19 and so on.
        c.hook = round % 10 == 9;
        SCOPED_TRACE(testing::Message() << "round " << round << " from " << std::hex << c.start);
        auto by_character = run(c, Way::ByCharacter);
        ASSERT_EQ(run(c, Way::AsText), by_character);
        ASSERT_EQ(run(c, Way::Echoed), by_character);
    }
    BreakAtTick = false;
}

// Empties the keyboard buffer, as a break handler would.
void ReadKeysInBreak()
{
    std::uint16_t code = 0;
    while (dosio::KeyAvailable(code))
        dosio::ReadKeyboard();
}

TEST_F(Machine, KeyReadHookRunsOnceBeforeTheKey)
{
    scripted::TypeKey('a');
    scripted::TypeKey('b');
    scripted::QueueKey('c');
    // The hook reads keys itself, so it must be called just once or it would call itself again. It
    // takes the typed 'a' and 'b'; the queued 'c' doesn't show as available to it and is left for
    // the read that was waiting.
    scripted::OnNextKeyRead(ReadKeysInBreak);
    EXPECT_EQ(dosio::ReadKeyboard(), 'c'); // typed-ahead keys were drained
}

TEST_F(Machine, VideoModesAndMemory)
{
    Type("abc");
    dosio::SetVideoMode(0);
    dosio::VideoState state = dosio::GetVideoMode();
    EXPECT_EQ(state.mode, 0);
    EXPECT_EQ(state.columns, 40);
    EXPECT_EQ(state.page, 0);
    EXPECT_EQ(dosio::ScreenRows(), 25);
    EXPECT_EQ(dosio::GetCursorPos(0), 0);
    EXPECT_EQ(scripted::Cell(0, 0), 0x0720);
    // In a 40-column mode a row takes 80 bytes, so cell 41 at byte 82 is row 1, column 1. With 80
    // columns it would still be on row 0.
    dosio::PokeVideo(dosio::ColourSegment, 2 * 41, 0x1E41); // row 1, column 1 at 40 columns
    EXPECT_EQ(scripted::Cell(1, 1), 0x1E41);
    // B000:8000 and B800:0000 are the same place: 0xB0000 + 0x8000 = 0xB8000.
    EXPECT_EQ(dosio::PeekVideo(0xB000, 0x8000 + 2 * 41), 0x1E41); // the same byte
    EXPECT_EQ(dosio::PeekVideo(0xA000, 0), 0);

    // Mode 7 has its text at the mono segment with 80 columns, so byte 160 is the start of row 1.
    dosio::SetVideoMode(7);
    dosio::PokeVideo(dosio::MonoSegment, 160, 0x7041);
    EXPECT_EQ(scripted::Cell(1, 0), 0x7041);
    EXPECT_EQ(dosio::GetVideoMode().columns, 80);

    dosio::SetVideoMode(3);
    dosio::SetCursorPos(0, MakeCursor(5, 78));
    // Four copies from column 78 fill (5,78), (5,79), (6,0) and (6,1). The call leaves the cursor
    // where it was, unlike the teletype.
    dosio::WriteCharAttribute(0, 0xDF, 0x10, 4);
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(5, 78));
    EXPECT_EQ(scripted::Cell(5, 79), 0x10DF);
    EXPECT_EQ(scripted::Cell(6, 1), 0x10DF); // continues on the next row
    EXPECT_EQ(scripted::Cell(6, 2), 0x0720);
    // The high byte of the shape is the first scan line, and the BIOS keeps it at 0040:0061. The
    // byte at 0040:0084 holds the number of rows less one, 24 for 25 rows.
    dosio::SetCursorShape(0x2000);
    EXPECT_EQ(dosio::PeekByte(0x40, 0x61), 0x20);
    EXPECT_EQ(dosio::PeekByte(0x40, 0x84), 24);
}

TEST_F(Machine, RomSignatureAndCoprocessor)
{
    std::string rom;
    // Seven bytes from F000:FFE6 on are compared with the signature. The machine must not show it
    // unless the setup asks for it.
    for (std::uint16_t i = 0; i < 7; ++i)
        rom += static_cast<char>(dosio::PeekByte(0xF000, static_cast<std::uint16_t>(0xFFE6 + i)));
    EXPECT_NE(rom, "(C) DIP");
    scripted::Setup setup;
    setup.portfolio = true;
    setup.hide_x87 = true;
    scripted::Start(setup);
    // The second reading is appended to the same string, so the first has to go.
    rom.clear();
    for (std::uint16_t i = 0; i < 7; ++i)
        rom += static_cast<char>(dosio::PeekByte(0xF000, static_cast<std::uint16_t>(0xFFE6 + i)));
    EXPECT_EQ(rom, "(C) DIP");
    EXPECT_FALSE(dosio::HostHasX87());
    std::uint16_t ax = 0;
    EXPECT_FALSE(dosio::CreateFile("c:\\system\\calcdata.dat", 0, ax)); // C:\SYSTEM exists
    dosio::CloseHandle(ax);
}

// Returns up to 64 bytes of the file, or the DOS error as text such as "<error 2>", so that one
// comparison covers both outcomes.
std::string ReadAll(std::string_view path)
{
    std::uint16_t ax = 0;
    if (dosio::OpenFile(path, 0, ax))
        return "<error " + std::to_string(ax) + ">";
    // AX carries the handle here and the byte count after the read, so the handle is kept apart
    // for the close.
    std::uint16_t handle = ax;
    std::uint8_t buffer[64];
    std::string text;
    if (!dosio::ReadHandle(handle, buffer, ax))
        text.assign(buffer, buffer + ax);
    dosio::CloseHandle(handle);
    return text;
}

// The ASSERTs here leave this helper, not the test that called it; a failed write marks the test
// failed, but the test goes on.
void WriteAll(std::string_view path, std::string_view text)
{
    std::uint16_t ax = 0;
    ASSERT_FALSE(dosio::CreateFile(path, 0, ax));
    std::uint16_t handle = ax;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
    ASSERT_FALSE(dosio::WriteHandle(handle, bytes, ax));
    // After a write AX holds the number of bytes written, which has to be the whole text.
    EXPECT_EQ(ax, text.size());
    EXPECT_FALSE(dosio::CommitFile(handle));
    EXPECT_FALSE(dosio::CloseHandle(handle));
}

TEST_F(Machine, FilesOnDriveC)
{
    WriteAll("C:\\TEST.DAT\0junk", "first record");
    EXPECT_EQ(ReadAll("c:\\test.dat"), "first record"); // names match in any case
    EXPECT_EQ(ReadAll("test.DAT"), "first record");
    // The new text is shorter than the old one, so a file that was not truncated would still end
    // in part of "first record".
    WriteAll("\\test.dat", "second"); // create truncates
    EXPECT_EQ(ReadAll("C:/TEST.DAT"), "second");
    // Created under its upper-case DOS name.
    EXPECT_TRUE(std::ifstream(scripted::DriveC() + "/TEST.DAT").good());

    struct Refused {
        const char* path;
        std::uint16_t error;
    };
    // Error 2 means the file is missing, 3 that its path is. A path that climbs above the root
    // counts as a missing path, also when the ".." come after a folder name, and so does a drive
    // other than C.
    const Refused refused[] = {
        {"C:\\MISSING.DAT", 2},      {"C:\\NODIR\\X.DAT", 3}, {"..\\escape.dat", 3},
        {"C:\\A\\..\\..\\X.DAT", 3}, {"D:\\TEST.DAT", 3},     {"", 2},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.path);
        std::uint16_t ax = 0;
        EXPECT_TRUE(dosio::OpenFile(r.path, 0, ax));
        EXPECT_EQ(ax, r.error);
    }
    std::uint16_t ax = 0;
    EXPECT_TRUE(dosio::CreateFile("..\\outside.dat", 0, ax));
    EXPECT_EQ(ax, 3);

    WriteAll("NEW.TMP", "replacement");
    EXPECT_FALSE(dosio::RenameFile("new.tmp", "test.dat", ax)); // replaces the target
    EXPECT_EQ(ReadAll("TEST.DAT"), "replacement");
    EXPECT_EQ(ReadAll("NEW.TMP"), "<error 2>");
    EXPECT_FALSE(dosio::DeleteFile("Test.Dat", ax));
    EXPECT_EQ(ReadAll("TEST.DAT"), "<error 2>");

    EXPECT_TRUE(dosio::CloseHandle(9)); // not open
    std::uint8_t byte = 0;
    EXPECT_TRUE(dosio::ReadHandle(9, std::span<std::uint8_t>(&byte, 1), ax));
    // Error 6 is an invalid handle.
    EXPECT_EQ(ax, 6);
    const std::uint8_t text[] = {'o', 'k'};
    // Handle 1 is standard output and is open from the start; what goes there is collected apart
    // from the screen.
    EXPECT_FALSE(dosio::WriteHandle(1, text, ax));
    EXPECT_EQ(scripted::StandardOutput(), "ok");
}

// A temporary name carries its run's id and a check: every name made gives
// its id back, and no other name passes.
TEST_F(Machine, TemporaryNamesCarryTheirRunAndNothingElsePasses)
{
    // The smallest id, one in between and the largest that fits a name.
    for (std::uint32_t id : {1U, 4242U, dosio::drive::RunIdLimit - 1}) {
        for (unsigned attempt = 0; attempt < dosio::drive::TemporaryAttempts; ++attempt) {
            std::string name = dosio::drive::TemporaryName(id, attempt);
            SCOPED_TRACE(name);
            std::uint32_t owner = 0;
            // Twelve characters make a full 8.3 name: the tilde, seven characters, the dot and
            // three dollar signs.
            EXPECT_TRUE(name.starts_with("~") && name.ends_with(".$$$") && name.size() == 12);
            EXPECT_TRUE(dosio::drive::TemporaryOwner(name, owner));
            EXPECT_EQ(owner, id);
        }
    }
    std::uint32_t owner = 0;
    // Some of these have the right length and shape and fail on the characters or the check alone.
    // "~ABCDEFGH.$$" has twelve characters as well, but its dot is in the wrong place.
    for (const char* name : {"~ABCDEFG.$$$", "~0000000.$$$", "~VVVVVVV.$$$", "~abcdefg.$$$",
                             "~ABCDEFGH.$$", "NUMORA.$$$", "~WXYZ012.$$$"})
        EXPECT_FALSE(dosio::drive::TemporaryOwner(name, owner)) << name;
    // An id too large for a name gives one that is never taken for a run's.
    EXPECT_FALSE(dosio::drive::TemporaryOwner(
        dosio::drive::TemporaryName(dosio::drive::RunIdLimit + 5, 0), owner));
}

// Each temporary file is new, named as no other file in its folder, and in
// the folder asked for. The sweep before it removes only a regular file of
// this program's naming whose run has ended, left long ago; a young one, a
// live run's, a link, a FIFO and a user's file of a like name stay.
TEST_F(Machine, TemporaryFilesAreNewAndOnlyThoseOfEndedRunsAreSwept)
{
    namespace fs = std::filesystem;
    fs::path drive = scripted::DriveC();
    const std::uint32_t ended = dosio::drive::RunIdLimit - 1;
    // The expectations below rest on this id belonging to no running process, so the test stops
    // here if one has it.
    ASSERT_FALSE(dosio::drive::RunAlive(ended));
    auto name = [](std::uint32_t id, unsigned attempt) {
        return dosio::drive::TemporaryName(id, attempt);
    };
    // `old` files are dated back one hour, and `swept` says whether the file is expected to be
    // gone afterwards.
    struct Planted {
        std::string name;
        bool old;
        bool swept;
    };
    std::vector<Planted> planted = {
        {name(ended, 0), true, true},
        {name(ended, 1), false, false},
        {name(dosio::drive::OwnRunId(), dosio::drive::TemporaryAttempts - 1), true, false},
        {"~ABCDEFG.$$$", true, false},
        {"OTHER.$$$", true, false},
    };
    for (const Planted& p : planted) {
        // The stream is a temporary and closes at the end of this statement, before the date is
        // set; a write after that would make the file young again.
        std::ofstream(drive / p.name) << "planted";
        if (p.old)
            fs::last_write_time(drive / p.name,
                                fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
#ifndef _WIN32
    // A link and a FIFO named as an ended run's temporary files, made long ago.
    std::string link = name(ended, 2);
    std::string fifo = name(ended, 3);
    // The target is relative, so the link points to the planted OTHER.$$$ in the same folder.
    fs::create_symlink("OTHER.$$$", drive / link);
    ASSERT_EQ(mkfifo((drive / fifo).c_str(), 0600), 0);
    timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    // The date has to go on the link itself; without the no-follow flag it would be set on
    // OTHER.$$$ instead.
    for (const std::string& special : {link, fifo})
        ASSERT_EQ(utimensat(AT_FDCWD, (drive / special).c_str(), long_ago, AT_SYMLINK_NOFOLLOW), 0);
    // These two join the list after the planting loop, since writing to them there would go
    // through the link and block on the FIFO.
    planted.push_back({link, true, false});
    planted.push_back({fifo, true, false});
#endif

    std::string first = "C:\\";
    std::string second = "C:\\";
    std::uint16_t ax = 0;
    // The string goes in as a folder and comes back as the full name of the new file. The first
    // file stays open while the second is made, so the two names must differ.
    ASSERT_FALSE(dosio::CreateTempFile(first, ax));
    std::uint16_t handle = ax;
    ASSERT_FALSE(dosio::CreateTempFile(second, ax));
    dosio::CloseHandle(ax);
    const std::uint8_t text[] = {'t'};
    EXPECT_FALSE(dosio::WriteHandle(handle, text, ax));
    dosio::CloseHandle(handle);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with("C:\\~") && first.ends_with(".$$$")) << first;
    EXPECT_EQ(ReadAll(first), "t");
    std::uint32_t owner = 0;
    // Skips "C:\", as the owner is read from the bare file name.
    EXPECT_TRUE(dosio::drive::TemporaryOwner(first.substr(3), owner));
    EXPECT_EQ(owner, dosio::drive::OwnRunId());
    for (const Planted& p : planted) {
        std::error_code ignored;
        // symlink_status looks at the entry itself, so a link counts as present whatever it points
        // to. For a missing entry the error is ignored and the type is not_found.
        EXPECT_EQ(fs::symlink_status(drive / p.name, ignored).type() == fs::file_type::not_found,
                  p.swept)
            << p.name;
    }

    fs::create_directory(drive / "SUB");
    // The folder is given without a trailing backslash; the name that comes back has to have one
    // in between.
    std::string inside = "C:\\SUB";
    ASSERT_FALSE(dosio::CreateTempFile(inside, ax));
    dosio::CloseHandle(ax);
    EXPECT_TRUE(inside.starts_with("C:\\SUB\\~")) << inside;
    std::string missing = "C:\\NODIR\\";
    EXPECT_TRUE(dosio::CreateTempFile(missing, ax));
    EXPECT_EQ(ax, 3);
}

// A rename over a file keeps that file's permission bits, and a read-only
// file is not replaced (access denied).
TEST_F(Machine, ARenameKeepsTheModeAndNeverReplacesAReadOnlyFile)
{
    namespace fs = std::filesystem;
    fs::path drive = scripted::DriveC();
    std::uint16_t ax = 0;
#ifndef _WIN32
    WriteAll("PRIVATE.DAT", "old");
    fs::permissions(drive / "PRIVATE.DAT", fs::perms::owner_read | fs::perms::owner_write);
    WriteAll("NEW.TMP", "new");
    // The new file gets wider permissions than the one it replaces. The result must have the new
    // content with the old owner-only bits.
    fs::permissions(drive / "NEW.TMP", fs::perms::all);
    EXPECT_FALSE(dosio::RenameFile("NEW.TMP", "PRIVATE.DAT", ax));
    EXPECT_EQ(ReadAll("PRIVATE.DAT"), "new");
    EXPECT_EQ(fs::status(drive / "PRIVATE.DAT").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    ASSERT_FALSE(dosio::CreateFile("LOCKED.DAT", 0x01, ax)); // read-only attribute
    dosio::CloseHandle(ax);
    WriteAll("NEW.TMP", "new");
    EXPECT_TRUE(dosio::RenameFile("NEW.TMP", "LOCKED.DAT", ax));
    // Error 5 is access denied. The refused rename leaves both files as they were: the target
    // still empty, the source still there with its text.
    EXPECT_EQ(ax, 5);
    EXPECT_EQ(ReadAll("LOCKED.DAT"), "");
    EXPECT_EQ(ReadAll("NEW.TMP"), "new");
}

// A rename replaces the entry named, also when it is a link: what the link
// points to is never written. Only regular files open, and a FIFO never
// blocks the open.
TEST_F(Machine, RenameReplacesLinksAndOnlyRegularFilesOpen)
{
    namespace fs = std::filesystem;
    fs::path drive = scripted::DriveC();
    // The target lies beside the drive's folder, not in it, and takes its name from that folder.
    // It has to be removed by hand on each way out of the test.
    fs::path outside = drive.parent_path() / (drive.filename().string() + "-target");
    std::ofstream(outside) << "outside";
    std::error_code no_link;
    // The form with an error code doesn't throw, so a host without symbolic links skips the test
    // instead of failing it.
    fs::create_symlink(outside, drive / "LINK.DAT", no_link);
    if (no_link) {
        fs::remove(outside);
        GTEST_SKIP() << "this host makes no symbolic links (Wine)";
    }
    WriteAll("NEW.TMP", "replacement");
    std::uint16_t ax = 0;
    EXPECT_FALSE(dosio::RenameFile("NEW.TMP", "LINK.DAT", ax));
    EXPECT_FALSE(fs::is_symlink(drive / "LINK.DAT"));
    EXPECT_EQ(ReadAll("LINK.DAT"), "replacement");
    std::ifstream target(outside);
    // The parentheses around the first iterator keep this from being read as the declaration of a
    // function.
    std::string kept((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "outside");
    fs::remove(outside);

#ifdef _WIN32
    const char* const not_files[] = {"DIR.DAT"}; // Windows has no FIFOs
#else
    // Nothing writes to this FIFO, so a plain open for reading would wait for ever; the calls
    // below have to come back with an error instead.
    ASSERT_EQ(mkfifo((drive / "FIFO.DAT").c_str(), 0666), 0);
    const char* const not_files[] = {"FIFO.DAT", "DIR.DAT"};
#endif
    fs::create_directory(drive / "DIR.DAT");
    for (const char* name : not_files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadAll(name), "<error 5>");
        // Creating is refused like opening, so an existing folder or FIFO is not replaced by a
        // file of that name.
        EXPECT_TRUE(dosio::CreateFile(name, 0, ax));
        EXPECT_EQ(ax, 5);
    }
}

TEST_F(Machine, ReadOnlyHandleRefusesWrites)
{
    WriteAll("R.DAT", "x");
    std::uint16_t ax = 0;
    ASSERT_FALSE(dosio::OpenFile("R.DAT", 0, ax));
    std::uint16_t handle = ax;
    const std::uint8_t text[] = {'y'};
    // Access mode 0 opened the handle for reading, so the write fails with access denied.
    EXPECT_TRUE(dosio::WriteHandle(handle, text, ax));
    EXPECT_EQ(ax, 5);
    dosio::CloseHandle(handle);
    // The access modes are 0 to 2, for reading, writing and both; 3 is none of them and gives
    // error 12, invalid access.
    EXPECT_TRUE(dosio::OpenFile("R.DAT", 3, ax));
    EXPECT_EQ(ax, 12);
}

TEST_F(Machine, EnvironmentPathAndTail)
{
    scripted::Setup setup;
    // The name is given in lower case without folder or extension; the program path is expected as
    // a full DOS path in upper case.
    setup.name = "numora48";
    setup.environment = {"COMSPEC=C:\\COMMAND.COM", "87=N"};
    setup.command_tail = "numora";
    scripted::Start(setup);
    EXPECT_EQ(dosio::ProgramPath(), "C:\\NUMORA48.EXE");
    // The size is checked first because the next line takes the second entry. The entries keep the
    // order of the setup.
    ASSERT_EQ(dosio::Environment().size(), 2u);
    EXPECT_EQ(dosio::Environment()[1], "87=N");
    EXPECT_EQ(dosio::CommandTail(), "numora");
}

} // namespace
