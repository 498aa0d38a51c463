// Throughput of the number types' arithmetic: Float48 add, multiply and
// divide, and the 80-bit multiply and divide on the x87 and in the software
// emulation (the emulation/x87 time ratio is the figure to watch).
// Run: number_bench (items_per_second is operations per second).
#include "calc/numeric/float48.h"
#include "calc/numeric/number80.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

using namespace numora::numeric;

constexpr std::size_t Pool = 1024;

std::uint64_t Mix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Operands of ordinary magnitude (no faults), both signs.
template <typename N> std::array<N, Pool> Operands(std::uint64_t seed)
{
    std::array<N, Pool> pool{};
    for (N& n : pool) {
        std::uint64_t r = Mix(seed);
        if constexpr (sizeof(N) == 6) {
            for (int i = 1; i <= 5; ++i)
                n.bytes[i] = static_cast<std::uint8_t>(r >> (8 * i));
            n.bytes[0] = static_cast<std::uint8_t>(129 - 20 + (r & 31));
        } else {
            n = Number80::FromImage(
                r | (1ULL << 63),
                static_cast<std::uint16_t>(16383 - 20 + (r & 31) + ((r >> 5) & 1) * 0x8000));
        }
    }
    return pool;
}

template <typename N, typename Op> void Run(benchmark::State& state, Op op)
{
    const auto a = Operands<N>(1);
    const auto b = Operands<N>(2);
    std::array<N, Pool> out{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < Pool; ++i)
            out[i] = op(a[i], b[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Pool));
}

void Float48Add(benchmark::State& s)
{
    Run<Float48>(s, [](Float48 x, Float48 y) { return x + y; });
}
void Float48Mul(benchmark::State& s)
{
    Run<Float48>(s, [](Float48 x, Float48 y) { return x * y; });
}
void Float48Div(benchmark::State& s)
{
    Run<Float48>(s, [](Float48 x, Float48 y) { return x / y; });
}

// range(0): 0 the x87, 1 the emulation.
void Number80Mul(benchmark::State& s)
{
    UseSoftware80 = s.range(0) != 0;
    Run<Number80>(s, [](Number80 x, Number80 y) { return x * y; });
    UseSoftware80 = false;
}

void Number80Div(benchmark::State& s)
{
    UseSoftware80 = s.range(0) != 0;
    Run<Number80>(s, [](Number80 x, Number80 y) { return x / y; });
    UseSoftware80 = false;
}

void Number80Add(benchmark::State& s)
{
    UseSoftware80 = s.range(0) != 0;
    Run<Number80>(s, [](Number80 x, Number80 y) { return x + y; });
    UseSoftware80 = false;
}

BENCHMARK(Float48Add);
BENCHMARK(Float48Mul);
BENCHMARK(Float48Div);
BENCHMARK(Number80Add)->ArgName("emulation")->Arg(0)->Arg(1);
BENCHMARK(Number80Mul)->ArgName("emulation")->Arg(0)->Arg(1);
BENCHMARK(Number80Div)->ArgName("emulation")->Arg(0)->Arg(1);

} // namespace
