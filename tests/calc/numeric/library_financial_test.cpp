// Financial and time functions: the three annuity formulas with their faults,
// and hms / hr with their round trip.
#include "library_support.h"

#include <functional>

namespace numora::numeric::test {
namespace {

// Checks the annuity functions and the hour conversions against fixed decimal results and fault
// codes, once for each value Routings() yields. Ordinary results are compared by value, while
// calls that must fail go through Attempt, which turns the fault into a code to compare. The time
// tests convert each way separately, then chain FnHr into FnHms.
class Financial : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Financial, ::testing::ValuesIn(Routings()), RoutingName);

TEST_P(Financial, AnnuitiesToSixDecimals)
{
    // The tolerance is half a unit in the sixth decimal, so the result must round to the six
    // places written in the expected text.
    const auto six_decimals = [](CalcNumber got, const char* expected) {
        return std::fabs(Value(got) - std::strtold(expected, nullptr)) <= 5e-7L;
    };
    EXPECT_TRUE(six_decimals(FnFv(Num("100"), Num("0.05"), Num("10")), "1257.789254"));
    EXPECT_TRUE(six_decimals(FnPv(Num("100"), Num("0.05"), Num("10")), "772.173493"));
    EXPECT_TRUE(six_decimals(FnPmt(Num("1000"), Num("0.05"), Num("10")), "129.504575"));
    // No term: nothing saved, nothing owed.
    EXPECT_TRUE(IsZero(FnFv(Num("100"), Num("0.05"), Num("0"))));
    EXPECT_TRUE(IsZero(FnPv(Num("100"), Num("0.05"), Num("0"))));
}

TEST_P(Financial, AnnuityFaults)
{
    // The calls are wrapped in lambdas so that they run inside Attempt; made while the table is
    // built, their faults would escape it.
    const std::pair<const char*, std::function<CalcNumber()>> cases[] = {
        {"fv(100,0,10)", [] { return FnFv(Num("100"), Num("0"), Num("10")); }},
        {"pv(100,0,10)", [] { return FnPv(Num("100"), Num("0"), Num("10")); }},
        {"pmt(1000,0,10)", [] { return FnPmt(Num("1000"), Num("0"), Num("10")); }},
        {"pmt(1000,0.05,0)", [] { return FnPmt(Num("1000"), Num("0.05"), Num("0")); }},
        {"fv(100,-2,10)", [] { return FnFv(Num("100"), Num("-2"), Num("10")); }},
        {"pv(100,-1,10)", [] { return FnPv(Num("100"), Num("-1"), Num("10")); }},
        {"fv(100,1,20000)", [] { return FnFv(Num("100"), Num("1"), Num("20000")); }},
        {"pv(100,1,20000)", [] { return FnPv(Num("100"), Num("1"), Num("20000")); }},
    };
    // Rows pair with cases by position. A rate of -2 makes 1 + rate equal -1, which has no real
    // logarithm; 2^20000 is about 1E6020, beyond even the 80-bit range.
    const Codes expected[] = {
        {InvalidOperation, InvalidOperation, DivisionByZero},
        {InvalidOperation, InvalidOperation, DivisionByZero},
        {InvalidOperation, InvalidOperation, DivisionByZero},
        All(DivisionByZero),
        All(InvalidOperation),
        {InvalidOperation, DivisionByZero, InvalidOperation},
        All(FloatOverflow),
        All(FloatOverflow),
    };
    static_assert(std::size(cases) == std::size(expected));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Attempt(cases[i].second).code, ExpectedCode(expected[i])) << cases[i].first;
}

TEST_P(Financial, HoursMinutesSeconds)
{
    // Results read as h.mmss: 2.345 h leaves 0.345 * 60 = 20.7 minutes, and 0.7 * 60 = 42 seconds,
    // giving 2.2042.
    const std::pair<const char*, const char*> hms[] = {
        {"1.5", "1.3"},   {"2.345", "2.2042"}, {"1.2625", "1.1545"},
        {"-1.5", "-1.3"}, {"0", "0"},          {"0.0125", "0.0045"},
    };
    for (const auto& [x, expected] : hms)
        EXPECT_TRUE(Agrees(FnHms(Num(x)), expected)) << "hms " << x;
    EXPECT_TRUE(Agrees(FnHr(Num("2"), Num("20"), Num("42")), "2.345"));
    EXPECT_TRUE(Agrees(FnHr(Num("1"), Num("30"), Num("0")), "1.5"));
    // Minutes above 59 are accepted and carried into hours: 90 / 60 = 1.5.
    EXPECT_TRUE(Agrees(FnHr(Num("0"), Num("90"), Num("0")), "1.5"));
}

TEST_P(Financial, HrAndHmsRoundTrip)
{
    struct Time {
        const char* h;
        const char* m;
        const char* s;
        const char* hms;
    };
    const Time times[] = {
        {"2", "20", "42", "2.2042"},
        {"13", "7", "33", "13.0733"},
        {"0", "59", "59", "0.5959"},
        {"23", "0", "1", "23.0001"},
    };
    for (const Time& t : times)
        EXPECT_TRUE(Agrees(FnHms(FnHr(Num(t.h), Num(t.m), Num(t.s))), t.hms)) << t.hms;
}

} // namespace
} // namespace numora::numeric::test
