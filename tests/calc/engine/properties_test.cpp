// Properties over random lines built from the calculator's vocabulary: the
// position stays inside the reformatted line, the pool returns to its mark,
// a failed line writes no register, and every code has a known source.
#include "calc/engine/preprocessor.h"
#include "engine_support.h"

#include <cstdlib>
#include <random>
#include <set>
#include <string>

namespace numora::engine {
namespace {

using testing_support::EngineTest;
using testing_support::Failure;

class PropertyTest : public EngineTest {};

// Random lines: mostly tokens of the vocabulary, some raw bytes, up to 255
// characters. NUMORA_PROPERTY_LINES raises the count for a long run.
std::string RandomLine(std::mt19937& rng)
{
    static const std::string_view Pieces[] = {
        "1",   "23",  "0.5",   ".",    "1E5",  "2e-3", "9E99", "R1",      "R#",    "PI",
        "r",   "+",   "-",     "*",    "/",    "%",    "^",    "(",       ")",     ",",
        "!",   " ",   "E",     "=",    "R3=",  "1.2.", "4999", "sqr",     "sin",   "gcd",
        "min", "add", "del",   "avgX", "stdX", "hr",   "nCr",  "snormal", "lg",    "exp",
        "ssq", "len", "asinh", "atn2", "fv",   "pmt",  "rnd",  "hms",     "intcp", "pearson",
    };
    std::uniform_int_distribution<int> count(1, 40);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(Pieces) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string line;
    for (int n = count(rng); n > 0; --n) {
        if (byte(rng) < 12)
            line += static_cast<char>(byte(rng));
        else
            line += Pieces[piece(rng)];
    }
    return line.substr(0, 255);
}

bool HasListUpdate(std::string line)
{
    ShortText text(line);
    UpperCaseText(text);
    StripSpaces(text);
    return text.View().find("ADD") != std::string_view::npos ||
           text.View().find("DEL") != std::string_view::npos;
}

TEST_P(PropertyTest, EveryLineEndsCleanly)
{
    const std::set<int> known = {106, 200, 205, 207, 220, 225, 226, 227, 228, 229,
                                 230, 231, 232, 233, 234, 235, 236, 237, 238};
    int lines = 4000;
    if (const char* env = std::getenv("NUMORA_PROPERTY_LINES"))
        lines = std::atoi(env);
    std::mt19937 rng(20261223U);
    for (int i = 0; i < lines; ++i) {
        std::string line = RandomLine(rng);
        SCOPED_TRACE(line);
        if (RunCommand(ShortText(line)))
            continue; // blank lines and commands never reach EvaluateLine
        StatMode = static_cast<std::uint8_t>(i % 3 == 0);
        std::uint8_t stat_before = StatMode;
        auto registers = numeric::RegisterBank;
        std::size_t mark = NodePoolMark();

        Evaluation outcome = EvaluateLine(ShortText(line));

        ASSERT_EQ(NodePoolMark(), mark);
        ASSERT_FALSE(numeric::TrapArmed);
        ASSERT_LE(ErrorPosition, ReformattedLine.length) << Failure(outcome);
        if (outcome.error_code == 0) {
            ASSERT_LE(outcome.register_index, 9);
            continue;
        }
        ASSERT_TRUE(known.count(outcome.error_code) != 0) << Failure(outcome);
        ASSERT_TRUE(IsZero(outcome.result));
        ASSERT_LE(StatMode, stat_before);
        if (!HasListUpdate(line)) {
            for (std::size_t r = 0; r < registers.size(); ++r)
                ASSERT_TRUE(numeric::RegisterBank[r] == registers[r]) << "R" << r;
        }
        // Keep the registers small so later lines stay varied.
        if (i % 50 == 0)
            numeric::ClearRegisters(0);
    }
}

INSTANTIATE_TEST_SUITE_P(Routing, PropertyTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
