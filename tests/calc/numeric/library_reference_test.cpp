// The library against values computed once with arbitrary-precision
// arithmetic (data/library_reference.txt, made by
// data/make_library_reference.py): each build must agree to the digits it
// shows.
#include "library_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace numora::numeric::test {
namespace {

class Reference : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Reference, ::testing::ValuesIn(Routings()), RoutingName);

struct Row {
    std::string name;
    std::string unit;
    std::vector<std::string> arguments;
    std::string reference;
    int digits80 = 0;
    int digits48 = 0;
};

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::vector<Row> ReadRows()
{
    const auto path =
        std::filesystem::path(__FILE__).parent_path() / "data" / "library_reference.txt";
    std::ifstream file(path);
    EXPECT_TRUE(file.good()) << path;
    std::vector<Row> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = Split(line, '|');
        EXPECT_EQ(fields.size(), 6u) << line;
        if (fields.size() != 6)
            continue;
        rows.push_back({fields[0], fields[1], Split(fields[2], ','), fields[3],
                        std::stoi(fields[4]), std::stoi(fields[5])});
    }
    return rows;
}

using Routine = std::function<CalcNumber(const std::vector<CalcNumber>&)>;

const std::map<std::string, Routine>& Routines()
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
        {"hr", [](Args a) { return FnHr(a[0], a[1], a[2]); }},
    };
    return routines;
}

AngleUnit UnitMode(const std::string& unit)
{
    if (unit == "rad")
        return AngleUnit::Radian;
    if (unit == "grad")
        return AngleUnit::Grad;
    return AngleUnit::Degree;
}

TEST_P(Reference, AgreesToTheShownDigits)
{
    const std::vector<Row> rows = ReadRows();
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        std::string call = row.name + "(";
        for (const std::string& argument : row.arguments)
            call += argument + (&argument == &row.arguments.back() ? ")" : ",");
        SCOPED_TRACE(call + " " + row.unit);
        const int digits = CalcTraits::Is80 ? row.digits80 : row.digits48;
        if (digits == 0)
            continue;
        const auto routine = Routines().find(row.name);
        ASSERT_NE(routine, Routines().end());
        std::vector<CalcNumber> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back(Num(argument));
        TrigMode = UnitMode(row.unit);
        const Outcome outcome = Attempt([&] { return routine->second(arguments); });
        EXPECT_EQ(outcome.code, 0);
        if (outcome.code == 0) {
            EXPECT_TRUE(Agrees(outcome.value, row.reference, digits));
        }
    }
}

} // namespace
} // namespace numora::numeric::test
