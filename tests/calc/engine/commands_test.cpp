// Commands and messages: every command line with what it writes and sets,
// and the message text of every code.
#include "engine_support.h"

#include "dosio/dosio.h"

#include <string>

namespace numora::engine {
namespace {

using testing_support::EngineTest;

class CommandTest : public EngineTest {
protected:
    // Rows 0..2 of the screen, trailing blanks removed, joined by "|", and
    // the cursor row: what the command wrote.
    static std::string Written()
    {
        std::string out;
        for (std::uint8_t row = 0; row < 3; ++row) {
            std::string text = dosio::scripted::ScreenRow(row);
            text.erase(text.find_last_not_of(' ') + 1);
            out += text + "|";
        }
        return out + std::to_string(dosio::CursorRow(dosio::GetCursorPos(0)));
    }
};

TEST_P(CommandTest, BlankLinesAreConsumedSilently)
{
    for (std::string_view line : {"", " ", "      "}) {
        EXPECT_TRUE(RunCommand(ShortText(line)));
        EXPECT_EQ(Written(), "|||0");
    }
}

TEST_P(CommandTest, ModeLine)
{
    EXPECT_TRUE(RunCommand(ShortText("mode")));
    EXPECT_EQ(Written(), "degree   fix 4|||2");
}

TEST_P(CommandTest, ModeLineInEveryFormat)
{
    struct ModeCase {
        std::uint8_t trig, format, digits;
        std::string_view line;
    } cases[] = {
        {1, 1, 6, "radian   sci 6"},
        {2, 2, 0, "grad     eng 0"},
        {0, 3, 7, "degree   all"},
        {9, 200, 3, "degree   fix 3"}, // damaged settings read their first entry
    };
    for (const ModeCase& c : cases) {
        dosio::scripted::Start();
        numeric::TrigMode = c.trig;
        console::DisplayFormat = c.format;
        console::DisplayDigits = c.digits;
        RunCommand(ShortText("MODE"));
        EXPECT_EQ(dosio::scripted::ScreenRow(0).substr(0, 15),
                  std::string(c.line) + std::string(15 - c.line.size(), ' '));
    }
}

struct FormatCase {
    std::string_view line;
    std::uint8_t format;
    std::uint8_t digits80;
    std::uint8_t digits48;
};

TEST_P(CommandTest, DisplayFormatArguments)
{
    const FormatCase cases[] = {
        {"fix 6", 0, 6, 6},      {"sci 2.9", 1, 2, 2},    {"eng 99", 2, 14, 9},
        {"fix 0.5", 0, 0, 0},    {"fix +3", 0, 3, 3},     {"FIX6", 0, 6, 6},
        {"s c i 1 4", 1, 14, 9}, {"eng 14.99", 2, 14, 9}, {"fix 9.9", 0, 9, 9},
        {"fix 1e3", 0, 14, 9},   {"eng 1E30", 2, 14, 9},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.line);
        console::DisplayFormat = 3;
        console::DisplayDigits = 1;
        dosio::scripted::Start();
        EXPECT_TRUE(RunCommand(ShortText(c.line)));
        EXPECT_EQ(console::DisplayFormat, c.format);
        EXPECT_EQ(console::DisplayDigits, CalcTraits::Is80 ? c.digits80 : c.digits48);
        EXPECT_EQ(Written(), "|||1"); // CR LF only
    }
}

TEST_P(CommandTest, LinesThatAreNotCommands)
{
    for (std::string_view line : {"fix 0", "fix -2", "fix", "fixed", "fix 2,5", "degrees", "exit1",
                                  "mode 2", "R3=2", "2+2", "stat x", "fix .", "fix 1e", "al l l"}) {
        SCOPED_TRACE(line);
        console::DisplayFormat = 1;
        console::DisplayDigits = 5;
        EXPECT_FALSE(RunCommand(ShortText(line)));
        EXPECT_EQ(console::DisplayFormat, 1);
        EXPECT_EQ(console::DisplayDigits, 5);
        EXPECT_EQ(Written(), "|||0");
    }
    // The main loop then evaluates them: the format words are syntax errors.
    EXPECT_EQ(EvaluateLine(ShortText("fix 0")).error_code, 225);
    EXPECT_EQ(ErrorPosition, 0);
}

TEST_P(CommandTest, SettingsCommands)
{
    struct SettingCase {
        std::string_view line;
        std::uint8_t trig, format;
    } cases[] = {
        {"radian", 1, 0},
        {"GRAD", 2, 0},
        {"De Gree", 0, 0},
        {"all", 0, 3},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.line);
        console::DisplayFormat = 0;
        console::DisplayDigits = 7;
        EXPECT_TRUE(RunCommand(ShortText(c.line)));
        EXPECT_EQ(numeric::TrigMode, c.trig);
        EXPECT_EQ(console::DisplayFormat, c.format);
        EXPECT_EQ(console::DisplayDigits, 7); // "ALL" keeps the places
    }
}

TEST_P(CommandTest, StatToggleAndClear)
{
    for (int i = 0; i < 10; ++i)
        numeric::RegisterBank[static_cast<std::size_t>(i)] = CalcNumber::FromInt(i + 1);
    numeric::NextRandom();
    CalcNumber seed = numeric::RandomSeed;

    EXPECT_TRUE(RunCommand(ShortText("stat")));
    EXPECT_EQ(StatMode, 1);
    EXPECT_TRUE(RunCommand(ShortText("clear")));
    for (int i = 0; i < 10; ++i) {
        CalcNumber want = i < 4 ? CalcNumber::FromInt(i + 1) : CalcNumber{};
        EXPECT_TRUE(numeric::RegisterBank[static_cast<std::size_t>(i)] == want) << "R" << i;
    }
    EXPECT_TRUE(RunCommand(ShortText("S T A T")));
    EXPECT_EQ(StatMode, 0);
    EXPECT_TRUE(RunCommand(ShortText("CLEAR")));
    for (const CalcNumber& r : numeric::RegisterBank)
        EXPECT_TRUE(IsZero(r));
    EXPECT_TRUE(numeric::RandomSeed == seed);
}

void RecordingExit() {}

TEST_P(CommandTest, ExitEndsTheProgramWithCode0)
{
    for (std::string_view line : {"ex IT", "Exit", "E X I T"}) {
        dosio::scripted::Start();
        try {
            RunCommand(ShortText(line));
            ADD_FAILURE() << "EXIT returned";
        } catch (const dosio::scripted::ScriptedExit& exit) {
            EXPECT_EQ(exit.code, 0);
        }
    }
}

TEST_P(CommandTest, ExitHookDuringAnEvaluation)
{
    // The hook is the exit procedure only while EvaluateLine runs; called by
    // the exit chain it reports and re-installs the one it replaced.
    dosio::SetExitProc(RecordingExit);
    EvaluateLine(ShortText("1+1"));
    EXPECT_EQ(dosio::GetExitProc(), RecordingExit);
    EvaluateLine(ShortText("1/0"));
    EXPECT_EQ(dosio::GetExitProc(), RecordingExit);
    dosio::SetExitProc(nullptr);
    numeric::TrapArmed = true;
    EvaluationExitHook();
    EXPECT_EQ(dosio::GetExitProc(), RecordingExit);
    EXPECT_FALSE(numeric::TrapArmed);
    EXPECT_EQ(Written(), "program termination in evaluate|||1");
}

TEST(Messages, EveryCode)
{
    const std::pair<std::uint8_t, std::string_view> cases[] = {
        {106, "invalid numeric format"},
        {200, "division by zero"},
        {205, "floating point overflow"},
        {206, "floating point underflow"},
        {207, "invalid floating point operation"},
        {220, "** break **"},
        {225, "syntax error"},
        {226, "missing or invalid function argument"},
        {227, "missing or invalid operator argument"},
        {228, "missing operator"},
        {229, "wrong number of parameters"},
        {230, "missing parameter"},
        {231, "unexpected comma"},
        {232, "constant out of range"},
        {233, "invalid constant"},
        {234, "matched closing bracket not found"},
        {235, "null bracketed content ()"},
        {236, "closing bracket without opening"},
        {237, "missing opening bracket"},
        {238, "too many levels of brackets"},
        {241, "evaluate runtime error 241"},
        {203, "evaluate runtime error 203"},
        {239, "evaluate runtime error 239"},
        {0, "evaluate runtime error 0"},
        {255, "evaluate runtime error 255"},
        {5, "evaluate runtime error 5"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ErrorMessage(code).View(), text) << int(code);
}

TEST(Messages, CommandWords)
{
    auto words = CommandWords();
    ASSERT_EQ(words.size(), 11U);
    EXPECT_EQ(words.front(), "EXIT");
    EXPECT_EQ(words.back(), "ENG");
}

INSTANTIATE_TEST_SUITE_P(Routing, CommandTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
