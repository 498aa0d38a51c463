// Commands and messages: every command line with what it writes and sets,
// and the message text of every code.
#include "engine_support.h"

#include "dosio/dosio.h"

#include <string>

namespace numora::engine {
namespace {

using numeric::AngleUnit;
using testing_support::EngineTest;

constexpr NumberFormat Fix = NumberFormat::Fix, Sci = NumberFormat::Sci, Eng = NumberFormat::Eng;

class CommandTest : public EngineTest {};

// What the main loop writes for a command line (the shown line and CR LF,
// then CR LF when the command ends its line); "-" when it is not a command.
std::string Shown(std::string_view line)
{
    CommandOutcome outcome = RunCommand(ShortText(line));
    if (!outcome.carried_out)
        return "-";
    std::string out(outcome.shown);
    if (!out.empty())
        out += "\r\n";
    if (outcome.ends_line)
        out += "\r\n";
    return out;
}

TEST_P(CommandTest, BlankLinesAreConsumedSilently)
{
    for (std::string_view line : {"", " ", "      "})
        EXPECT_EQ(Shown(line), "") << '"' << line << '"';
}

TEST_P(CommandTest, ModeLineInEveryFormat)
{
    struct ModeCase {
        AngleUnit trig;
        NumberFormat format;
        std::uint8_t digits;
        std::string_view line;
    } cases[] = {
        {AngleUnit::Degree, NumberFormat::Fix, 4, "degree   fix 4"},
        {AngleUnit::Radian, NumberFormat::Sci, 6, "radian   sci 6"},
        {AngleUnit::Grad, NumberFormat::Eng, 0, "grad     eng 0"},
        {AngleUnit::Degree, NumberFormat::All, 7, "degree   all "},
        // Damaged settings read their first entry.
        {static_cast<AngleUnit>(9), static_cast<NumberFormat>(200), 3, "degree   fix 3"},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.line);
        numeric::TrigMode = c.trig;
        DisplayFormat = c.format;
        DisplayDigits = c.digits;
        EXPECT_EQ(Shown("mode"), std::string(c.line) + "\r\n\r\n");
    }
}

struct FormatCase {
    std::string_view line;
    NumberFormat format;
    std::uint8_t digits80;
    std::uint8_t digits48;
};

TEST_P(CommandTest, DisplayFormatArguments)
{
    const FormatCase cases[] = {
        {"fix 6", Fix, 6, 6},      {"sci 2.9", Sci, 2, 2},    {"eng 99", Eng, 14, 9},
        {"fix 0.5", Fix, 0, 0},    {"fix +3", Fix, 3, 3},     {"FIX6", Fix, 6, 6},
        {"s c i 1 4", Sci, 14, 9}, {"eng 14.99", Eng, 14, 9}, {"fix 9.9", Fix, 9, 9},
        {"fix 1e3", Fix, 14, 9},   {"eng 1E30", Eng, 14, 9},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.line);
        DisplayFormat = NumberFormat::All;
        DisplayDigits = 1;
        EXPECT_EQ(Shown(c.line), "\r\n");
        EXPECT_EQ(DisplayFormat, c.format);
        EXPECT_EQ(DisplayDigits, CalcTraits::Is80 ? c.digits80 : c.digits48);
    }
}

TEST_P(CommandTest, LinesThatAreNotCommands)
{
    for (std::string_view line : {"fix 0", "fix -2", "fix", "fixed", "fix 2,5", "degrees", "exit1",
                                  "mode 2", "R3=2", "2+2", "stat x", "fix .", "fix 1e", "al l l"}) {
        SCOPED_TRACE(line);
        DisplayFormat = NumberFormat::Sci;
        DisplayDigits = 5;
        CommandOutcome outcome = RunCommand(ShortText(line));
        EXPECT_FALSE(outcome.carried_out);
        EXPECT_FALSE(outcome.ends_line);
        EXPECT_TRUE(outcome.shown.empty());
        EXPECT_EQ(DisplayFormat, NumberFormat::Sci);
        EXPECT_EQ(DisplayDigits, 5);
    }
    // The main loop then evaluates them: the format words are syntax errors.
    EXPECT_EQ(EvaluateLine(ShortText("fix 0")).error_code, 225);
    EXPECT_EQ(ErrorPosition, 0);
}

TEST_P(CommandTest, SettingsCommands)
{
    struct SettingCase {
        std::string_view line;
        AngleUnit trig;
        NumberFormat format;
    } cases[] = {
        {"radian", AngleUnit::Radian, Fix},
        {"GRAD", AngleUnit::Grad, Fix},
        {"De Gree", AngleUnit::Degree, Fix},
        {"all", AngleUnit::Degree, NumberFormat::All},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.line);
        DisplayFormat = Fix;
        DisplayDigits = 7;
        EXPECT_EQ(Shown(c.line), "\r\n");
        EXPECT_EQ(numeric::TrigMode, c.trig);
        EXPECT_EQ(DisplayFormat, c.format);
        EXPECT_EQ(DisplayDigits, 7); // "ALL" keeps the places
    }
}

TEST_P(CommandTest, StatToggleAndClear)
{
    for (int i = 0; i < 10; ++i)
        numeric::RegisterBank[static_cast<std::size_t>(i)] = CalcNumber::FromInt(i + 1);
    numeric::NextRandom();
    CalcNumber seed = numeric::RandomSeed;

    EXPECT_EQ(Shown("stat"), "\r\n");
    EXPECT_EQ(StatMode, 1);
    EXPECT_EQ(Shown("clear"), "\r\n");
    for (int i = 0; i < 10; ++i) {
        CalcNumber want = i < 4 ? CalcNumber::FromInt(i + 1) : CalcNumber{};
        EXPECT_TRUE(numeric::RegisterBank[static_cast<std::size_t>(i)] == want) << "R" << i;
    }
    EXPECT_EQ(Shown("S T A T"), "\r\n");
    EXPECT_EQ(StatMode, 0);
    EXPECT_EQ(Shown("CLEAR"), "\r\n");
    for (const CalcNumber& r : numeric::RegisterBank)
        EXPECT_TRUE(IsZero(r));
    EXPECT_TRUE(numeric::RandomSeed == seed);
}

void RecordingExit() {}

std::string Output;
void RecordOutput(std::string_view text)
{
    Output += text;
}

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
    // the exit chain it reports through the output and re-installs the one
    // it replaced.
    InitEngine(RecordOutput);
    Output.clear();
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
    EXPECT_EQ(Output, "program termination in evaluate\r\n");
    EXPECT_EQ(dosio::scripted::ScreenText(), ""); // nothing bypasses the output
}

TEST(Messages, CodesThatNoLineReaches)
{
    // Underflow and break have no line of their own to fail with; every
    // other named message is checked after a failing line in the main loop
    // test. Codes without a message show their number.
    const std::pair<std::uint8_t, std::string_view> cases[] = {
        {FloatUnderflow, "floating point underflow"},
        {BreakFault, "** break **"},
        {BadStatCode, "evaluate runtime error 241"},
        {NodeStorageFault, "evaluate runtime error 203"},
        {239, "evaluate runtime error 239"},
        {0, "evaluate runtime error 0"},
        {255, "evaluate runtime error 255"},
        {5, "evaluate runtime error 5"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(ErrorMessage(code).View(), text) << int(code);
}

TEST_P(CommandTest, EveryCommandWordIsACommand)
{
    for (std::string_view word : CommandWords()) {
        SCOPED_TRACE(word);
        std::string line(word);
        if (word == "EXIT") {
            EXPECT_THROW(RunCommand(ShortText(line)), dosio::scripted::ScriptedExit);
            continue;
        }
        if (word == "FIX" || word == "SCI" || word == "ENG")
            line += " 2"; // the format words take their places
        EXPECT_TRUE(RunCommand(ShortText(line)).carried_out);
    }
}

INSTANTIATE_TEST_SUITE_P(Routing, CommandTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
