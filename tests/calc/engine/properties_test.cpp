// Properties over random lines built from the calculator's vocabulary: the
// position stays inside the reformatted line, the pool returns to its mark,
// a failed line writes no register, and every code has a known source.
#include "calc/engine/evaluator.h"
#include "calc/engine/preprocessor.h"
#include "engine_support.h"

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

namespace numora::engine {
namespace {

using testing_support::EngineTest;
using testing_support::Failure;

class PropertyTest : public EngineTest {};

const std::string_view Operands[] = {"1",  "23", "0.5",  ".", "1E5", "2e-3", "9E99", "R1",
                                     "R#", "PI", "4999", "0", "-7",  "R5",   "3!"};
const std::string_view Operators[] = {"+", "-", "*", "/", "%", "^", "", " "};
const std::string_view Functions[] = {"sqr",   "sin",     "-",   "lg", "exp", "rnd",  "hms",
                                      "asinh", "snormal", "abs", "fp", "tan", "acos", "deg"};
const std::string_view ListFunctions[] = {"min", "sum",  "len", "ssq", "gcd", "nCr", "add",
                                          "del", "atn2", "hr",  "fv",  "pmt", "max"};
const std::string_view Noise[] = {"(", ")",    ",",    "!",     "E",       "=", "R3=",  "1.2.",
                                  "r", "avgX", "stdX", "intcp", "pearson", "$", "ncr(", "R12="};

template <std::size_t N> std::string_view Pick(std::mt19937& rng, const std::string_view (&list)[N])
{
    return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

bool Chance(std::mt19937& rng, int percent)
{
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
}

std::string Expression(std::mt19937& rng, int depth);

// One operand: a constant or register, a function of an operand, a
// bracketed expression or a list function call; now and then some noise.
std::string Term(std::mt19937& rng, int depth)
{
    if (Chance(rng, 4))
        return std::string(Pick(rng, Noise));
    if (depth > 3 || Chance(rng, 55))
        return std::string(Pick(rng, Operands));
    if (Chance(rng, 35))
        return std::string(Pick(rng, Functions)) + " " + Term(rng, depth + 1);
    if (Chance(rng, 50))
        return "(" + Expression(rng, depth + 1) + ")";
    std::string call = std::string(Pick(rng, ListFunctions)) + "(" + Expression(rng, depth + 1);
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
        call += "," + Expression(rng, depth + 1);
    return call + ")";
}

std::string Expression(std::mt19937& rng, int depth)
{
    std::string text = Term(rng, depth);
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n)
        text += std::string(Pick(rng, Operators)) + Term(rng, depth);
    return text;
}

// Random lines of up to 255 characters: expressions of the vocabulary with
// some noise, and now and then raw bytes. NUMORA_PROPERTY_LINES raises the
// count for a long run.
std::string RandomLine(std::mt19937& rng)
{
    std::string line = Expression(rng, 0);
    if (Chance(rng, 10)) {
        std::uniform_int_distribution<int> byte(0, 255);
        line.insert(line.begin() + (byte(rng) % (line.size() + 1)), static_cast<char>(byte(rng)));
    }
    if (Chance(rng, 20))
        line = std::string(Pick(rng, Noise)) + line;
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
    const std::set<int> known(UserFaultCodes().begin(), UserFaultCodes().end());
    int lines = 4000;
    if (const char* env = std::getenv("NUMORA_PROPERTY_LINES"))
        lines = std::atoi(env);
    std::mt19937 rng(20261223U);
    for (int i = 0; i < lines; ++i) {
        std::string line = RandomLine(rng);
        SCOPED_TRACE(line);
        if (RunCommand(ShortText(line)).carried_out)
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
            if (StatMode == 0) {
                ASSERT_TRUE(numeric::RegisterBank[outcome.register_index] == outcome.result);
            }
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

// Everything an evaluation leaves behind that can be seen: the outcome, the
// position and reformatted line of a failure, the registers, the seed and
// the statistics mode, the numbers compared bit for bit.
struct Trace {
    std::string bytes;
    std::string line;

    static std::string Bits(const CalcNumber& n)
    {
        std::string bits(sizeof n, '\0');
        std::memcpy(bits.data(), &n, sizeof n);
        return bits;
    }
    bool operator==(const Trace&) const = default;
};

// `line` evaluated from the same start with the evaluator's short paths on
// or off.
Trace EvaluatedWith(const std::string& line, bool short_paths, std::uint8_t stat_mode)
{
    numeric::ClearRegisters(0);
    numeric::RegisterBank[1] = testing_support::Num("-2.5");
    numeric::RegisterBank[5] = testing_support::Num("7");
    numeric::RandomSeed = testing_support::Num("0.25");
    StatMode = stat_mode;
    ShortPaths = short_paths;
    Evaluation outcome = EvaluateLine(ShortText(line));
    ShortPaths = true;
    Trace trace;
    trace.line = std::string(ReformattedLine.View());
    trace.bytes = Trace::Bits(outcome.result) + char(outcome.register_index) +
                  char(outcome.error_code) + char(ErrorPosition) + char(StatMode) +
                  Trace::Bits(numeric::RandomSeed);
    for (const CalcNumber& r : numeric::RegisterBank)
        trace.bytes += Trace::Bits(r);
    return trace;
}

void ExpectShortPathsAsGeneral(const std::string& line, std::uint8_t stat_mode)
{
    Trace fast = EvaluatedWith(line, true, stat_mode);
    Trace general = EvaluatedWith(line, false, stat_mode);
    ASSERT_TRUE(fast == general) << "line \"" << line << "\": " << fast.line << " / "
                                 << general.line;
}

// The short ranges the evaluator reduces at once, and the operators it
// applies directly, against the passes and ApplyInfix: every range of one to
// three tokens (alone, in brackets and as a function's argument) and random
// lines.
TEST_P(PropertyTest, ShortPathsGiveWhatTheGeneralPassesGive)
{
    const std::vector<std::string> tokens = {
        "0",    "1",    "2",    "0.5",  "9E99", "1E-99", "R1",    "R5",    "+",   "-",   "*",
        "/",    "%",    "^",    "!",    ",",    "(",     ")",     "sin",   "cos", "tan", "asin",
        "acos", "atan", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "ln",  "exp", "log",
        "lg",   "sqr",  "deg",  "rad",  "fp",   "ip",    "rnd",   "abs",   "sgn", "hms", "snormal"};
    std::vector<std::string> ranges;
    for (const std::string& a : tokens) {
        ranges.push_back(a);
        for (const std::string& b : tokens) {
            ranges.push_back(a + " " + b);
            for (const std::string& c : tokens)
                ranges.push_back(a + " " + b + " " + c);
        }
    }
    for (const std::string& range : ranges) {
        for (const std::string& line : {range, "(" + range + ")*3", "2^sqr(" + range + ")"})
            ExpectShortPathsAsGeneral(line, 0);
    }
    std::mt19937 rng(20270102U);
    for (int i = 0; i < 3000; ++i) {
        std::string line = RandomLine(rng);
        if (RunCommand(ShortText(line)).carried_out)
            continue;
        ExpectShortPathsAsGeneral(line, static_cast<std::uint8_t>(i % 3 == 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Routing, PropertyTest, ::testing::ValuesIn(testing_support::Routings()),
                         testing_support::RoutingName);

} // namespace
} // namespace numora::engine
