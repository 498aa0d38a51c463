// Statistics registers: StatUpdate's sums, the eleven functions over them,
// the all-or-nothing update, and ClearRegisters.
#include "library_support.h"

#include <functional>

namespace numora::numeric::test {
namespace {

// Feeds points to StatUpdate and compares the sums it keeps in R4 to R9, and the functions
// computed from them, with hand-worked values. StatUpdate takes x, y and a weight, 1 to add a
// point and -1 to delete one, and returns the new count. The register bank is global, so each case
// relies on the fixture's InitNumeric for zero sums at the start, and on the armed trap for faults
// to reach Attempt as codes.
class Statistics : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Statistics, ::testing::ValuesIn(Routings()), RoutingName);

// R0..R3 hold markers that no statistics routine may touch.
void MarkLowRegisters()
{
    for (int i = 0; i < 4; ++i)
        RegisterBank[i] = Num(std::to_string(100 + i));
}

void ExpectLowRegistersMarked()
{
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Same(RegisterBank[i], Num(std::to_string(100 + i)))) << "R" << i;
}

TEST_P(Statistics, ThreePointsOnALine)
{
    MarkLowRegisters();
    EXPECT_TRUE(Same(StatUpdate(Num("1"), Num("2"), Num("1")), Num("1")));
    EXPECT_TRUE(Same(StatUpdate(Num("2"), Num("4"), Num("1")), Num("2")));
    EXPECT_TRUE(Same(StatUpdate(Num("3"), Num("6"), Num("1")), Num("3")));
    // R4 to R9 hold n, Σx, Σy, Σx², Σy² and Σxy; the three points give Σx² = 1+4+9 = 14 and Σxy =
    // 2+8+18 = 28.
    const char* sums[] = {"3", "6", "12", "14", "56", "28"};
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Same(RegisterBank[4 + i], Num(sums[i]))) << "R" << 4 + i;
    // Σx² - (Σx)²/n is 14 - 36/3 = 2, so the sample deviation of x is sqrt(2/2) = 1 and the
    // population one sqrt(2/3) = 0.816; avgXY equals 28/12 and avgYX 28/6.
    const std::pair<const char*, CalcNumber (*)()> functions[] = {
        {"2", FnAvgX},
        {"4", FnAvgY},
        {"2.33333333333333333333", FnAvgXY},
        {"4.66666666666666666667", FnAvgYX},
        {"1", FnStdX},
        {"2", FnStdY},
        {"0.816496580927726032732", FnStdPX},
        {"1.63299316185545206546", FnStdPY},
        {"2", FnSlope},
        {"0", FnIntcp},
        {"1", FnPearson},
    };
    for (const auto& [expected, routine] : functions)
        EXPECT_TRUE(Agrees(routine(), expected)) << "expected " << expected;
    ExpectLowRegistersMarked();
}

TEST_P(Statistics, DeleteRestoresTheEarlierSums)
{
    StatUpdate(Num("1"), Num("2"), Num("1"));
    StatUpdate(Num("2"), Num("4"), Num("1"));
    const auto two_points = RegisterBank;
    MarkLowRegisters();
    StatUpdate(Num("3"), Num("6"), Num("1"));
    EXPECT_TRUE(Same(StatUpdate(Num("3"), Num("6"), Num("-1")), Num("2")));
    // Starts at R4 because the markers went into R0 to R3 after two_points was taken.
    for (int i = 4; i < 10; ++i)
        EXPECT_TRUE(Same(RegisterBank[i], two_points[i])) << "R" << i;
    ExpectLowRegistersMarked();
    // Deleting what was never added goes negative; nothing checks it.
    ClearRegisters(4);
    EXPECT_TRUE(Same(StatUpdate(Num("5"), Num("0"), Num("-1")), Num("-1")));
    EXPECT_TRUE(Same(RegisterBank[5], Num("-5")));
    EXPECT_TRUE(Same(RegisterBank[7], Num("-25")));
    EXPECT_TRUE(IsZero(RegisterBank[6]) && IsZero(RegisterBank[8]) && IsZero(RegisterBank[9]));
}

TEST_P(Statistics, AFaultInTheLastSumChangesNoRegister)
{
    // x*x and y*y stay in range; only Σxy' = x*y + R9 overflows, after the
    // other five values were formed.
    const char* x = CalcTraits::Is80 ? "1E2466" : "1E19";
    // In Float48 x*y is 1E38, and R9 brings it to 2E38, past the maximum of about 1.7E38; in 80
    // bits 1E4932 + 1.1E4932 passes about 1.19E4932.
    RegisterBank[9] = Num(CalcTraits::Is80 ? "1.1E4932" : "1E38");
    MarkLowRegisters();
    const auto before = RegisterBank;
    EXPECT_EQ(Attempt([&] { return StatUpdate(Num(x), Num(x), Num("1")); }).code, FloatOverflow);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(Same(RegisterBank[i], before[i])) << "R" << i;
}

TEST_P(Statistics, DivisionFaultsOnTooFewPoints)
{
    const Codes zero_by_zero{InvalidOperation, InvalidOperation, DivisionByZero};
    const std::pair<const char*, CalcNumber (*)()> empty[] = {
        {"avgX", FnAvgX},   {"avgY", FnAvgY},   {"avgXY", FnAvgXY},
        {"avgYX", FnAvgYX}, {"stdPX", FnStdPX}, {"stdPY", FnStdPY},
        {"slope", FnSlope}, {"intcp", FnIntcp}, {"pearson", FnPearson},
    };
    for (const auto& [name, routine] : empty)
        EXPECT_EQ(Attempt(routine).code, ExpectedCode(zero_by_zero)) << name << " after clearing";
    StatUpdate(Num("4"), Num("9"), Num("1"));
    // With one point n - 1 is zero, and so is Σx² - (Σx)²/n = 16 - 16/1.
    EXPECT_EQ(Attempt(FnStdX).code, ExpectedCode(zero_by_zero)) << "stdX of one point";
    EXPECT_EQ(Attempt(FnStdY).code, ExpectedCode(zero_by_zero)) << "stdY of one point";
    EXPECT_EQ(Attempt(FnSlope).code, ExpectedCode(zero_by_zero)) << "slope of one point";
    // All x equal: zero variance of x, a non-zero dividend for pearson.
    StatUpdate(Num("4"), Num("1"), Num("1"));
    // Σxy - ΣxΣy/n is 40 - 80/2 = 0 and Σx² - (Σx)²/n is 32 - 64/2 = 0, so the slope is again 0/0.
    EXPECT_EQ(Attempt(FnSlope).code, ExpectedCode(zero_by_zero));
    EXPECT_EQ(Attempt(FnPearson).code, ExpectedCode(zero_by_zero));
}

TEST_P(Statistics, ClearRegistersFromAFirstIndex)
{
    // 10 and 255 lie past R9 and must leave all ten registers at 7; 255 also catches an 8-bit
    // index that wraps round to the low registers.
    for (const std::uint8_t first : {0, 4, 9, 10, 255}) {
        for (int i = 0; i < 10; ++i)
            RegisterBank[i] = Num("7");
        ClearRegisters(first);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(IsZero(RegisterBank[i]), i >= first) << "first " << int{first} << " R" << i;
    }
}

} // namespace
} // namespace numora::numeric::test
