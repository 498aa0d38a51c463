// Integer-argument functions: the integer test, factorial, nCr, nPr, gcd and
// lcm, and the break contract of the routines that poll BreakFlag (these and
// the distributions).
#include "library_support.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace numora::numeric::test {
namespace {

// Checks the integer-argument functions by tables of results and fault codes, then checks how
// their loops, and those of the distributions, answer a break. The break tests work through the
// global BreakFlag, raised in one of two ways: by a second thread while a routine runs, or by a
// host poll called from inside the routine's own loop. A stopped routine leaves the flag set, and
// the next polling routine clears it as it starts. HostPoll and HostPollCountdown are global too,
// so the test that changes them puts them back after each case.
class Integer : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Integer, ::testing::ValuesIn(Routings()), RoutingName);

TEST_P(Integer, IntegerArgumentTolerancesAndRange)
{
    struct Case {
        const char* x;
        std::int32_t expected;
        std::uint8_t code;
    };
    // The rows fix three rules. A distance of 0.0000005 from an integer is forgiven and 0.00001 is
    // not, so -0.0000005 counts as 0. Fractions and negative integers give InvalidNumericFormat.
    // Values outside 32 bits give InvalidOperation, and that test comes before the sign:
    // -3000000000 gives InvalidOperation where -1 does not. 2147483647.4 still counts as in range
    // and fails as a fraction.
    const Case cases[] = {
        {"0", 0, 0},
        {"7", 7, 0},
        {"6.0000005", 6, 0},
        {"5.9999995", 6, 0},
        {"-0.0000005", 0, 0},
        {"2147483647", 2147483647, 0},
        {"6.00001", 0, InvalidNumericFormat},
        {"2.5", 0, InvalidNumericFormat},
        {"-0.5", 0, InvalidNumericFormat},
        {"-1", 0, InvalidNumericFormat},
        {"2147483647.4", 0, InvalidNumericFormat},
        {"2147483648", 0, InvalidOperation},
        {"-3000000000", 0, InvalidOperation},
        {"1E30", 0, InvalidOperation},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a call that returns without a result cannot pass by chance.
        std::int32_t k = -1;
        // Attempt wants a routine that returns a CalcNumber, so the integer leaves through k and
        // the returned zero is ignored.
        const Outcome outcome = Attempt([&] {
            k = IntegerArgument(Num(c.x));
            return CalcNumber{};
        });
        EXPECT_EQ(outcome.code, c.code) << c.x;
        if (c.code == 0) {
            EXPECT_EQ(k, c.expected) << c.x;
        }
    }
}

TEST_P(Integer, FactorialsAndCombinations)
{
    // The factorial rows sit on both sides of each type's limit: 33! is about 8.7E36 and fits
    // Float48, 34! is about 2.95E38 and does not, and 1754! is the last one the 80-bit type holds.
    // In nCr(3E9,-1) the code is that of 3E9, which shows that n is tested before r.
    RunCases({
        {"0!", [] { return Factorial(Num("0")); }, "1", Ok},
        {"1!", [] { return Factorial(Num("1")); }, "1", Ok},
        {"5!", [] { return Factorial(Num("5")); }, "120", Ok},
        {"20!", [] { return Factorial(Num("20")); }, "2432902008176640000", Ok},
        // Float48 rounds each of the 32 products, so 33! is checked for not failing.
        {"33!", [] { return Factorial(Num("33")); }, nullptr, Ok},
        {"34!",
         [] { return Factorial(Num("34")); },
         "2.95232799039604140847618609644E38",
         {0, 0, FloatOverflow}},
        {"1754!", [] { return Factorial(Num("1754")); }, nullptr, {0, 0, FloatOverflow}},
        {"1755!", [] { return Factorial(Num("1755")); }, nullptr, All(FloatOverflow)},
        {"2147483647!", [] { return Factorial(Num("2147483647")); }, nullptr, All(FloatOverflow)},
        {"(-1)!", [] { return Factorial(Num("-1")); }, nullptr, All(InvalidNumericFormat)},
        {"2.5!", [] { return Factorial(Num("2.5")); }, nullptr, All(InvalidNumericFormat)},
        {"nCr(5,2)", [] { return FnNcr(Num("5"), Num("2")); }, "10", Ok},
        {"nCr(5,0)", [] { return FnNcr(Num("5"), Num("0")); }, "1", Ok},
        {"nCr(5,5)", [] { return FnNcr(Num("5"), Num("5")); }, "1", Ok},
        {"nCr(52,5)", [] { return FnNcr(Num("52"), Num("5")); }, "2598960", Ok},
        {"nCr(2,5)", [] { return FnNcr(Num("2"), Num("5")); }, nullptr, All(InvalidNumericFormat)},
        {"nCr(2.5,1)", [] { return FnNcr(Num("2.5"), Num("1")); }, nullptr,
         All(InvalidNumericFormat)},
        {"nCr(3E9,-1)", [] { return FnNcr(Num("3E9"), Num("-1")); }, nullptr,
         All(InvalidOperation)},
        {"nPr(5,2)", [] { return FnNpr(Num("5"), Num("2")); }, "20", Ok},
        {"nPr(5,0)", [] { return FnNpr(Num("5"), Num("0")); }, "1", Ok},
        {"nPr(10,10)", [] { return FnNpr(Num("10"), Num("10")); }, "3628800", Ok},
        {"nPr(2,3)", [] { return FnNpr(Num("2"), Num("3")); }, nullptr, All(InvalidNumericFormat)},
        {"nPr(2147483647,2147483647)", [] { return FnNpr(Num("2147483647"), Num("2147483647")); },
         nullptr, All(FloatOverflow)},
    });
}

TEST_P(Integer, GcdAndLcm)
{
    // Signs are dropped, and zero is refused even when it comes from rounding: 0.0000001 passes
    // the integer test as 0 and then faults like a plain 0. The product 46340 * 46341 = 2147441940
    // is just below the 32-bit limit, and the two numbers share no factor, so it is also their
    // lcm.
    RunCases({
        {"gcd(8,12)", [] { return FnGcd(Num("8"), Num("12")); }, "4", Ok},
        {"gcd(-8,12)", [] { return FnGcd(Num("-8"), Num("12")); }, "4", Ok},
        {"gcd(12,-8)", [] { return FnGcd(Num("12"), Num("-8")); }, "4", Ok},
        {"gcd(7,7)", [] { return FnGcd(Num("7"), Num("7")); }, "7", Ok},
        {"gcd(6.0000005,9)", [] { return FnGcd(Num("6.0000005"), Num("9")); }, "3", Ok},
        {"gcd(123456789,987654321)", [] { return FnGcd(Num("123456789"), Num("987654321")); }, "9",
         Ok},
        {"gcd(0,5)", [] { return FnGcd(Num("0"), Num("5")); }, nullptr, All(InvalidNumericFormat)},
        {"gcd(5,0.0000001)", [] { return FnGcd(Num("5"), Num("0.0000001")); }, nullptr,
         All(InvalidNumericFormat)},
        {"gcd(2.5,5)", [] { return FnGcd(Num("2.5"), Num("5")); }, nullptr,
         All(InvalidNumericFormat)},
        {"gcd(6.00001,9)", [] { return FnGcd(Num("6.00001"), Num("9")); }, nullptr,
         All(InvalidNumericFormat)},
        // The first argument is tested first.
        {"gcd(2.5,3E9)", [] { return FnGcd(Num("2.5"), Num("3E9")); }, nullptr,
         All(InvalidNumericFormat)},
        {"gcd(3E9,2.5)", [] { return FnGcd(Num("3E9"), Num("2.5")); }, nullptr,
         All(InvalidOperation)},
        {"lcm(4,6)", [] { return FnLcm(Num("4"), Num("6")); }, "12", Ok},
        {"lcm(-4,6)", [] { return FnLcm(Num("-4"), Num("6")); }, "12", Ok},
        {"lcm(9,9)", [] { return FnLcm(Num("9"), Num("9")); }, "9", Ok},
        {"lcm(46340,46341)", [] { return FnLcm(Num("46340"), Num("46341")); }, "2147441940", Ok},
        {"lcm(0,3)", [] { return FnLcm(Num("0"), Num("3")); }, nullptr, All(InvalidNumericFormat)},
    });
}

TEST_P(Integer, LcmBeyondThirtyTwoBitsIsExact)
{
    // Past 2147483647 the running multiples would wrap in 32 bits.
    EXPECT_TRUE(Same(FnLcm(Num("65536"), Num("65537")), Num("4295032832")));
    EXPECT_TRUE(Same(FnLcm(Num("100000"), Num("99999")), Num("9999900000")));
    // 1000003 * 999983 is below 2^40, so even Float48's 40-bit significand holds it exactly and
    // Same can ask for the identical number.
    EXPECT_TRUE(Same(FnLcm(Num("1000003"), Num("999983")), Num("999985999949")));
}

// Sets BreakFlag from another thread 50 ms after it starts, and again every
// few milliseconds until stopped, as the break key would.
class BreakPresser {
public:
    BreakPresser()
        : presser([this] {
              // The delay gives the routine time to start, since it clears the flag on entry.
              // Repeating the store covers a slow start: a press that came too early is wiped out,
              // but a later one still lands.
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
              while (!stop.load()) {
                  BreakFlag.store(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~BreakPresser()
    {
        // The order matters: a join before stop is set would wait forever on the loop. If the
        // routine ends within the first 50 ms, the thread finds stop already set and never raises
        // the flag.
        stop.store(true);
        presser.join();
    }

private:
    // Must stay declared before presser. Members are built in this order, and the thread reads
    // stop as soon as its first sleep ends.
    std::atomic<bool> stop{false};
    std::thread presser;
};

void ExpectStoppedByBreak(const char* text, const std::function<CalcNumber()>& routine)
{
    Outcome outcome;
    {
        // The inner block ends the thread before the checks, so nothing writes BreakFlag while it
        // is read or after the function returns.
        const BreakPresser presser;
        outcome = Attempt(routine);
    }
    EXPECT_EQ(outcome.code, BreakFault) << text;
    // The flag stays set until the next polling routine starts.
    EXPECT_EQ(BreakFlag.load(), 1) << text;
}

TEST_P(Integer, BreakStopsTheLongLoops)
{
    const std::pair<const char*, std::function<CalcNumber()>> cases[] = {
        {"gcd(1,2147483647)", [] { return FnGcd(Num("1"), Num("2147483647")); }},
        {"lcm(2147483647,2147483646)", [] { return FnLcm(Num("2147483647"), Num("2147483646")); }},
        {"poisson(5,100000)", [] { return FnPoisson(Num("5"), Num("100000")); }},
        // The longest arguments: each runs for seconds to minutes unbroken,
        // the first two in a single term of 2^31 steps.
        {"nCr(2147483647,0)", [] { return FnNcr(Num("2147483647"), Num("0")); }},
        {"binomial(0.5,2147483647,1000)",
         [] { return FnBinomial(Num("0.5"), Num("2147483647"), Num("1000")); }},
        {"poisson(1,2147483647)", [] { return FnPoisson(Num("1"), Num("2147483647")); }},
    };
    for (const auto& [text, routine] : cases)
        ExpectStoppedByBreak(text, routine);
}

// A break that the host poll raises at the poll numbered `at` lands in that
// same poll: the loops poll the flag in every step, not only between terms.
// The host poll (the browser page's turn) is made to run at every poll.
struct PollCounter {
    static inline int polls = 0;
    // The number of the poll that raises the break, counted from 1.
    static inline int break_at = 0;
    static void Poll()
    {
        // A countdown of 1 makes the next poll call the host again, so polls counts each one.
        HostPollCountdown = 1;
        if (++polls == break_at)
            BreakFlag.store(1);
    }
};

TEST_P(Integer, EveryLoopStepPollsTheBreak)
{
    // The longest argument each routine takes (its last step before an
    // overflow, or 2^31 steps); three steps come first in each.
    const char* longest_factorial = CalcTraits::Is80 ? "1754" : "33";
    // A short argument could finish before the third poll and would prove nothing. For snormal,
    // 4.99 lies just inside the cut-off at 5, beyond which the result is a constant one half.
    const std::pair<std::string, std::function<CalcNumber()>> cases[] = {
        {"!", [&] { return Factorial(Num(longest_factorial)); }},
        {"nCr", [] { return FnNcr(Num("2147483647"), Num("0")); }},
        {"nPr", [] { return FnNpr(Num("2147483647"), Num("2147483647")); }},
        {"gcd", [] { return FnGcd(Num("1"), Num("2147483647")); }},
        {"lcm", [] { return FnLcm(Num("2147483647"), Num("2147483646")); }},
        {"snormal", [] { return FnSnormal(Num("4.99")); }},
        {"poisson", [] { return FnPoisson(Num("1"), Num("2147483647")); }},
        {"binomial", [] { return FnBinomial(Num("0.5"), Num("2147483647"), Num("1000")); }},
    };
    for (const auto& [text, routine] : cases) {
        // The counter is static and keeps its value between cases, so each case starts it again
        // from 0.
        PollCounter::polls = 0;
        PollCounter::break_at = 3;
        HostPoll = PollCounter::Poll;
        HostPollCountdown = 1;
        const Outcome outcome = Attempt(routine);
        // Attempt turns the break into a code instead of letting it escape, so these two lines run
        // after a stopped routine too and later tests do not meet the counter.
        HostPoll = nullptr;
        HostPollCountdown = HostPollEvery;
        EXPECT_EQ(outcome.code, BreakFault) << text;
        // Exactly 3 means that two polls passed and the third both raised and noticed the break. A
        // loop that noticed it one step later would show 4.
        EXPECT_EQ(PollCounter::polls, 3) << text;
    }
}

// Float48's Exp range allows no binomial long enough to stop.
#if NUMORA_NUMBER_80
TEST_P(Integer, BreakStopsBinomialIn80Bit)
{
    // About 8 million coefficient steps.
    ExpectStoppedByBreak("binomial(0.5,4000,4000)",
                         [] { return FnBinomial(Num("0.5"), Num("4000"), Num("4000")); });
}
#endif

TEST_P(Integer, BreakBeforeTheCallIsForgotten)
{
    const std::pair<const char*, std::function<CalcNumber()>> cases[] = {
        {"gcd(8,12)", [] { return FnGcd(Num("8"), Num("12")); }},
        {"gcd(7,7)", [] { return FnGcd(Num("7"), Num("7")); }},
        {"lcm(4,6)", [] { return FnLcm(Num("4"), Num("6")); }},
        {"snormal 1", [] { return FnSnormal(Num("1")); }},
        {"poisson(2,2)", [] { return FnPoisson(Num("2"), Num("2")); }},
        {"binomial(0.5,2,1)", [] { return FnBinomial(Num("0.5"), Num("2"), Num("1")); }},
        {"5!", [] { return Factorial(Num("5")); }},
        {"nCr(5,2)", [] { return FnNcr(Num("5"), Num("2")); }},
        {"nPr(5,2)", [] { return FnNpr(Num("5"), Num("2")); }},
    };
    for (const auto& [text, routine] : cases) {
        // Stands for a key pressed before the call, or for the flag left over from an earlier
        // stopped routine.
        BreakFlag.store(1);
        EXPECT_EQ(Attempt(routine).code, 0) << text;
        // Nothing else writes the flag here, so a 0 shows that the routine cleared it. gcd(7,7)
        // must do so as well, although its answer is plain from the start.
        EXPECT_EQ(BreakFlag.load(), 0) << text;
    }
}

} // namespace
} // namespace numora::numeric::test
