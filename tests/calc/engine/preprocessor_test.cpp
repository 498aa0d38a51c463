// Pre-processor: reformatted lines, recognition order, number syntax and the
// failures with their positions, seen through EvaluateLine.
#include "calc/engine/preprocessor.h"
#include "engine_support.h"

#include <random>
#include <string>

namespace numora::engine {
namespace {

using testing_support::EngineTest;
using testing_support::Failure;
using testing_support::Near;
using testing_support::Num;

class PreprocessorTest : public EngineTest {};

struct ParseCase {
    std::string_view line;
    std::string_view parsed; // ReformattedLine after the evaluation
};

// Lines the pre-processor accepts (some then fail in the evaluator): the
// text it wrote.
TEST_P(PreprocessorTest, WritesReformattedLine)
{
    const ParseCase cases[] = {
        {"2sin30+ncr(5,2)*r1", "2 sin 30+ nCr (5,2)*R1"},
        {"-2^-.50", "-2^-0.5"},
        {"1.500e+03/ 3", "1.5E3/3"},
        {"pi*r #", "PI *R#"},
        {"s i n 3 0", "sin 30"},
        {"NCR(5,2)", "nCr (5,2)"},
        {"ncr(5,2)", "nCr (5,2)"},
        {"sinh1", "sinh 1"},
        {"avgxy+1", "avgXY +1"},
        {"5--3", "5--3"},
        {"-3^2", "-3^2"},
        {"2E5", "2E5"},
        {"2e+05", "2E5"},
        {".", "0"},
        {"0.000", "0"},
        {"100", "100"},
        {"000.50", "000.5"},
        {".5E-02", "0.5E-2"},
        {"RAD5", "rad 5"},
        {"-sin-30", "-sin -30"},
        {"3!+2", "3!+2"},
        {"sqr sqr 16", "sqr sqr 16"},
        {"1E0005", "1E5"},
    };
    numeric::RegisterBank[4] = CalcNumber::FromInt(2); // avgXY needs data
    numeric::RegisterBank[6] = CalcNumber::FromInt(1);
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        Evaluation outcome = EvaluateLine(ShortText(c.line));
        EXPECT_TRUE(outcome.error_code == 0 || outcome.error_code < 225 ||
                    (outcome.error_code > 225 && outcome.error_code < 232))
            << Failure(outcome);
        EXPECT_EQ(ReformattedLine.View(), c.parsed);
    }
}

struct FailCase {
    std::string_view line;
    std::string_view failure; // code@position reformatted line
};

TEST_P(PreprocessorTest, ReportsRecognitionFailures)
{
    const FailCase cases[] = {
        {"2E5E5", "225@3 2E5E5"}, {"2EXP1", "228@2 2 exp 1"},   {"1.2.3", "233@0 1.2.3"},
        {"..", "233@0 .."},       {"2+1.2.3", "233@2 2+1.2.3"}, {"2E+X", "232@0 2E+X"},
        {"2E", "225@1 2E"},       {"R10", "228@3 R1 0"},        {"R", "225@0 R"},
        {"R=", "225@0 R="},       {"sin=", "225@4 sin ="},      {"3 $ 4", "225@1 3$4"},
        {"x", "225@0 X"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Failure(EvaluateLine(ShortText(c.line))), c.failure);
    }
}

TEST_P(PreprocessorTest, ConstantRangeDependsOnBuild)
{
    if constexpr (CalcTraits::Is80) {
        EXPECT_EQ(Failure(EvaluateLine(ShortText("1E5000"))), "232@0 1E5000");
        EXPECT_EQ(EvaluateLine(ShortText("1E64")).error_code, 0);
        EXPECT_EQ(Failure(EvaluateLine(ShortText("1+1E4999"))), "232@2 1+1E4999");
    } else {
        EXPECT_EQ(Failure(EvaluateLine(ShortText("1E64"))), "232@0 1E64");
        EXPECT_EQ(Failure(EvaluateLine(ShortText("1E39"))), "232@0 1E39");
        EXPECT_EQ(EvaluateLine(ShortText("1E38")).error_code, 0);
    }
}

TEST_P(PreprocessorTest, ValuesOfRecognisedTokens)
{
    numeric::RegisterBank[1] = CalcNumber::FromInt(7);
    struct ValueCase {
        std::string_view line;
        std::string_view value;
    } cases[] = {
        {"5--3", "8"},
        {"-3^2", "9"},
        {"2 3", "23"},
        {"r1*2", "14"},
        {"sinh1", "1.1752011936438"},
        {"1.500e+03/ 3", "500"},
        {".", "0"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        Evaluation outcome = EvaluateLine(ShortText(c.line));
        ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
        EXPECT_TRUE(Near(outcome.result, c.value));
    }
    EXPECT_TRUE(EvaluateLine(ShortText("pi")).result == CalcTraits::Pi);
}

TEST_P(PreprocessorTest, RandomSeedAdvancesBeforeALaterFailure)
{
    CalcNumber before = numeric::RandomSeed;
    Evaluation outcome = EvaluateLine(ShortText("R#+2$"));
    EXPECT_EQ(Failure(outcome), "225@5 R# +2$");
    EXPECT_FALSE(numeric::RandomSeed == before);
}

// A line that finds fewer pool nodes free than it has characters takes
// them one by one: it fails with NodeStorageFault at the first token left without one,
// or succeeds when its tokens fit.
TEST_P(PreprocessorTest, NearlyFullPoolFailsAtTheTokenWithoutANode)
{
    struct PoolCase {
        std::size_t free; // nodes left to the line
        std::string_view line;
        std::string_view failure; // or the value
    } cases[] = {
        {2, "1+2+3", "203@2 1+2+3"},
        {3, "sin 0+2", "203@6 sin 0+2"},
        {3, "12+3", "15"},
    };
    for (const PoolCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::size_t mark = NodePoolMark();
        TokenNode* tail = nullptr;
        for (std::size_t i = mark; i < NodePoolSize - c.free; ++i)
            AppendToken(tail, TC::Number, 0, CalcNumber{});
        Evaluation outcome = EvaluateLine(ShortText(c.line));
        if (outcome.error_code != 0)
            EXPECT_EQ(Failure(outcome), c.failure);
        else
            EXPECT_TRUE(Near(outcome.result, c.failure));
        ReleaseNodes(mark);
    }
}

TEST_P(PreprocessorTest, LongLinesAreCutAt255)
{
    // 127 "1+" pairs and a final 1: 255 characters, 255 tokens.
    std::string line;
    for (int i = 0; i < 127; ++i)
        line += "1+";
    line += "1";
    Evaluation outcome = EvaluateLine(ShortText(line));
    ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
    EXPECT_TRUE(Near(outcome.result, "128"));
    EXPECT_EQ(ReformattedLine.length, 255);

    // Function names grow the parsed text past 255: the end is lost and the
    // tokens beyond carry position 255.
    std::string spaced;
    for (int i = 0; i < 70; ++i)
        spaced += "abs";
    spaced += "-1+$";
    outcome = EvaluateLine(ShortText(spaced));
    EXPECT_EQ(outcome.error_code, 225);
    EXPECT_EQ(ErrorPosition, 255);
    EXPECT_EQ(ReformattedLine.length, 255);

    // The cut falls just after a space that the final trim removes: the
    // tokens beyond point at the end of the shorter line, not past it.
    std::string trimmed;
    for (int i = 0; i < 63; ++i)
        trimmed += "abs";
    trimmed += "R1/0"; // "abs " x 63 and "R1 " fill 255
    numeric::RegisterBank[1] = CalcNumber::FromInt(1);
    outcome = EvaluateLine(ShortText(trimmed));
    EXPECT_EQ(outcome.error_code, 200);
    EXPECT_EQ(ReformattedLine.length, 254);
    EXPECT_EQ(ErrorPosition, 254);
}

TEST(PreprocessorText, CleanNumberText)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"0.000", "0"},         {"100", "100"},          {"000.50", "000.5"}, {".5E-02", "0.5E-2"},
        {"1.500E+03", "1.5E3"}, {"2E+05", "2E5"},        {".", "0"},          {"10.", "10"},
        {"7E-0", "7E0"},        {"3.10E+0000", "3.1E0"},
    };
    for (const auto& [input, cleaned] : cases) {
        ShortText text(input);
        CleanNumberText(text);
        EXPECT_EQ(text.View(), cleaned) << input;
    }
}

TEST(PreprocessorText, CaseSpacesAndIntegers)
{
    ShortText text("a zAZ{`~ 9\t");
    UpperCaseText(text);
    EXPECT_EQ(text.View(), "A ZAZ{`~ 9\t");
    StripSpaces(text);
    EXPECT_EQ(text.View(), "AZAZ{`~9\t");
    EXPECT_EQ(IntToText(0).View(), "0");
    EXPECT_EQ(IntToText(-4998).View(), "-4998");
    EXPECT_EQ(IntToText(-32768).View(), "-32768");
    EXPECT_EQ(IntToText(241).View(), "241");
}

// Every byte value at every place of lines of every length, against the
// rules byte by byte; the loading of a line does both at once, into a text
// that held the previous line, and cuts a longer line at 255 characters.
TEST(PreprocessorText, CaseAndSpacesOnAnyBytes)
{
    std::mt19937 rng(18);
    ShortText loaded;
    ShortText held;
    std::string long_line(300, 'x');
    LoadUpperStripped(loaded, long_line);
    EXPECT_EQ(loaded.View(), std::string(255, 'X'));
    for (int round = 0; round < 2000; ++round) {
        std::string line(static_cast<std::size_t>(round % 256), ' ');
        for (char& ch : line) {
            unsigned pick = rng() % 4;
            ch = pick == 0 ? ' ' : static_cast<char>(pick == 1 ? 'a' + rng() % 26 : rng() % 256);
        }
        line.resize(std::min<std::size_t>(line.size(), 255));
        std::string upper = line;
        for (char& ch : upper)
            ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        std::string stripped;
        for (char ch : upper)
            if (ch != ' ')
                stripped += ch;
        ShortText text(line);
        UpperCaseText(text);
        ASSERT_EQ(text.View(), upper) << round;
        StripSpaces(text);
        ASSERT_EQ(text.View(), stripped) << round;
        LoadUpperStripped(loaded, line);
        ASSERT_EQ(loaded.View(), stripped) << round;
        // From a text, whose places past the line still hold earlier lines.
        held.Assign(line);
        LoadUpperStripped(loaded, held);
        ASSERT_EQ(loaded.View(), stripped) << round;
    }
}

TEST_P(PreprocessorTest, EveryNameOfTheTableIsRecognised)
{
    // Each name before a bracketed argument, in upper case too: the line may
    // fail on its argument count, never as unrecognised text, and the
    // reformatted line spells the name as the table does.
    for (std::string_view name : NameTable()) {
        for (bool upper : {false, true}) {
            ShortText line(name);
            if (upper)
                UpperCaseText(line);
            line.Append("(1)");
            Evaluation outcome = EvaluateLine(line);
            EXPECT_NE(outcome.error_code, SyntaxError) << Failure(outcome);
            EXPECT_NE(ReformattedLine.View().find(name), std::string_view::npos)
                << Failure(outcome);
        }
    }
}

TEST(PreprocessorText, NoNameHidesALaterOne)
{
    auto names = NameTable();
    ASSERT_FALSE(names.empty());
    // A name that begins a later one would hide it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_FALSE(names[j].size() > names[i].size() &&
                         names[j].substr(0, names[i].size()) == names[i])
                << names[i] << " hides " << names[j];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routing, PreprocessorTest,
                         ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
