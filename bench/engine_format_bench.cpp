// FormatNumber throughput over a mix of values in each display format.
// Items are calls.
#include "engine_bench_support.h"

#include "calc/engine/format.h"

#include <array>

namespace numora::bench {
namespace {

// Timing starts after the six texts are parsed once, so an iteration pays for setting the format,
// one FormatNumber call and the index upkeep. All six values are shown in one format before the
// next is chosen, so 24 iterations make a full round.
void FormatMix(benchmark::State& state)
{
    StartEngine(state);
    std::array<CalcNumber, 6> values{};
    const char* texts[] = {"0", "-1234.5678", "0.00004", "123456789012", "1E300", "0.333333"};
    for (std::size_t i = 0; i < values.size(); ++i)
        numeric::ConvertNumber(texts[i], values[i]);
    std::size_t i = 0;
    std::uint8_t format = 0;
    for (auto _ : state) {
        engine::DisplayFormat = static_cast<engine::NumberFormat>(format);
        ShortText text = engine::FormatNumber(values[i]);
        benchmark::DoNotOptimize(text);
        if (++i == values.size()) {
            i = 0;
            format = static_cast<std::uint8_t>((format + 1) % 4);
        }
    }
    // DisplayFormat is shared state that outlives this function, so the default is put back for
    // benchmarks run later in the process.
    engine::DisplayFormat = engine::DefaultFormat;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FormatMix)->Apply(Routings);

} // namespace
} // namespace numora::bench
