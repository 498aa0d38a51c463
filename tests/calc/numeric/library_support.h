// Shared fixture and helpers of the numeric library's tests: numbers from
// text, outcomes (value or fault code), comparisons to a number of
// significant digits, and the routing parameter that runs every 80-bit case
// on the hardware and on the software emulation.
#pragma once

#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace numora::numeric::test {

using test_numbers::Num;

// The exact value of either number type as a long double (both fit).
inline long double Value(Number80 n)
{
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | n.bytes[i];
    const int word = n.bytes[8] | n.bytes[9] << 8;
    const int exponent = word & 0x7FFF;
    const long double magnitude = std::ldexp(static_cast<long double>(significand),
                                             (exponent == 0 ? 1 : exponent) - 16383 - 63);
    return (word & 0x8000) != 0 ? -magnitude : magnitude;
}

inline long double Value(Float48 n)
{
    if (n.bytes[0] == 0)
        return 0;
    std::uint64_t fraction = n.bytes[5] & 0x7F;
    for (int i = 4; i >= 1; --i)
        fraction = fraction << 8 | n.bytes[i];
    const long double magnitude = std::ldexp(
        static_cast<long double>(fraction | std::uint64_t{1} << 39), n.bytes[0] - 129 - 39);
    return (n.bytes[5] & 0x80) != 0 ? -magnitude : magnitude;
}

// What a routine did: its value, or the code of the fault it raised.
struct Outcome {
    CalcNumber value{};
    std::uint8_t code = 0;
};

template <typename F> Outcome Attempt(F&& routine)
{
    Outcome outcome;
    try {
        outcome.value = routine();
    } catch (const Fault& fault) {
        outcome.code = fault.code;
    }
    return outcome;
}

// Code expected in each routing: x87 hardware, software emulation, Float48.
// Skip marks a build whose outcome a case does not decide.
constexpr std::uint8_t Skip = 255;
struct Codes {
    std::uint8_t hardware = 0;
    std::uint8_t software = 0;
    std::uint8_t float48 = 0;
};
inline constexpr Codes Ok{0, 0, 0};
// The same code in every build.
constexpr Codes All(std::uint8_t code)
{
    return {code, code, code};
}

inline bool SoftwareRouting()
{
    if constexpr (CalcTraits::Is80)
        return UseSoftware80;
    return false;
}

inline std::uint8_t ExpectedCode(Codes codes)
{
    if constexpr (!CalcTraits::Is80)
        return codes.float48;
    return SoftwareRouting() ? codes.software : codes.hardware;
}

// Significant digits the build shows.
constexpr int ShownDigits = CalcTraits::Is80 ? 15 : 11;

// True when got agrees with the decimal reference to `digits` significant
// digits (half a unit of the last one); a zero reference allows 10^-digits.
inline ::testing::AssertionResult Agrees(CalcNumber got, std::string_view reference,
                                         int digits = ShownDigits)
{
    const long double expected = std::strtold(std::string(reference).c_str(), nullptr);
    const long double actual = Value(got);
    long double unit = std::pow(10.0L, -digits);
    if (expected != 0)
        unit = std::pow(10.0L, std::floor(std::log10(std::fabs(expected))) - digits + 1) / 2;
    if (std::fabs(actual - expected) <= unit)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << static_cast<double>(actual) << " ("
                                         << std::string(ScientificText(got).View()) << "), want "
                                         << reference << " to " << digits << " digits";
}

// The same image: an exact result.
inline bool Same(CalcNumber a, CalcNumber b)
{
    return a.bytes == b.bytes;
}

// One case of a table: the routine, its expected value (nullptr when it
// faults or its value is not decided) and its code in each routing.
struct Case {
    const char* text;
    std::function<CalcNumber()> routine;
    const char* expected;
    Codes codes;
};

inline void RunCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const std::uint8_t code = ExpectedCode(c.codes);
        if (code == Skip)
            continue;
        const Outcome outcome = Attempt(c.routine);
        EXPECT_EQ(outcome.code, code) << c.text;
        if (code == 0 && outcome.code == 0 && c.expected != nullptr) {
            EXPECT_TRUE(Agrees(outcome.value, c.expected)) << c.text;
        }
    }
}

// Fixture of every library test: library reset, trap armed, and the 80-bit
// routing chosen by the parameter (true: software emulation).
class Library : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if constexpr (CalcTraits::Is80)
            UseSoftware80 = GetParam();
        TrapArmed = true;
        InitNumeric();
    }
};

inline std::vector<bool> Routings()
{
    if constexpr (CalcTraits::Is80)
        return {false, true};
    return {false};
}

inline std::string RoutingName(const ::testing::TestParamInfo<bool>& info)
{
    if constexpr (!CalcTraits::Is80)
        return "Float48";
    return info.param ? "Software80" : "Hardware80";
}

// A file of tests/calc/numeric/data.
inline std::filesystem::path DataPath(const char* name)
{
    return std::filesystem::path(__FILE__).parent_path() / "data" / name;
}

inline std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// The '|' separated fields of each row of a data table with `width` fields,
// comment lines (#) left out.
inline std::vector<std::vector<std::string>> ReadTable(const char* name, std::size_t width)
{
    const auto path = DataPath(name);
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = Split(line, '|');
        EXPECT_EQ(fields.size(), width) << line;
        if (fields.size() == width)
            rows.push_back(std::move(fields));
    }
    return rows;
}

// The routine of each function name of the reference tables.
using Routine = std::function<CalcNumber(const std::vector<CalcNumber>&)>;

inline const std::map<std::string, Routine>& Routines()
{
    using Args = const std::vector<CalcNumber>&;
    static const std::map<std::string, Routine> routines = {
        {"sin", [](Args a) { return FnSin(a[0]); }},
        {"cos", [](Args a) { return FnCos(a[0]); }},
        {"tan", [](Args a) { return FnTan(a[0]); }},
        {"asin", [](Args a) { return FnAsin(a[0]); }},
        {"acos", [](Args a) { return FnAcos(a[0]); }},
        {"atan", [](Args a) { return FnAtan(a[0]); }},
        {"atn2", [](Args a) { return FnAtn2(a[0], a[1]); }},
        {"sinh", [](Args a) { return FnSinh(a[0]); }},
        {"cosh", [](Args a) { return FnCosh(a[0]); }},
        {"tanh", [](Args a) { return FnTanh(a[0]); }},
        {"asinh", [](Args a) { return FnAsinh(a[0]); }},
        {"acosh", [](Args a) { return FnAcosh(a[0]); }},
        {"atanh", [](Args a) { return FnAtanh(a[0]); }},
        {"ln", [](Args a) { return FnLn(a[0]); }},
        {"exp", [](Args a) { return FnExp(a[0]); }},
        {"log", [](Args a) { return FnLog(a[0]); }},
        {"lg", [](Args a) { return FnLg(a[0]); }},
        {"sqr", [](Args a) { return FnSqr(a[0]); }},
        {"deg", [](Args a) { return FnDeg(a[0]); }},
        {"rad", [](Args a) { return FnRad(a[0]); }},
        {"^", [](Args a) { return Power(a[0], a[1]); }},
        {"%", [](Args a) { return Modulo(a[0], a[1]); }},
        {"snormal", [](Args a) { return FnSnormal(a[0]); }},
        {"poisson", [](Args a) { return FnPoisson(a[0], a[1]); }},
        {"binomial", [](Args a) { return FnBinomial(a[0], a[1], a[2]); }},
        {"fv", [](Args a) { return FnFv(a[0], a[1], a[2]); }},
        {"pv", [](Args a) { return FnPv(a[0], a[1], a[2]); }},
        {"pmt", [](Args a) { return FnPmt(a[0], a[1], a[2]); }},
        {"hms", [](Args a) { return FnHms(a[0]); }},
        {"nCr", [](Args a) { return FnNcr(a[0], a[1]); }},
        {"hr", [](Args a) { return FnHr(a[0], a[1], a[2]); }},
    };
    return routines;
}

// TrigMode of a table's unit column: rad, grad, anything else degree.
inline AngleUnit UnitMode(const std::string& unit)
{
    if (unit == "rad")
        return AngleUnit::Radian;
    if (unit == "grad")
        return AngleUnit::Grad;
    return AngleUnit::Degree;
}

} // namespace numora::numeric::test
