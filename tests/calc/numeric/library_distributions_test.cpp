// Distributions: snormal's series and cut-offs, cumulative Poisson and
// binomial, their argument tests and the overflow of Exp that differs by
// build.
#include "library_support.h"

#include "calc/numeric/stable_forms.h"

#include <functional>
#include <random>

namespace numora::numeric::test {
namespace {

// Holds FnSnormal, FnPoisson and FnBinomial to fixed results and fault codes, then holds whole
// binomial and Poisson sums to a bound of 1. The first three tests hand RunCases a table whose
// rows pair a call with its expected text, or nullptr where only the codes matter, and with three
// codes, the last of them Float48's. The last test draws random arguments instead, and also runs
// BinomialFormula to show that the bound makes a difference.
class Distributions : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Distributions, ::testing::ValuesIn(Routings()), RoutingName);

TEST_P(Distributions, SnormalSixDecimals)
{
    // Results are rounded to six decimals, which explains the smallest and largest rows: the true
    // area at 0.0000001 is about 0.00000004 and gives 0, while at 5 it is about 0.4999997 and
    // gives 0.5. A negative argument gives the same area with its sign turned.
    RunCases({
        {"snormal 1", [] { return FnSnormal(Num("1")); }, "0.341345", Ok},
        {"snormal 1.96", [] { return FnSnormal(Num("1.96")); }, "0.475002", Ok},
        {"snormal -1", [] { return FnSnormal(Num("-1")); }, "-0.341345", Ok},
        {"snormal 0", [] { return FnSnormal(Num("0")); }, "0", Ok},
        {"snormal 0.0000001", [] { return FnSnormal(Num("0.0000001")); }, "0", Ok},
        {"snormal 5", [] { return FnSnormal(Num("5")); }, "0.5", Ok},
        {"snormal -5", [] { return FnSnormal(Num("-5")); }, "-0.5", Ok},
        {"snormal 5.0001", [] { return FnSnormal(Num("5.0001")); }, "0.5", Ok},
        {"snormal 100", [] { return FnSnormal(Num("100")); }, "0.5", Ok},
        {"snormal -7", [] { return FnSnormal(Num("-7")); }, "-0.5", Ok},
    });
    // Beyond +-5 the result is exactly one half.
    EXPECT_TRUE(Same(FnSnormal(Num("6")), Num("0.5")));
    EXPECT_TRUE(Same(FnSnormal(Num("-6")), Num("-0.5")));
}

TEST_P(Distributions, PoissonSums)
{
    // poisson(2,2) is e^-2 (1 + 2 + 2), five times poisson(2,0). For 89 the answer 2.0E-37 would
    // fit Float48, but e^-89 is about 2.2E-39, too small for its Exp. In the row with 3E9 the code
    // is that of y out of range; a bad mu alone gives InvalidNumericFormat.
    RunCases({
        {"poisson(0,0)", [] { return FnPoisson(Num("0"), Num("0")); }, "1", Ok},
        {"poisson(2,0)", [] { return FnPoisson(Num("2"), Num("0")); }, "0.135335283236612691894",
         Ok},
        {"poisson(2,2)", [] { return FnPoisson(Num("2"), Num("2")); }, "0.676676416183063459470",
         Ok},
        {"poisson(-1,2)", [] { return FnPoisson(Num("-1"), Num("2")); }, nullptr,
         All(InvalidNumericFormat)},
        {"poisson(2,1.5)", [] { return FnPoisson(Num("2"), Num("1.5")); }, nullptr,
         All(InvalidNumericFormat)},
        // y is tested before mu.
        {"poisson(-1,3E9)", [] { return FnPoisson(Num("-1"), Num("3E9")); }, nullptr,
         All(InvalidOperation)},
        {"poisson(89,1)",
         [] { return FnPoisson(Num("89"), Num("1")); },
         "2.00462720561616936530e-37",
         {0, 0, FloatOverflow}},
        {"poisson(3000,0)",
         [] { return FnPoisson(Num("3000"), Num("0")); },
         nullptr,
         {0, FloatOverflow, FloatOverflow}},
        {"poisson(11357,0)", [] { return FnPoisson(Num("11357"), Num("0")); }, nullptr,
         All(FloatOverflow)},
    });
}

TEST_P(Distributions, BinomialSums)
{
    // Both ln p and ln(1 - p) enter the terms, so p = 0 and p = 1 each meet the logarithm of zero,
    // whose fault code depends on the build.
    const Codes ln_of_zero{InvalidOperation, DivisionByZero, InvalidOperation};
    RunCases({
        {"binomial(0.5,2,1)", [] { return FnBinomial(Num("0.5"), Num("2"), Num("1")); }, "0.75",
         Ok},
        {"binomial(0.5,2,2)", [] { return FnBinomial(Num("0.5"), Num("2"), Num("2")); }, "1", Ok},
        {"binomial(0.3,10,0)", [] { return FnBinomial(Num("0.3"), Num("10"), Num("0")); },
         "0.0282475249", Ok},
        // y > n is tested before p.
        {"binomial(0.5,3,5)", [] { return FnBinomial(Num("0.5"), Num("3"), Num("5")); }, nullptr,
         All(InvalidNumericFormat)},
        {"binomial(7,3,5)", [] { return FnBinomial(Num("7"), Num("3"), Num("5")); }, nullptr,
         All(InvalidNumericFormat)},
        {"binomial(0.5,2.5,1)", [] { return FnBinomial(Num("0.5"), Num("2.5"), Num("1")); },
         nullptr, All(InvalidNumericFormat)},
        {"binomial(1.5,5,2)", [] { return FnBinomial(Num("1.5"), Num("5"), Num("2")); }, nullptr,
         All(InvalidOperation)},
        {"binomial(-0.5,5,2)", [] { return FnBinomial(Num("-0.5"), Num("5"), Num("2")); }, nullptr,
         All(InvalidOperation)},
        {"binomial(0,5,2)", [] { return FnBinomial(Num("0"), Num("5"), Num("2")); }, nullptr,
         ln_of_zero},
        {"binomial(1,5,2)", [] { return FnBinomial(Num("1"), Num("5"), Num("2")); }, nullptr,
         ln_of_zero},
        {"binomial(0.5,200,100)",
         [] { return FnBinomial(Num("0.5"), Num("200"), Num("100")); },
         "0.528174239504628211124",
         {0, 0, FloatOverflow}},
    });
}

// Whole distributions sum to 1; the rounding of their terms may carry the
// sum past it, and no probability above 1 is given.
TEST_P(Distributions, CumulativeProbabilitiesStayAtMostOne)
{
    std::mt19937_64 engine(26);
    // Every term's exponent above Float48's Exp limit: n ln p > -88.
    std::uniform_real_distribution<double> probability(0.2, 0.8);
    const CalcNumber one = CalcNumber::FromInt(1);
    // Counts samples whose unbounded sum passes 1. With none, the upper-bound checks below would
    // hold even if the bound were removed.
    int reached = 0;
    for (int i = 0; i < 300; ++i) {
        const CalcNumber p = Num(std::to_string(probability(engine)));
        // n runs from 1 to 50, so the worst exponent is 50 ln 0.2, about -80.5. Raising 50 or
        // widening the range of p can push Float48 into a fault.
        const CalcNumber n = CalcNumber::FromInt(1 + static_cast<int>(engine() % 50));
        const Outcome all = Attempt([&] { return FnBinomial(p, n, n); });
        ASSERT_EQ(all.code, 0);
        EXPECT_LE(Compare(all.value, one), 0) << std::string(ScientificText(all.value).View());
        // The upper bound alone would accept any smaller result, so the sum must also come close
        // to 1.
        EXPECT_TRUE(Agrees(all.value, "1", ShownDigits - 2));
        // The written sum, without the bound, goes past 1 in some of these.
        reached += BinomialFormula(p, n, n) > one ? 1 : 0;
        // mu lies between 4 and 16, so 200 is far out in the tail and the sum is 1 but for
        // rounding.
        const CalcNumber mu = Num(std::to_string(probability(engine) * 20));
        const Outcome poisson = Attempt([&] { return FnPoisson(mu, Num("200")); });
        ASSERT_EQ(poisson.code, 0);
        EXPECT_LE(Compare(poisson.value, one), 0);
    }
    EXPECT_GT(reached, 0) << "no sample where the bound matters";
}

} // namespace
} // namespace numora::numeric::test
