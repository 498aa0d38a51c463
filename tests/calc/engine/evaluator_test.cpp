// Priority evaluator and evaluation request: values, the failure reported
// with its position, register prefixes and the statistics entry.
#include "calc/engine/evaluator.h"
#include "engine_support.h"

#include <string>

namespace numora::engine {
namespace {

using testing_support::EngineTest;
using testing_support::Failure;
using testing_support::Near;
using testing_support::Num;

// Adds nothing to the fixture but gives these tests a suite name of their own. EngineTest::SetUp
// leaves StatMode at 0, so a plain line here is an expression and not a data point.
class EvaluatorTest : public EngineTest {};

struct ValueCase {
    std::string_view line;
    std::string_view value;
};

// The table pins the binding order. Powers group from the right: 2^3^2 is 2^9 = 512. The sign
// binds tighter than the power, so -2^2 is (-2)^2 = 4. Equal operators run from the left: 8/4*2 is
// 2*2 = 4. Prefix functions apply from the inside out: sqr sqr 16 goes 16, 4, 2, and -sin-30
// negates sin(-30) = -0.5.
TEST_P(EvaluatorTest, PassOrderGivesTheseValues)
{
    const ValueCase cases[] = {
        {"2^3^2", "512"},    {"8/4*2", "4"},       {"1-2+3", "2"},
        {"3!!", "720"},      {"2^-1", "0.5"},      {"-2^2", "4"},
        {"2*-3", "-6"},      {"2--3", "5"},        {"(((1)))", "1"},
        {"min(3)", "3"},     {"sum(1,2,3)", "6"},  {"len(3,4)", "5"},
        {"ssq(3,4)", "25"},  {"max(1,-5,4)", "4"}, {"min(2,-5,4)", "-5"},
        {"7%3", "1"},        {"-7%3", "-1"},       {"2*(3+4)", "14"},
        {"gcd(12,18)", "6"}, {"nCr(5,2)*2", "20"}, {"hr(1,30,0)", "1.5"},
        {"-sin-30", "0.5"},  {"sqr sqr 16", "2"},  {"3!+2", "8"},
        {"2+3*4^2", "50"},   {"-(2)", "-2"},       {"sum(1,(2+3),min(4,5))", "10"},
        {"abs-3!", "6"},     {"+3", "3"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.line);
        Evaluation outcome = EvaluateLine(ShortText(c.line));
        ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
        // A tolerance is needed because functions such as the sine round differently in each
        // number type and routing.
        EXPECT_TRUE(Near(outcome.result, c.value));
        EXPECT_EQ(outcome.register_index, 0);
        // Without a register prefix the result also goes to R0. The comparison is exact because
        // both must hold the same value, however it was rounded.
        EXPECT_TRUE(numeric::RegisterBank[0] == outcome.result);
    }
}

struct FailCase {
    std::string_view line;
    std::string_view failure; // code@position reformatted line
};

// Positions count from 0 in the reformatted line, not in the typed one. In "1/0+ sqr (-1)" the
// inserted space moves the function name from 4 to 5. When an operand is missing at the end, the
// position is the length of the line, as in 226@3 for "sin".
TEST_P(EvaluatorTest, FailuresAtTheirTokens)
{
    const FailCase cases[] = {
        // Functions run before "/": the square root is reported.
        {"1/0+sqr(-1)", "207@5 1/0+ sqr (-1)"},
        {"1/0", "200@1 1/0"},
        {"!3", "227@0 !3"},
        {"3+", "227@1 3+"},
        {"*3", "227@0 *3"},
        {"min(1,2", "234@4 min (1,2"},
        {"gcd 8", "237@4 gcd 8"},
        {"gcd", "237@3 gcd"},
        {"1)+(2", "234@3 1)+(2"},
        {"1)", "236@1 1)"},
        {"()", "235@0 ()"},
        {"sin", "226@3 sin"},
        {"(sin)", "226@6 ( sin )"},
        {"sin,", "226@5 sin ,"},
        {"gcd(4)", "229@4 gcd (4)"},
        {"gcd(4,6,8)", "229@4 gcd (4,6,8)"},
        {"hr(1,2)", "229@3 hr (1,2)"},
        {"(1,2)", "231@2 (1,2)"},
        {"min(1,,2)", "230@7 min (1,,2)"},
        {"min(1,2,)", "231@8 min (1,2,)"},
        {"min(,1)", "230@5 min (,1)"},
        {"2PI", "228@1 2PI"},
        {"(1)(2)", "228@3 (1)(2)"},
        {"2(((1)))", "228@1 2(((1)))"},
        {",", "231@0 ,"},
        {"1,", "231@1 1,"},
        {"sqr-4", "207@0 sqr -4"},
        {"3.5!", "106@3 3.5!"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The marker 99 shows that a failing line leaves R0 alone, although the returned result is
        // zero.
        numeric::RegisterBank[0] = CalcNumber::FromInt(99);
        Evaluation outcome = EvaluateLine(ShortText(c.line));
        // Failure reads the globals ErrorPosition and ReformattedLine, so it has to run before the
        // next EvaluateLine replaces them.
        EXPECT_EQ(Failure(outcome), c.failure);
        EXPECT_TRUE(IsZero(outcome.result));
        EXPECT_TRUE(numeric::RegisterBank[0] == CalcNumber::FromInt(99));
    }
}

TEST_P(EvaluatorTest, FortyBracketLevelsAndNoMore)
{
    std::string forty = std::string(40, '(') + "7" + std::string(40, ')');
    Evaluation outcome = EvaluateLine(ShortText(forty));
    ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
    EXPECT_TRUE(Near(outcome.result, "7"));

    std::string deeper = std::string(41, '(') + "7" + std::string(41, ')');
    outcome = EvaluateLine(ShortText(deeper));
    EXPECT_EQ(outcome.error_code, 238);
    EXPECT_EQ(ErrorPosition, 40); // the innermost "("

    // A multi-place function counts as a level too.
    std::string list = std::string(40, '(') + "min(1)" + std::string(40, ')');
    // Forty plain brackets plus the one of min make 41 levels, one more than the limit.
    EXPECT_EQ(EvaluateLine(ShortText(list)).error_code, 238);
}

TEST_P(EvaluatorTest, RegisterPrefixes)
{
    numeric::RegisterBank[0] = CalcNumber::FromInt(11);
    numeric::RegisterBank[3] = CalcNumber::FromInt(5);

    Evaluation outcome = EvaluateLine(ShortText("R3=2+2"));
    EXPECT_EQ(outcome.error_code, 0);
    EXPECT_EQ(outcome.register_index, 3);
    EXPECT_TRUE(numeric::RegisterBank[3] == CalcNumber::FromInt(4));
    EXPECT_EQ(ReformattedLine.View(), "R3=2+2");

    outcome = EvaluateLine(ShortText("r 3 = 2"));
    EXPECT_EQ(outcome.register_index, 3);
    EXPECT_TRUE(numeric::RegisterBank[3] == CalcNumber::FromInt(2));

    // R3 gets a value that no earlier line produced, so a result of 6 can come from nowhere but
    // the register.
    numeric::RegisterBank[3] = CalcNumber::FromInt(6);
    outcome = EvaluateLine(ShortText("R3"));
    EXPECT_EQ(outcome.register_index, 3);
    EXPECT_TRUE(outcome.result == CalcNumber::FromInt(6));
    // Neither the two assignments nor the bare R3 may write R0, which still holds the 11 set at
    // the start.
    EXPECT_TRUE(numeric::RegisterBank[0] == CalcNumber::FromInt(11));

    // With nothing after it, "R3=" is not taken as a prefix, and the "=" itself is the error. A
    // register has one digit, so R12=5 reads as R1 followed by 2=5. After a valid prefix,
    // positions still count from the start of the line: the "/" of R9=1/0 is at 4.
    EXPECT_EQ(Failure(EvaluateLine(ShortText("R3="))), "225@3 R3 =");
    EXPECT_EQ(Failure(EvaluateLine(ShortText("R12=5"))), "225@4 R1 2=5");
    EXPECT_EQ(Failure(EvaluateLine(ShortText("R9=1/0"))), "200@4 R9=1/0");
    EXPECT_TRUE(IsZero(numeric::RegisterBank[9]));
    EXPECT_TRUE(numeric::RegisterBank[0] == CalcNumber::FromInt(11));
    EXPECT_TRUE(numeric::RegisterBank[3] == CalcNumber::FromInt(6));
}

// There is no rollback: add has already updated the sums when the division fails. R4 holds the
// number of points and R6 the sum of the y values.
TEST_P(EvaluatorTest, EffectsBeforeAFailureRemain)
{
    Evaluation outcome = EvaluateLine(ShortText("add(1,2)+1/0"));
    EXPECT_EQ(Failure(outcome), "200@11 add (1,2)+1/0");
    EXPECT_TRUE(numeric::RegisterBank[4] == CalcNumber::FromInt(1));
    EXPECT_TRUE(numeric::RegisterBank[6] == CalcNumber::FromInt(2));
    EXPECT_TRUE(IsZero(numeric::RegisterBank[0]));
}

TEST_P(EvaluatorTest, StatisticsFunctionsUseTheDataBeforeTheLine)
{
    numeric::RegisterBank[5] = CalcNumber::FromInt(10);
    EXPECT_EQ(Failure(EvaluateLine(ShortText("1+avgX"))), "200@3 1+ avgX"); // no data

    // If avgX saw the point just added, it would be (10+1)/2 = 5.5 and the line would give 7.5
    // instead of 12.
    numeric::RegisterBank[4] = CalcNumber::FromInt(1);
    numeric::RegisterBank[5] = CalcNumber::FromInt(10);
    Evaluation outcome = EvaluateLine(ShortText("add(1,2)+avgX"));
    ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
    EXPECT_TRUE(Near(outcome.result, "12")); // new n 2, avgX of the old data 10
}

class StatisticsEntryTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, because it sets StatMode to 0.
        EngineTest::SetUp();
        StatMode = 1;
    }
};

// The steps build on each other's sums. A lone 3 is the point (3, 0), and the result of each entry
// is the new number of points, which is not stored in R0. Deleting (3, 4) takes the count from 2
// back to 1 and the y sum back to 0.
TEST_P(StatisticsEntryTest, DataPointsAndWeights)
{
    Evaluation outcome = EvaluateLine(ShortText("3"));
    ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
    EXPECT_TRUE(outcome.result == CalcNumber::FromInt(1));
    EXPECT_TRUE(numeric::RegisterBank[5] == CalcNumber::FromInt(3));
    EXPECT_TRUE(IsZero(numeric::RegisterBank[0]));

    outcome = EvaluateLine(ShortText("3,4"));
    EXPECT_TRUE(outcome.result == CalcNumber::FromInt(2));
    EXPECT_TRUE(numeric::RegisterBank[6] == CalcNumber::FromInt(4));

    outcome = EvaluateLine(ShortText("3,4"), PointWeight::Delete);
    EXPECT_TRUE(outcome.result == CalcNumber::FromInt(1));
    EXPECT_TRUE(IsZero(numeric::RegisterBank[6]));
    EXPECT_EQ(StatMode, 1);
}

// Plain values keep statistics mode even when the line fails, while a statistics function or an
// assignment leaves it. The test therefore sets StatMode again after each line that leaves.
TEST_P(StatisticsEntryTest, LinesThatLeaveOrStay)
{
    EXPECT_EQ(Failure(EvaluateLine(ShortText("1,2,3"))), "229@3 1,2,3");
    EXPECT_EQ(StatMode, 1);
    EXPECT_EQ(Failure(EvaluateLine(ShortText("1,2,"))), "231@3 1,2,");

    numeric::RegisterBank[2] = CalcNumber::FromInt(8);
    // In this mode a bare register is a data value, not a recall, hence index 0 in the outcome.
    Evaluation outcome = EvaluateLine(ShortText("R2"));
    EXPECT_EQ(outcome.register_index, 0);
    EXPECT_EQ(StatMode, 1);
    EXPECT_TRUE(numeric::RegisterBank[5] == CalcNumber::FromInt(8)); // data point (R2, 0)

    EvaluateLine(ShortText("stdX+1")); // one point: the sample form fails
    EXPECT_EQ(StatMode, 0);
    StatMode = 1;
    // The data are now 8 and 4, with mean 6, so the sample deviation is sqr((4+4)/1) = 2.828.
    EvaluateLine(ShortText("4"));
    outcome = EvaluateLine(ShortText("stdX"));
    ASSERT_EQ(outcome.error_code, 0) << Failure(outcome);
    EXPECT_EQ(StatMode, 0);
    EXPECT_TRUE(Near(numeric::RegisterBank[0], "2.8284271247462"));

    StatMode = 1;
    // Since add takes the line out of data entry, the comma after it no longer separates x from y
    // and is an error.
    EXPECT_EQ(Failure(EvaluateLine(ShortText("add(1,2),3"))), "231@9 add (1,2),3");
    EXPECT_EQ(StatMode, 0);

    StatMode = 1;
    outcome = EvaluateLine(ShortText("R2=5"));
    EXPECT_EQ(StatMode, 0);
    EXPECT_EQ(outcome.register_index, 2);
    EXPECT_TRUE(numeric::RegisterBank[2] == CalcNumber::FromInt(5));
}

TEST_P(StatisticsEntryTest, AccumulationFaultIsAtTheEndOfTheLine)
{
    // Each constant fits its number type but its square does not, so the fault comes from
    // accumulating the point. No token is to blame, and the position is the end of the line.
    Evaluation outcome = EvaluateLine(ShortText(CalcTraits::Is80 ? "1E4000" : "1E30"));
    EXPECT_EQ(outcome.error_code, 205);
    EXPECT_EQ(ErrorPosition, ReformattedLine.length);
    EXPECT_TRUE(IsZero(numeric::RegisterBank[4])); // the update left every sum as it was
}

TEST_P(EvaluatorTest, InternalChecksOnHandBuiltLists)
{
    // Lists the pre-processor never builds, reduced directly.
    numeric::TrapArmed = true;
    // The longest list below has two nodes; a longer one needs a larger array.
    std::array<TokenNode, 3> nodes{};
    // Relinks the same nodes for each case. A node starts with a null next pointer and gets its
    // successor when that one is built, so the last node ends the list whatever an earlier case
    // left behind.
    auto link = [&nodes](std::initializer_list<TokenCode> codes) {
        std::size_t i = 0;
        for (TokenCode code : codes) {
            nodes[i] = TokenNode{i > 0 ? &nodes[i - 1] : nullptr, nullptr, code, 0,
                                 CalcNumber::FromInt(1)};
            if (i > 0)
                nodes[i - 1].next = &nodes[i];
            ++i;
        }
        return i;
    };
    constexpr auto Damaged = static_cast<TokenCode>(0x50);
    struct InternalCase {
        std::initializer_list<TokenCode> codes;
        bool commas;
        std::uint8_t code;
    };
    const InternalCase cases[] = {
        {{TokenCode::StdX}, false, 245},
        {{TokenCode::Number, TokenCode::StdX}, false, 246},
        {{TokenCode::Number, Damaged}, true, 247},
        {{Damaged}, true, 248},
    };
    for (const InternalCase& c : cases) {
        std::size_t count = link(c.codes);
        TokenNode* head = &nodes[0];
        TokenNode* tail = &nodes[count - 1];
        // A value other than the expected 0 proves that the evaluator sets the position itself.
        ErrorPosition = 9;
        try {
            EvaluateTokens(ListBounds{head, tail}, c.commas, 2, 0);
            ADD_FAILURE() << "no failure for " << int(c.code);
        } catch (const numeric::Fault& fault) {
            EXPECT_EQ(fault.code, c.code);
            EXPECT_EQ(ErrorPosition, 0);
        }
    }
    numeric::TrapArmed = false;
}

INSTANTIATE_TEST_SUITE_P(Routing, EvaluatorTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);
// A parameterized suite runs under its own instantiation, so deriving from the same fixture as
// EvaluatorTest is not enough.
INSTANTIATE_TEST_SUITE_P(Routing, StatisticsEntryTest,
                         ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
