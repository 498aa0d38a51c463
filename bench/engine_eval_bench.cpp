// EvaluateLine throughput: short lines of every kind (functions and a
// failure included), plain arithmetic, and full 255-character lines. Items
// are lines.
#include "engine_bench_support.h"

#include <array>
#include <span>
#include <string>

namespace numora::bench {
namespace {

const std::array<ShortText, 10> ShortLines = {
    ShortText("2+3*4"),         ShortText("1.5E3/3-7"),      ShortText("(1+2)*(3-4)"),
    ShortText("sin 30+cos 60"), ShortText("sqr(2)^2"),       ShortText("R1*2+PI"),
    ShortText("min(3,1,2)"),    ShortText("((((1+2))))*-1"), ShortText("R3=12.5%5"),
    ShortText("1/0"),
};

// Evaluates the lines in turn, one per iteration.
void RunLines(benchmark::State& state, std::span<const ShortText> lines)
{
    StartEngine(state);
    std::size_t i = 0;
    for (auto _ : state) {
        engine::Evaluation outcome = engine::EvaluateLine(lines[i]);
        benchmark::DoNotOptimize(outcome);
        i = i + 1 == lines.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void EvaluateShortLines(benchmark::State& state)
{
    RunLines(state, ShortLines);
}
BENCHMARK(EvaluateShortLines)->Apply(Routings);

// Plain arithmetic only: no functions, no failure.
const std::array<ShortText, 5> PlainLines = {
    ShortText("2+3*4"),   ShortText("R1*2+PI"), ShortText("7-1/4"),
    ShortText("(1+2)*3"), ShortText("-5^2"),
};

void EvaluatePlainLines(benchmark::State& state)
{
    RunLines(state, PlainLines);
}
BENCHMARK(EvaluatePlainLines)->Apply(Routings);

ShortText LongLine(std::string_view unit)
{
    std::string text;
    while (text.size() + unit.size() + 1 <= ShortText::Capacity)
        text += unit;
    text += "1";
    return ShortText(text);
}

void EvaluateLongLines(benchmark::State& state)
{
    const std::array<ShortText, 3> lines = {LongLine("1+"), LongLine("(2*3)-"), LongLine("sqr 4+")};
    RunLines(state, lines);
}
BENCHMARK(EvaluateLongLines)->Apply(Routings);

} // namespace
} // namespace numora::bench
