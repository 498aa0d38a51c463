// The library against values computed once with arbitrary-precision
// arithmetic (data/library_reference.txt, made by
// data/make_library_reference.py): each build must agree to the digits it
// shows.
#include "library_support.h"

namespace numora::numeric::test {
namespace {

// Runs every table row that applies to this build through the routine of that name and compares
// the result to the row's own number of digits. ReadRows turns text fields into Row values, and
// the test looks up the routine, sets the angle unit and makes the call under Attempt.
class Reference : public Library {};
INSTANTIATE_TEST_SUITE_P(Routing, Reference, ::testing::ValuesIn(Routings()), RoutingName);

struct Row {
    std::string name;
    std::string unit;
    std::vector<std::string> arguments;
    std::string reference;
    // Zero digits means the row is not checked in that build.
    int digits80 = 0;
    int digits48 = 0;
};

std::vector<Row> ReadRows()
{
    std::vector<Row> rows;
    for (const std::vector<std::string>& fields : ReadTable("library_reference.txt", 6))
        rows.push_back({fields[0], fields[1], Split(fields[2], ','), fields[3],
                        std::stoi(fields[4]), std::stoi(fields[5])});
    return rows;
}

TEST_P(Reference, AgreesToTheShownDigits)
{
    const std::vector<Row> rows = ReadRows();
    // Without this an empty table would pass with nothing compared.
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
        // A misspelt name ends the test here, before the end iterator is dereferenced below.
        ASSERT_NE(routine, Routines().end());
        std::vector<CalcNumber> arguments;
        for (const std::string& argument : row.arguments)
            arguments.push_back(Num(argument));
        // TrigMode is global, so it is set before each call to keep the previous row's unit from
        // carrying over.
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
