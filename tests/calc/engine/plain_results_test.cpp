// The plain text of every result of the shared mixed lines, computed as a
// batch computes them (commands, register prefixes and all, in order), reads
// back as exactly the stored value in a correctly rounding reader of the
// build's format, and in strtold where long double is the 80-bit format.
#include "engine_support.h"
#include "exact_reader.h"

#include <cstdlib>
#include <fstream>
#include <string>

// Built only where the build found the lines.
#ifdef NUMORA_SHARED_BENCH
namespace numora::engine::testing_support {
namespace {

class PlainResults : public EngineTest {};

std::string MixedLinesFile()
{
    const char* folder = std::getenv("NUMORA_BENCH_DATA");
    return std::string(folder != nullptr ? folder : NUMORA_SHARED_BENCH) + "/mixed20000.num";
}

[[maybe_unused]] bool StrtoldReads(const std::string& text, numeric::Number80 value)
{
    if (!exact_reader::HostReadsExtended)
        return true;
    const std::optional<numeric::Number80> host = exact_reader::ReadWithStrtold(text);
    return host && host->bytes == value.bytes;
}

[[maybe_unused]] bool StrtoldReads(const std::string& /*text*/, numeric::Float48 /*value*/)
{
    return true;
}

TEST_P(PlainResults, EveryResultOfTheMixedLinesReadsBackExactly)
{
    std::ifstream file(MixedLinesFile());
    ASSERT_TRUE(file.is_open()) << MixedLinesFile() << " (set NUMORA_BENCH_DATA)";
    std::size_t results = 0;
    std::size_t mismatches = 0;
    for (std::string raw; std::getline(file, raw);) {
        const std::size_t first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const std::string text = raw.substr(first, raw.find_last_not_of(" \t\r") + 1 - first);
        if (text == "EXIT")
            break;
        const ShortText line(text);
        if (RunCommand(line).carried_out)
            continue;
        const Evaluation outcome = EvaluateLine(line, PointWeight::Add);
        if (outcome.error_code != 0)
            continue;
        ++results;
        const std::string plain(numeric::PlainText(outcome.result).View());
        const std::optional<CalcNumber> back = exact_reader::Read(plain, CalcNumber{});
        const bool exact = back && back->bytes == outcome.result.bytes;
        const bool host = StrtoldReads(plain, outcome.result);
        if (!exact || !host) {
            ++mismatches;
            ADD_FAILURE() << text << " gives " << plain << (exact ? " (strtold)" : "");
            if (mismatches == 10)
                return;
        }
    }
    EXPECT_GT(results, 19000u); // the file was read through, not cut short
}

INSTANTIATE_TEST_SUITE_P(Routing, PlainResults, ::testing::ValuesIn(Routings()), RoutingName);

} // namespace
} // namespace numora::engine::testing_support
#endif
