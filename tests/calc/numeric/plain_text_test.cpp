// The plain text of a number: its forms, and values that a correctly
// rounding reader (and strtold, where long double is the 80-bit format)
// reads back as themselves from the fewest digits, random bit patterns and
// the ends of the range included; the calculator's own conversion reads
// them as the value or a near neighbour.
#include "exact_reader.h"
#include "library_support.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace numora::numeric::test {
namespace {

[[maybe_unused]] bool StrtoldAgrees(const std::string& text, Number80 value)
{
    if (!exact_reader::HostReadsExtended)
        return true;
    const std::optional<Number80> host = exact_reader::ReadWithStrtold(text);
    return host && host->bytes == value.bytes;
}

[[maybe_unused]] bool StrtoldAgrees(const std::string& /*text*/, Float48 /*value*/)
{
    return true;
}

// Whether a correctly rounding reader, and strtold where it reads the
// 80-bit format, maps `text` to `value`.
::testing::AssertionResult ReadsBackExactly(const std::string& text, CalcNumber value)
{
    const std::optional<CalcNumber> back = exact_reader::Read(text, CalcNumber{});
    if (!back || back->bytes != value.bytes)
        return ::testing::AssertionFailure() << text << " reads as another value";
    if (!StrtoldAgrees(text, value))
        return ::testing::AssertionFailure() << text << " reads as another value in strtold";
    return ::testing::AssertionSuccess();
}

// The significant digits of a plain text and its decimal exponent.
struct Digits {
    std::string digits;
    int exponent;
};

Digits SignificantDigits(std::string_view text)
{
    Digits d{"", 0};
    int point = -1;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'E'; ++i) {
        if (text[i] == '.')
            point = static_cast<int>(d.digits.size());
        else
            d.digits += text[i];
    }
    const int whole = point < 0 ? static_cast<int>(d.digits.size()) : point;
    const int shown = i < text.size() ? std::stoi(std::string(text.substr(i + 1))) : 0;
    const std::size_t first = d.digits.find_first_not_of('0');
    d.digits = d.digits.substr(first);
    d.exponent = shown + whole - 1 - static_cast<int>(first);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// The plain text reads back exactly, and neither decimal with one digit
// fewer next to it does (so no shorter one does).
void ExpectExactAndShortest(CalcNumber value)
{
    const std::string text(PlainText(value).View());
    ASSERT_TRUE(ReadsBackExactly(text, value));
    const Digits d = SignificantDigits(text);
    if (d.digits.size() == 1)
        return;
    const std::string sign = IsNegative(value) ? "-" : "";
    for (int up = 0; up <= 1; ++up) {
        std::string shorter = d.digits.substr(0, d.digits.size() - 1);
        int exponent = d.exponent;
        if (up == 1) {
            std::size_t j = shorter.size();
            while (j > 0 && shorter[j - 1] == '9')
                shorter[--j] = '0';
            if (j == 0) {
                shorter.insert(shorter.begin(), '1');
                ++exponent;
            } else {
                ++shorter[j - 1];
            }
        }
        const std::string candidate =
            sign + shorter.substr(0, 1) + "." + shorter.substr(1) + "0E" + std::to_string(exponent);
        const std::optional<CalcNumber> back = exact_reader::Read(candidate, CalcNumber{});
        EXPECT_TRUE(!back || back->bytes != value.bytes) << text << " is longer than " << candidate;
    }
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
        {"0", "0"},
        {"0.125", "0.125"},
        {"-2", "-2"},
        {"123.456", "123.456"},
        {"1E21", "1E21"},
        {"1E20", "100000000000000000000"},
        {"0.00001", "0.00001"},
        {"0.000001", "1E-6"},
        {"-1.5E-7", "-1.5E-7"},
        {"2.5E30", "2.5E30"},
    };
    for (const auto& [typed, plain] : cases) {
        const CalcNumber value = typed[0] == '-' ? -Num(typed + 1) : Num(typed);
        EXPECT_EQ(PlainText(value).View(), plain) << typed;
    }
}

// Neighbours in the last place that the fewest digits must tell apart: the
// two sides of a power of two (where the gap below is half the gap above),
// a tie of the decimal halfway, the ends of the range.
TEST(PlainText, TheFewestDigitsThatTellNeighboursApart)
{
#if NUMORA_NUMBER_80
    {
        const std::pair<Number80, const char*> cases[] = {
            {Number80::FromImage(1ULL << 63, 0x3FFF), "1"},
            {Number80::FromImage(~0ULL, 0x3FFE), "0.99999999999999999995"},
            {Number80::FromImage((1ULL << 63) + 1, 0x3FFF), "1.0000000000000000001"},
            {Number80::FromImage(0xCCCCCCCCCCCCCCCDULL, 0x3FFB), "0.1"},
            {Number80::FromImage(1, 0), "4E-4951"},
            {Number80::FromImage(~0ULL, 0x7FFE), "1.189731495357231765E4932"},
        };
        for (const auto& [value, plain] : cases)
            EXPECT_EQ(PlainText(value).View(), plain);
    }
#else
    {
        const std::pair<Float48, const char*> cases[] = {
            {Float48::FromImage({0x81, 0, 0, 0, 0, 0}), "1"},
            {Float48::FromImage({0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "0.999999999999"},
            {Float48::FromImage({0x81, 1, 0, 0, 0, 0}), "1.000000000002"},
            {Float48::FromImage({0x01, 0, 0, 0, 0, 0}), "2E-39"},
        };
        for (const auto& [value, plain] : cases)
            EXPECT_EQ(PlainText(value).View(), plain);
    }
#endif
}

TEST(PlainText, EveryTypedConstantReadsBackExactlyFromTheFewestDigits)
{
    std::mt19937_64 random(15);
    for (int i = 0; i < 2000; ++i) {
        // As many digits as the build shows.
        std::string typed =
            std::to_string(random() % (CalcTraits::Is80 ? 1000000000000000ULL : 100000000000ULL));
        const int exponent = static_cast<int>(random() % 60) - 40; // 1E-40 to 1E34
        typed += "E" + std::to_string(CalcTraits::Is80 ? exponent * 100 : exponent);
        SCOPED_TRACE(typed);
        ExpectExactAndShortest(Num(typed));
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

// Every bit pattern reads back exactly. The calculator's conversion rounds
// as it goes and cannot reach every value from its shortest text: it reads
// such a text as a neighbour a few units in the last place away (or as 0:
// the shortest text of the smallest Float48 lies below it).
TEST(PlainText, EveryValueReadsBackExactlyAndNearlySoInTheCalculator)
{
    std::mt19937_64 random(15);
    for (const CalcNumber value : Samples(CalcNumber{}, random)) {
        SCOPED_TRACE(PlainText(value).View());
        ExpectExactAndShortest(value);
        const ShortText text = PlainText(value);
        CalcNumber back{};
        ASSERT_EQ(ConvertNumber(text.View().substr(IsNegative(value) ? 1 : 0), back), 0u);
        if (!CalcTraits::Is80 && IsZero(back) && Abs(value) < Num("3E-39"))
            continue;
        EXPECT_LE(UlpsApart(Abs(value), back), 4.0L);
    }
}

} // namespace
} // namespace numora::numeric::test
