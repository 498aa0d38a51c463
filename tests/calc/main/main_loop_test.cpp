// Main loop on the scripted machine with the real engine: the bytes of the
// start-up, the echo prefixes, the error flow with the cursor on the
// offending token, a break at the prompt, and the vectors after EXIT.
#include "calc/console/console.h"
#include "calc/engine/engine.h"
#include "calc/main/main.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numora::main {
namespace {

using dosio::MakeCursor;

// CalcTraits::Is80 decides whether the coprocessor start-up runs in this build. Since the
// coprocessor is not required, a host without one does not end the run. The version field is 7 +
// 18 + 7 = 32 characters, the inner width of the banner box, so a new text must keep that length.
constexpr BuildVariant TestBuild{
    .program_name = "numora",
    .version_field = "       version 1.00 EMU87       ",
    .coprocessor_startup = CalcTraits::Is80,
    .coprocessor_required = false,
};

// Bytes sent through INT 29h since the last SetUp, control characters included. It is global
// because the hook is a plain function and cannot reach the fixture.
std::string Written;
// The handler that RecordOutput passes each byte on to. It must never be RecordOutput itself, or
// the hook would call itself without end.
dosio::InterruptHandler ConsoleDevice = nullptr;

// INT 29h hook: records every console byte, then shows it as before.
void RecordOutput(dosio::Regs& regs)
{
    // INT 29h takes its character in AL, so the high byte of AX is masked off.
    Written += static_cast<char>(regs.ax & 0xFF);
    // Without this call the screen would stay empty and every TrimmedRow check would fail.
    ConsoleDevice(regs);
}

using dosio::scripted::TrimmedRow;

// Builds the expected text with the engine's own formatter, so the tests hold for either number
// format. It uses the display settings in force when it is called, which here is after Run.
std::string Formatted(std::int32_t value)
{
    return std::string(engine::FormatNumber(CalcNumber::FromInt(value)).View());
}

// Each test queues its keys, calls Run, then reads the screen, the recorded bytes or the engine's
// globals, which outlive the exception that ends the run.
class MainLoopTest : public ::testing::Test {
protected:
    // Tests that loop over lines call this again for a fresh screen at each line. Start has to
    // come first: the vector read afterwards is then the one of the new machine, and the hook goes
    // on top of it.
    void SetUp() override
    {
        dosio::scripted::Setup setup;
        setup.name = "numora";
        dosio::scripted::Start(setup);
        Written.clear();
        ConsoleDevice = dosio::GetVector(0x29);
        dosio::SetVector(0x29, RecordOutput);
    }

    // Runs the calculator on the queued keys until they run out or it exits.
    static std::uint8_t Run()
    {
        // The scripted machine ends a program by throwing, so the exit code arrives through the
        // catch. The 0xFF below is reached only if both calls return normally, and it cannot be
        // confused with the 0 that EXIT gives.
        try {
            StartCalculator(TestBuild);
            MainBody();
        } catch (const dosio::scripted::ScriptedExit& exit) {
            return exit.code;
        }
        return 0xFF;
    }
};

TEST_F(MainLoopTest, StartUpWritesTheBannerThenThePrompt)
{
    // The bytes are box-drawing characters of the PC character set; 0xC4 is the horizontal line.
    std::string rule(32, '\xC4');
    std::string banner =
        "\r   \xDA" + rule + "\xBF\r\n" + "   \xB3             Numora             \xB3\r\n" +
        "   \xB3        \xC4\xC4\xC4" + std::string(10, '\xCD') + "\xC4\xC4\xC4        \xB3\r\n" +
        "   \xB3       version 1.00 EMU87       \xB3\r\n" + "   \xC0" + rule + "\xD9\r\n";
    // The first row has a leading CR and so takes 1 + 39 = 40 bytes, the other four 39 each: 40 +
    // 4 * 39 = 196. This guards the expected text itself before it is compared.
    ASSERT_EQ(banner.size(), 196u);
    Run();
    // The backspace puts the cursor back on the prompt character, so the first key typed
    // overwrites it. That is why entered lines appear without ">" in the other tests.
    EXPECT_EQ(Written, banner + ">\b");
    EXPECT_EQ(Banner(TestBuild).View(), banner);
    EXPECT_EQ(TrimmedRow(5), ">");
    EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(5, 0));
}

// Enter on an empty line leaves the bare prompt on its row, which makes the statistics prompt 0xE4
// visible. In that mode 5 raises the count to 1, and 7 ended with Shift+Enter lowers it to 0. The
// assignment to R1 is echoed under its own name.
TEST_F(MainLoopTest, EchoPrefixFollowsTheModeAfterTheEvaluation)
{
    dosio::scripted::QueueText("2+2\rR3=5\rSTAT\r\r5\r7");
    // Scan code 1Ch with character 0Dh is the Enter key. It is queued separately because QueueText
    // is given no shift state.
    dosio::scripted::QueueKey(0x1C0D, dosio::LeftShiftBit);
    dosio::scripted::QueueText("R1=3\r");
    Run();
    const std::string expected[] = {"2+2",
                                    "R0 = " + Formatted(4),
                                    "",
                                    "R3=5",
                                    "R3 = " + Formatted(5),
                                    "",
                                    "STAT",
                                    "",
                                    "\xE4",
                                    "5",
                                    "\xE4+ = " + Formatted(1),
                                    "",
                                    "7",
                                    "\xE4- = " + Formatted(0),
                                    "",
                                    "R1=3",
                                    "R1 = " + Formatted(3),
                                    "",
                                    ">"};
    // The banner fills rows 0 to 4. The 19 expected rows are 5 to 23, so a longer script could
    // scroll the screen and shift every row number.
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(TrimmedRow(static_cast<std::uint8_t>(5 + i)), expected[i]) << "row " << 5 + i;
}

TEST_F(MainLoopTest, AFailureShowsTheMessageWaitsAndOffersTheLineAtTheError)
{
    for (const char* line : {"2*sin", "1/0+5", "(1+2", "3*x+1", "2+sin(3", "1*/2+4"}) {
        SCOPED_TRACE(line);
        SetUp();
        // Enter submits the line and "k" answers the wait after the message. The keys then run out
        // while the offered line is being edited, which freezes the screen for the checks.
        dosio::scripted::QueueText(std::string(line) + "\rk");
        Run();
        // Evaluates the same line again, outside the main loop, to obtain the code. This also sets
        // ReformattedLine and ErrorPosition, which the checks below read.
        std::uint8_t code = engine::EvaluateLine(ShortText(line)).error_code;
        ASSERT_NE(code, 0);
        EXPECT_EQ(TrimmedRow(5), line);
        EXPECT_EQ(TrimmedRow(6), engine::ErrorMessage(code).View());
        EXPECT_EQ(TrimmedRow(7), "");
        EXPECT_EQ(TrimmedRow(8), engine::ReformattedLine.View());
        // The next ReadLine waits with the cursor on index ErrorPosition + 1.
        EXPECT_EQ(dosio::GetCursorPos(0), MakeCursor(8, engine::ErrorPosition));
    }
}

// While pasted keys are pending a failed line shows its message and the
// paste goes on with fresh lines; once it is over the last failed line is
// offered at its error. A failure at the paste's end waits for a key as a
// typed one does, and a pasted line without Return is left to be edited.
TEST_F(MainLoopTest, APasteGoesOnPastAFailedLineAndOffersItAfterwards)
{
    struct PasteCase {
        const char* pasted;
        const char* typed;
        std::vector<std::string> rows; // from row 5; "@" the offered line
        const char* offered;           // the line failing last
    } cases[] = {
        {"1+1\n2*sin\n3+3\n1/0\n4+4\n",
         "",
         {"1+1", "R0 = " + Formatted(2), "", "2*sin", "missing or invalid function argument", "",
          "3+3", "R0 = " + Formatted(6), "", "1/0", "division by zero", "", "4+4",
          "R0 = " + Formatted(8), "", "@"},
         "1/0"},
        {"1+1\n1/0\n",
         "k",
         {"1+1", "R0 = " + Formatted(2), "", "1/0", "division by zero", "", "@"},
         "1/0"},
        {"5*5", "\r", {"5*5", "R0 = " + Formatted(25), "", ">"}, nullptr},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.pasted);
        SetUp();
        dosio::scripted::QueuePaste(c.pasted);
        dosio::scripted::QueueText(c.typed);
        Run();
        std::string offered;
        std::uint8_t position = 0;
        if (c.offered != nullptr) {
            ASSERT_NE(engine::EvaluateLine(ShortText(c.offered)).error_code, 0);
            offered = std::string(engine::ReformattedLine.View());
            position = engine::ErrorPosition;
        }
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            auto row = static_cast<std::uint8_t>(5 + i);
            EXPECT_EQ(TrimmedRow(row), c.rows[i] == "@" ? offered : c.rows[i]) << "row " << +row;
        }
        if (c.offered != nullptr) {
            EXPECT_EQ(dosio::GetCursorPos(0),
                      MakeCursor(static_cast<std::uint8_t>(4 + c.rows.size()), position));
        }
    }
}

TEST_F(MainLoopTest, EachMessageAsTheUserSeesItAfterAFailingLine)
{
    // 41 nested pairs are enough to exceed the bracket limit, and with 83 characters this is also
    // the one line that wraps.
    const std::string deep = std::string(41, '(') + "1" + std::string(41, ')');
    // The messages are spelled out here, while the test above takes them from ErrorMessage and
    // would not notice a changed text.
    const std::pair<std::string, std::string_view> cases[] = {
        {"2.5!", "invalid numeric format"},
        {"1/0", "division by zero"},
        {"10^5000", "floating point overflow"},
        {"sqr(-1)", "invalid floating point operation"},
        {"fix 0", "syntax error"},
        {"2*sin", "missing or invalid function argument"},
        {"1*/2", "missing or invalid operator argument"},
        {"pi pi", "missing operator"},
        {"atn2(1)", "wrong number of parameters"},
        {"min(1,,2)", "missing parameter"},
        {"1,2", "unexpected comma"},
        {"1E99999", "constant out of range"},
        {"1.2.3", "invalid constant"},
        {"(1+2", "matched closing bracket not found"},
        {"()", "null bracketed content ()"},
        {"1+2)", "closing bracket without opening"},
        {"gcd 8", "missing opening bracket"},
        {deep, "too many levels of brackets"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        SetUp();
        dosio::scripted::QueueText(line + "\rk");
        Run();
        // The line takes rows from 5 on, 80 characters to a row.
        auto row = static_cast<std::uint8_t>(6 + line.size() / 80);
        // A short line gives row 6 + 0; the nested one gives 6 + 83 / 80 = 7.
        EXPECT_EQ(TrimmedRow(row), message);
    }
}

TEST_F(MainLoopTest, ExitSavesTheStateAndRestoresTheVectors)
{
    // What the vectors hold after a program that takes nothing over ends.
    try {
        // Terminate throws on the scripted machine. The vectors it leaves are the reference for
        // the comparison after EXIT.
        dosio::Terminate(0);
    } catch (const dosio::scripted::ScriptedExit&) {
    }
    dosio::InterruptHandler break_at_start = dosio::GetVector(0x1B);
    dosio::InterruptHandler ctrl_c_at_start = dosio::GetVector(0x23);
    SetUp();
    dosio::scripted::QueueText("R1=1\rEXIT\r");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dosio::GetVector(0x1B), break_at_start);
    EXPECT_EQ(dosio::GetVector(0x23), ctrl_c_at_start);
    EXPECT_EQ(TrimmedRow(8), "EXIT");
    EXPECT_EQ(TrimmedRow(9), "");
    // The next run starts from the saved register.
    dosio::scripted::Setup setup;
    setup.name = "numora";
    // Hands the drive of the finished run to the new machine, so that the saved state file is
    // there to load. SetUp is not used here because it does not pass a drive on.
    setup.drive_c = dosio::scripted::DriveC();
    dosio::scripted::Start(setup);
    dosio::scripted::QueueText("R1\r");
    Run();
    EXPECT_EQ(TrimmedRow(6), "R1 = " + Formatted(1));
}

// Runs inside a key read, as a real break would. The two 9s must be discarded by the break
// handler, or the line would read "99gcd(12,18)".
void BreakAtThePrompt()
{
    dosio::scripted::TypeKey('9');
    dosio::scripted::TypeKey('9');
    dosio::Regs regs;
    dosio::CallInterrupt(0x1B, regs);
    // Queued after the interrupt; any earlier and the handler would drain it together with the 9s.
    dosio::scripted::QueueText("gcd(12,18)\r");
}

TEST_F(MainLoopTest, BreakAtThePromptDiscardsTypeAheadAndIsForgotten)
{
    // The break has to come from within the run, because the calculator's own handler is not yet
    // in the vector before Run.
    dosio::scripted::OnNextKeyRead(BreakAtThePrompt);
    Run();
    EXPECT_EQ(TrimmedRow(5), "gcd(12,18)");
    // A break still pending at this point would stop the evaluation; the result 6 shows it was
    // dropped.
    EXPECT_EQ(TrimmedRow(6), "R0 = " + Formatted(6));
}

} // namespace
} // namespace numora::main
