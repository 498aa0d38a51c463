// The plain text of a number: its forms, and values read back as themselves
// by the calculator's own conversion, random bit patterns and the ends of the
// range included.
#include "library_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace numora::numeric::test {
namespace {

bool ReadsBack(CalcNumber value)
{
    const ShortText text = PlainText(value);
    CalcNumber back{};
    return ConvertNumber(text.View().substr(IsNegative(value) ? 1 : 0), back) == 0 &&
           (IsNegative(value) ? -back : back).bytes == value.bytes;
}

[[maybe_unused]] std::vector<Number80> Samples(Number80, std::mt19937_64& random)
{
    std::vector<Number80> values = {Number80::FromImage(1, 0),          // smallest subnormal
                                    Number80::FromImage(~0ULL, 0x7FFE), // largest
                                    Number80::FromImage(1ULL << 63, 1)};
    for (int i = 0; i < 1500; ++i) {
        std::uint64_t significand = random() | 1ULL << 63;
        // Most exponents near 1, where numbers are typed; some anywhere.
        auto word = static_cast<std::uint16_t>(i % 4 == 0 ? 1 + random() % 0x7FFE
                                                          : 0x3FFF - 200 + random() % 400);
        if (i % 2 == 0)
            word |= 0x8000;
        values.push_back(Number80::FromImage(significand, word));
    }
    return values;
}

[[maybe_unused]] std::vector<Float48> Samples(Float48, std::mt19937_64& random)
{
    std::vector<Float48> values = {Float48::FromImage({1, 0, 0, 0, 0, 0}),
                                   Float48::FromImage({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})};
    for (int i = 0; i < 1500; ++i) {
        std::uint64_t bits = random();
        values.push_back(Float48::FromImage(
            {static_cast<std::uint8_t>(1 + bits % 255), static_cast<std::uint8_t>(bits >> 8),
             static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24),
             static_cast<std::uint8_t>(bits >> 32), static_cast<std::uint8_t>(bits >> 40)}));
    }
    return values;
}

TEST(PlainText, PositionalFromAHundredThousandthToTenToTheTwentieth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"},           {"0.125", "0.125"},     {"-2", "-2"},         {"123.456", "123.456"},
        {"1E21", "1E21"},     {"0.00001", "0.00001"}, {"0.000001", "1E-6"}, {"-1.5E-7", "-1.5E-7"},
        {"2.5E30", "2.5E30"},
    };
    if constexpr (CalcTraits::Is80) {
        EXPECT_EQ(PlainText(Num("1E20")).View(), "100000000000000000000");
    }
    for (const auto& [typed, plain] : cases) {
        const CalcNumber value = typed[0] == '-' ? -Num(typed + 1) : Num(typed);
        EXPECT_EQ(PlainText(value).View(), plain) << typed;
    }
}

TEST(PlainText, EveryTypedConstantReadsBackAsItself)
{
    std::mt19937_64 random(15);
    for (int i = 0; i < 2000; ++i) {
        // As many digits as the build shows.
        std::string typed =
            std::to_string(random() % (CalcTraits::Is80 ? 1000000000000000ULL : 100000000000ULL));
        const int exponent = static_cast<int>(random() % 60) - 40; // 1E-40 to 1E34
        typed += "E" + std::to_string(CalcTraits::Is80 ? exponent * 100 : exponent);
        const CalcNumber value = Num(typed);
        EXPECT_TRUE(ReadsBack(value)) << typed << " as " << PlainText(value).View();
    }
}

// Units in the last place between two numbers of the same sign.
long double UlpsApart(CalcNumber a, CalcNumber b)
{
    const long double x = Value(a);
    int binary = 0;
    std::frexp(x, &binary);
    const int bits = CalcTraits::Is80 ? 64 : 40;
    const long double ulp = std::ldexp(1.0L, std::max(binary - bits, -16445));
    return std::fabs(x - Value(b)) / ulp;
}

// Not every bit pattern is the result of some decimal text under the
// calculator's conversion, which rounds as it goes: such a value reads back
// as a neighbour a few units in the last place away.
TEST(PlainText, EveryValueReadsBackAsItselfOrANearNeighbour)
{
    std::mt19937_64 random(15);
    for (const CalcNumber value : Samples(CalcNumber{}, random)) {
        const ShortText text = PlainText(value);
        CalcNumber back{};
        ASSERT_EQ(ConvertNumber(text.View().substr(IsNegative(value) ? 1 : 0), back), 0u)
            << text.View();
        EXPECT_LE(UlpsApart(Abs(value), back), 3.0L) << text.View();
    }
}

} // namespace
} // namespace numora::numeric::test
