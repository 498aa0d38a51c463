// Result display format: the worked results in both widths, zero at every
// place count, the digit limits, rounding carries, grouping and damaged
// settings.
#include "engine_support.h"

#include "calc/engine/format.h"
#include "calc/engine/format_internal.h"

#include <random>
#include <string>
#include <string_view>

namespace numora::engine {
namespace {

using testing_support::Num;

// Each test runs once per routing. In the 80-bit build the parameter is copied to UseSoftware80
// before the body and cleared afterwards; the other build does not read it.
class FormatTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if constexpr (CalcTraits::Is80)
            numeric::UseSoftware80 = GetParam();
    }
    void TearDown() override
    {
        if constexpr (CalcTraits::Is80)
            numeric::UseSoftware80 = false;
        // Show leaves its last format and digit count in the globals, so both are put back here
        // for the tests that follow.
        DisplayFormat = DefaultFormat;
        DisplayDigits = 4;
    }
    // FormatNumber takes only the value and reads the format and digit count from the globals, so
    // both are set first. The returned string owns its characters, so a result can be kept across
    // later calls.
    static std::string Show(CalcNumber value, NumberFormat format, std::uint8_t digits)
    {
        DisplayFormat = format;
        DisplayDigits = digits;
        return std::string(FormatNumber(value).View());
    }
};

constexpr NumberFormat Fix = NumberFormat::Fix, Sci = NumberFormat::Sci, Eng = NumberFormat::Eng,
                       All = NumberFormat::All;

struct WorkedCase {
    std::string_view value;
    NumberFormat format;
    // The builds need separate counts because their digit limits differ: the last row asks for 14
    // places in one and 9 in the other.
    std::uint8_t digits80, digits48;
    std::string_view shown80, shown48; // sign position included
};

TEST_P(FormatTest, WorkedResults)
{
    // Rows that look alike take different paths. 1234567.891 with 4 places needs 11 digits: 15 are
    // allowed in the wide build, but 10 in the other, which leaves 3 places. 0.00006 rounds to
    // 0.0001 and stays fixed, while 0.00004 would round to zero and turns scientific. Eng counts
    // significant digits, one more than the setting: 12345 with 2 gives 12.3E+03, and 123456 with
    // 0 is rounded to 1E5 and then written as 100E+03.
    const WorkedCase cases[] = {
        {"0", Fix, 4, 4, " 0.0000", " 0.0000"},
        {"0", Sci, 4, 4, " 0.0000E+0000", " 0.0000E+00"},
        {"0", All, 7, 7, " 0.00000000000000E+0000", " 0.0000000000E+00"},
        {"-1234.5678", Fix, 2, 2, "-1,234.57", "-1,234.57"},
        {"999.999", Fix, 2, 2, " 1,000.00", " 1,000.00"},
        {"1234567.891", Fix, 4, 4, " 1,234,567.8910", " 1,234,567.891"},
        {"123456.789", Fix, 10, 9, " 123,456.789000000", " 123,456.7890"},
        {"123456789012345", Fix, 4, 4, " 123,456,789,012,345", " 1.2346E+14"},
        {"1234567890123456", Fix, 4, 4, " 1.2346E+0015", " 1.2346E+15"},
        {"0.00006", Fix, 4, 4, " 0.0001", " 0.0001"},
        {"0.00004", Fix, 4, 4, " 4.0000E-0005", " 4.0000E-05"},
        {"0.4", Fix, 0, 0, " 4E-0001", " 4E-01"},
        {"2.5", Fix, 0, 0, " 3", " 3"},
        {"-0.5", Fix, 0, 0, "-1", "-1"},
        {"12345.678", Sci, 3, 3, " 1.235E+0004", " 1.235E+04"},
        {"9.99996", Sci, 4, 4, " 1.0000E+0001", " 1.0000E+01"},
        {"12345", Eng, 2, 2, " 12.3E+0003", " 12.3E+03"},
        {"0.000123", Eng, 3, 3, " 123.0E-0006", " 123.0E-06"},
        {"0.001", Eng, 2, 2, " 1.00E-0003", " 1.00E-03"},
        {"123456", Eng, 0, 0, " 100E+0003", " 100E+03"},
        // Beyond the table: grouping, exponent bounds, eng shifts, carries.
        {"100", Fix, 0, 0, " 100", " 100"},
        {"1000", Fix, 0, 0, " 1,000", " 1,000"},
        {"-123456", Fix, 0, 0, "-123,456", "-123,456"},
        {"1234567", Fix, 1, 1, " 1,234,567.0", " 1,234,567.0"},
        {"1E19", Sci, 2, 2, " 1.00E+0019", " 1.00E+19"},
        {"99999.5", Fix, 0, 0, " 100,000", " 100,000"},
        {"0.99999", Fix, 4, 4, " 1.0000", " 1.0000"},
        {"9.5", Sci, 0, 0, " 1E+0001", " 1E+01"},
        {"-0.0123", Eng, 1, 1, "-12E-0003", "-12E-03"},
        {"0.0123", Eng, 4, 4, " 12.300E-0003", " 12.300E-03"},
        {"1E-10", Eng, 2, 2, " 100E-0012", " 100E-12"},
        {"0.000005", Fix, 1, 1, " 5.0E-0006", " 5.0E-06"},
        {"-2.5E-7", Sci, 1, 1, "-2.5E-0007", "-2.5E-07"},
        {"1234.5", Fix, 14, 9, " 1,234.50000000000", " 1,234.500000"},
    };
    for (const WorkedCase& c : cases) {
        // One build checks one column of the table, so a new row needs both columns right and a
        // run of each build to prove it.
        bool wide = CalcTraits::Is80;
        SCOPED_TRACE(std::string(c.value) + " format " +
                     std::to_string(static_cast<int>(c.format)));
        EXPECT_EQ(Show(Num(c.value), c.format, wide ? c.digits80 : c.digits48),
                  wide ? c.shown80 : c.shown48);
    }
}

// All ignores the digit setting, so the same text is expected at each count: 15 significant digits
// in the wide build and 11 in the other.
TEST_P(FormatTest, OneThirdInAllKeepsEverySignificantDigit)
{
    CalcNumber third = CalcNumber::FromInt(1) / CalcNumber::FromInt(3);
    for (std::uint8_t digits = 0; digits <= CalcTraits::MaxDisplayDigits; ++digits)
        EXPECT_EQ(Show(third, All, digits),
                  CalcTraits::Is80 ? " 3.33333333333333E-0001" : " 3.3333333333E-01");
}

TEST_P(FormatTest, ZeroAtEveryPlaceCount)
{
    for (std::uint8_t digits = 0; digits <= CalcTraits::MaxDisplayDigits; ++digits) {
        std::string zeros(digits, '0');
        // With no places the decimal point goes too, leaving the sign position and a single 0.
        std::string fixed = digits == 0 ? " 0" : " 0." + zeros;
        std::string mantissa = digits == 0 ? " 0" : " 0." + zeros;
        std::string exponent = CalcTraits::Is80 ? "E+0000" : "E+00";
        EXPECT_EQ(Show(CalcNumber{}, Fix, digits), fixed);
        EXPECT_EQ(Show(CalcNumber{}, Sci, digits), mantissa + exponent);
        // Zero has exponent 0, already a multiple of three, so Eng needs no shift and matches Sci.
        EXPECT_EQ(Show(CalcNumber{}, Eng, digits), mantissa + exponent);
    }
}

TEST_P(FormatTest, FixedNotationLimits)
{
    // At most 15 (80-bit) or 10 digits in all; the 16th (11th) integer digit
    // and any exponent at the bound switch to scientific notation.
    if constexpr (CalcTraits::Is80) {
        // The 15 integer digits use up the whole allowance, so the four requested places and the
        // point are dropped.
        EXPECT_EQ(Show(Num("999999999999999"), Fix, 4), " 999,999,999,999,999");
        // Sixteen digits do not fit, and rounding 9.99... to two places carries into the next
        // power of ten, hence exponent 16 and not 15.
        EXPECT_EQ(Show(Num("9999999999999999"), Fix, 2), " 1.00E+0016");
        EXPECT_EQ(Show(Num("0.123456789012345678"), Fix, 14), " 0.12345678901235");
        // Two integer digits leave room for 13 of the 14 places asked for.
        EXPECT_EQ(Show(Num("12.5"), Fix, 14), " 12.5000000000000");
    } else {
        EXPECT_EQ(Show(Num("9999999999"), Fix, 4), " 9,999,999,999");
        // Eleven nines are one digit too many here; the carry takes the exponent from 10 to 11.
        EXPECT_EQ(Show(Num("99999999999"), Fix, 2), " 1.00E+11");
        EXPECT_EQ(Show(Num("0.1234567890123"), Fix, 9), " 0.123456789");
        EXPECT_EQ(Show(Num("12.5"), Fix, 9), " 12.50000000");
    }
    // Very small values with many places: fixed as long as the exponent
    // exceeds -places - 5.
    std::uint8_t places = CalcTraits::MaxDisplayDigits;
    std::string small = CalcTraits::Is80 ? " 0.00000000000005" : " 0.000000005";
    EXPECT_EQ(Show(Num(CalcTraits::Is80 ? "5E-14" : "5E-9"), Fix, places), small);
    // Exponent -30 lies below the bound in both builds (-19 with 14 places, -14 with 9). Only the
    // start is compared, since the mantissa and exponent widths differ between builds.
    EXPECT_EQ(Show(Num("1E-30"), Fix, places).substr(0, 3), " 1.");
}

// A foreign image (a damaged state file) has no digits to place: every
// format shows its marker and the empty exponent the same way.
TEST_P(FormatTest, ForeignImagesShowTheirMarkerInEveryFormat)
{
#if defined(NUMORA_NUMBER_80)
    // The exponent bits are all ones and only the top mantissa bit is set, which is infinity in
    // the 80-bit extended format. The guard is a macro because if constexpr outside a template
    // would still compile this call in the other build.
    const CalcNumber infinity = CalcNumber::FromImage(0x8000000000000000ULL, 0x7FFF);
    for (NumberFormat format : {Fix, Sci, Eng, All})
        EXPECT_EQ(Show(infinity, format, 4), " INF                   E+0");
#endif
}

TEST_P(FormatTest, DamagedSettingsReadTheirDefaults)
{
    CalcNumber value = Num("1234.56789");
    std::string standard = Show(value, Fix, 4);
    EXPECT_EQ(standard, " 1,234.5679");
    // The casts produce settings that match none of the formats used here; each must give the Fix
    // text and not fail.
    for (std::uint8_t format : {4, 77, 255})
        EXPECT_EQ(Show(value, static_cast<NumberFormat>(format), 4), standard);
    // The first count is just one past the limit, so an off-by-one in the range check shows up
    // here.
    for (std::uint8_t digits : {CalcTraits::MaxDisplayDigits + 1, 63, 255})
        EXPECT_EQ(Show(value, Fix, static_cast<std::uint8_t>(digits)), standard);
}

TEST_P(FormatTest, ExtremeValuesKeepTheirWidth)
{
    // The largest and smallest exponents: the width of the exponent holds.
    std::string big = Show(Num(CalcTraits::Is80 ? "1.5E4931" : "1.5E38"), Sci, 3);
    EXPECT_EQ(big, CalcTraits::Is80 ? " 1.500E+4931" : " 1.500E+38");
    // Eng takes the multiple of three at or below the exponent, also for negative ones: -4900
    // becomes -4902 with mantissa 350, and -38 becomes -39 with mantissa 35.0. Three significant
    // digits leave the first without a decimal point.
    std::string tiny = Show(Num(CalcTraits::Is80 ? "-3.5E-4900" : "-3.5E-38"), Eng, 2);
    EXPECT_EQ(tiny, CalcTraits::Is80 ? "-350E-4902" : "-35.0E-39");
}

// A random constant: up to 20 digits around a point, a random exponent
// mostly where the fixed form is shown or just refused, now and then a run
// of nines that rounding carries through.
std::string RandomConstant(std::mt19937& rng)
{
    std::string digits;
    for (std::size_t n = 1 + rng() % 20; n > 0; --n)
        digits += static_cast<char>(rng() % 5 == 0 ? '9' : '0' + rng() % 10);
    if (rng() % 4 == 0)
        digits += std::string(1 + rng() % 18, '9');
    digits.insert(rng() % (digits.size() + 1), ".");
    if (digits == ".")
        digits = "0";
    int range = rng() % 8 == 0 ? (CalcTraits::Is80 ? 4900 : 38) : 26;
    int exponent = static_cast<int>(rng() % (2 * range + 1)) - range;
    return (rng() % 3 == 0 ? "-" : "") + digits + "E" + std::to_string(exponent);
}

// FormatNumber, whose fixed form is written directly on the scientific text,
// against the general steps at every format and place count.
TEST_P(FormatTest, DirectFixedFormIsTheGeneralOne)
{
    std::mt19937 rng(20270103U);
    for (int i = 0; i < 20000; ++i) {
        std::string text = RandomConstant(rng);
        CalcNumber value{};
        if (numeric::ConvertNumber(text, value) != 0)
            continue; // out of the build's range
        for (NumberFormat format : {Fix, Sci, Eng, All}) {
            for (std::uint8_t digits = 0; digits <= MaxDigits; ++digits) {
                DisplayFormat = format;
                DisplayDigits = digits;
                ASSERT_EQ(FormatNumber(value).View(), GeneralFormatNumber(value).View())
                    << text << " format " << int(format) << " digits " << int(digits);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routing, FormatTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
