// Rounding and sign functions, the R# generator, the stored pi and the list
// steps driven the way the evaluator drives them.
#include "library_support.h"

#include <array>
#include <functional>
#include <vector>

namespace numora::numeric::test {
namespace {

// Checks rounding and sign functions, the random generator, pi and the list functions. The
// generator keeps its state in the global RandomSeed, so its tests depend on the seed in place
// before each call. List results are built up in an accumulator by ApplyList, one parameter at a
// time, with flags marking the first and last.
class Rounding : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Rounding, ::testing::ValuesIn(Routings()), RoutingName);

TEST_P(Rounding, WholeNumberAndSignFunctions)
{
    struct Case {
        const char* name;
        CalcNumber (*routine)(CalcNumber);
        const char* x;
        const char* expected;
    };
    // Halves round away from zero, so -2.5 gives -3. FnIp cuts toward zero and FnFp keeps the
    // sign, so -3.75 splits into -3 and -0.75. 1E20 and -1E30 are far beyond any machine integer
    // and must come back unchanged.
    const Case cases[] = {
        {"rnd", FnRnd, "2.5", "3"},     {"rnd", FnRnd, "-2.5", "-3"},
        {"rnd", FnRnd, "2.4999", "2"},  {"rnd", FnRnd, "-2.4999", "-2"},
        {"rnd", FnRnd, "1E20", "1E20"}, {"rnd", FnRnd, "-1E30", "-1E30"},
        {"rnd", FnRnd, "0.3", "0"},     {"fp", FnFp, "-3.75", "-0.75"},
        {"fp", FnFp, "3.75", "0.75"},   {"ip", FnIp, "-3.75", "-3"},
        {"ip", FnIp, "3.75", "3"},      {"abs", FnAbs, "-2.5", "2.5"},
        {"abs", FnAbs, "0", "0"},       {"sgn", FnSgn, "0", "0"},
        {"sgn", FnSgn, "-7", "-1"},     {"sgn", FnSgn, "0.001", "1"},
        {"sgn", FnSgn, "-1E-30", "-1"},
    };
    for (const Case& c : cases) {
        const CalcNumber got = c.routine(Num(c.x));
        EXPECT_TRUE(Same(got, Num(c.expected))) << c.name << " " << c.x;
    }
}

// The values follow x = fraction of (9821 x + 0.211327): from 0.211327 the sum is 2075.653794,
// which leaves 0.653794. The first loop needs RandomSeed to be zero already on entry, as it does
// not set it.
TEST_P(Rounding, RandomSequenceFromSeedZero)
{
    // Each step multiplies the error of the stored 0.211327 by 9821: the
    // 80-bit builds follow exact arithmetic to six places this far, Float48
    // parts from it at the third value (data/make_random_sequence.py models
    // both roundings exactly).
    const std::array<const char*, 4> expected =
        CalcTraits::Is80 ? std::array{"0.211327", "0.653794", "0.122201", "0.347348"}
                         : std::array{"0.211327", "0.653794", "0.122219", "0.519846"};
    for (const char* value : expected) {
        const CalcNumber got = NextRandom();
        EXPECT_LE(std::fabs(Value(got) - std::strtold(value, nullptr)), 5e-7L) << value;
        // The result is also the next seed, kept at full precision and not rounded to the six
        // places compared above.
        EXPECT_TRUE(Same(RandomSeed, got));
    }
    // The same seed gives the same sequence.
    RandomSeed = CalcNumber{};
    const CalcNumber first = NextRandom();
    RandomSeed = CalcNumber{};
    EXPECT_TRUE(Same(NextRandom(), first));
}

// A seed outside [0, 1) must still give a value in that range without a fault. The seeds cover
// both signs, numbers too large to have a fraction, and 1 itself, the excluded upper end.
TEST_P(Rounding, RandomFromADamagedSeedStaysInRange)
{
    for (const char* seed : {"1E30", "-1E30", "123456.75", "1"}) {
        RandomSeed = Num(seed);
        const Outcome outcome = Attempt(NextRandom);
        ASSERT_EQ(outcome.code, 0) << seed;
        EXPECT_TRUE(outcome.value >= CalcNumber{} && outcome.value < Num("1")) << seed;
    }
}

TEST_P(Rounding, PiIsTheStoredConstant)
{
    // Same ties FnPi to the constant, and the next check ties that to independent digits; the
    // first alone would accept a wrong constant.
    EXPECT_TRUE(Same(FnPi(), CalcTraits::Pi));
    EXPECT_TRUE(Agrees(FnPi(), "3.14159265358979323846"));
}

enum class List { Min, Max, Sum, Ssq, Len };

// Applies a list function to its parameters as the evaluator does.
CalcNumber ApplyList(List list, const std::vector<const char*>& parameters)
{
    CalcNumber acc{};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const CalcNumber x = Num(parameters[i]);
        // The accumulator starts at zero, so the step must know when to ignore it; otherwise the
        // maximum of -5, -7, -6 would come out as 0.
        const bool first = i == 0;
        switch (list) {
        case List::Min:
            MinStep(acc, x, first);
            break;
        case List::Max:
            MaxStep(acc, x, first);
            break;
        case List::Sum:
            SumStep(acc, x, first);
            break;
        case List::Ssq:
            SquareSumStep(acc, x, first, false);
            break;
        case List::Len:
            // The last step turns the sum of squares into its root: 3, 4 gives 9 + 16 = 25, then
            // 5. With one parameter, first and last are both true.
            SquareSumStep(acc, x, first, i + 1 == parameters.size());
            break;
        }
    }
    return acc;
}

TEST_P(Rounding, ListFunctions)
{
    struct Case {
        List list;
        std::vector<const char*> parameters;
        const char* expected;
    };
    const Case cases[] = {
        {List::Min, {"3", "1", "2"}, "1"},
        {List::Max, {"3", "1", "2"}, "3"},
        {List::Sum, {"3", "1", "2"}, "6"},
        {List::Ssq, {"3", "1", "2"}, "14"},
        {List::Len, {"3", "1", "2"}, "3.74165738677394138558"},
        {List::Len, {"3", "4"}, "5"},
        {List::Len, {"-3"}, "3"},
        {List::Ssq, {"-3"}, "9"},
        {List::Min, {"-2"}, "-2"},
        {List::Max, {"-5", "-7", "-6"}, "-5"},
        {List::Sum, {"-4"}, "-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "list " << static_cast<int>(c.list) << " of "
                                          << c.parameters.size() << " expecting " << c.expected);
        EXPECT_TRUE(Agrees(ApplyList(c.list, c.parameters), c.expected));
    }
}

TEST_P(Rounding, ListOverflow)
{
    // Each value fits its type but twice it does not: 2E4932 exceeds about 1.19E4932, and 2E38
    // exceeds about 1.7E38.
    const char* big = CalcTraits::Is80 ? "1E4932" : "1E38";
    const char* root_big = CalcTraits::Is80 ? "1E2500" : "1E20";
    EXPECT_EQ(Attempt([&] { return ApplyList(List::Sum, {big, big}); }).code, FloatOverflow);
    // The length of a single number is just its size, yet this overflows because the square,
    // 1E5000 or 1E40, is formed before the root.
    EXPECT_EQ(Attempt([&] { return ApplyList(List::Len, {root_big}); }).code, FloatOverflow);
    // Taking a minimum compares without adding, so the same large values cause no fault.
    EXPECT_EQ(Attempt([&] { return ApplyList(List::Min, {big, big, "-1"}); }).code, 0);
}

} // namespace
} // namespace numora::numeric::test
