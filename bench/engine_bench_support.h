// Shared set-up of the engine benchmarks: the scripted machine, clean module
// state and the 80-bit routing chosen by the benchmark argument.
#pragma once

#include "calc/engine/engine.h"
#include "calc/numeric/calc_number.h"
#include "calc/numeric/numeric.h"
#include "dosio/scripted.h"

#include <benchmark/benchmark.h>

namespace numora::bench {

// Argument 0: hardware routing, 1: software (the 80-bit build only).
inline void StartEngine(const benchmark::State& state)
{
    dosio::scripted::Start();
    if constexpr (CalcTraits::Is80)
        numeric::UseSoftware80 = state.range(0) != 0;
    numeric::InitNumeric();
    engine::InitEngine();
    engine::StatMode = 0;
}

inline void Routings(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("software")->Arg(0);
    if constexpr (CalcTraits::Is80)
        bench->Arg(1);
}

} // namespace numora::bench
