// Throughput of the numeric library's long loops: the gcd subtraction step
// (with its break poll), and the terms of poisson and binomial, each built
// from scratch. Run: library_loops_bench_80 / library_loops_bench_48.
#include "calc/numeric/fault.h"
#include "calc/numeric/numeric.h"

#include <benchmark/benchmark.h>

namespace {

using namespace numora::numeric;

// Counters are seconds per step or term, shown with an SI prefix (n, u).
// The 80-bit routing of a benchmark: 0 hardware, 1 software emulation.
void Route(const benchmark::State& state)
{
    TrapArmed = true;
    if constexpr (CalcTraits::Is80)
        UseSoftware80 = state.range(0) != 0;
}

// gcd(1, n) makes n - 1 subtraction steps.
void GcdStep(benchmark::State& state)
{
    Route(state);
    const std::int32_t n = 100000000;
    const CalcNumber one = CalcNumber::FromInt(1);
    const CalcNumber big = CalcNumber::FromInt(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(FnGcd(one, big));
    state.counters["time_per_step"] = benchmark::Counter(
        static_cast<double>(n - 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// poisson(mu, y) adds y + 1 terms; term i makes i multiply-divide steps.
void PoissonTerm(benchmark::State& state)
{
    Route(state);
    const std::int32_t y = static_cast<std::int32_t>(state.range(1));
    const CalcNumber mu = CalcNumber::FromInt(5);
    const CalcNumber last = CalcNumber::FromInt(y);
    for (auto _ : state)
        benchmark::DoNotOptimize(FnPoisson(mu, last));
    state.counters["time_per_term"] = benchmark::Counter(
        static_cast<double>(y + 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// binomial(p, n, n) adds n + 1 terms; each builds nCr(n, i) in n - i steps.
void BinomialTerm(benchmark::State& state)
{
    Route(state);
    const std::int32_t n = static_cast<std::int32_t>(state.range(1));
    const CalcNumber p = CalcNumber::FromInt(1) / CalcNumber::FromInt(2);
    const CalcNumber trials = CalcNumber::FromInt(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(FnBinomial(p, trials, trials));
    state.counters["time_per_term"] = benchmark::Counter(
        static_cast<double>(n + 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Routings: both in the 80-bit build, the one software path in Float48.
void Routings(benchmark::internal::Benchmark* bench, std::int64_t size)
{
    bench->ArgNames({"software", "size"});
    bench->Args({0, size});
    if constexpr (CalcTraits::Is80)
        bench->Args({1, size});
}

BENCHMARK(GcdStep)
    ->Apply([](benchmark::internal::Benchmark* b) { Routings(b, 0); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PoissonTerm)
    ->Apply([](benchmark::internal::Benchmark* b) { Routings(b, 1000); })
    ->Unit(benchmark::kMicrosecond);
// Float48 keeps n * ln 0.5 inside Exp's range only up to n of about 127.
BENCHMARK(BinomialTerm)
    ->Apply([](benchmark::internal::Benchmark* b) { Routings(b, 120); })
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
