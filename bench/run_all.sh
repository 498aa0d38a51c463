#!/usr/bin/env bash
# Runs every benchmark of a build folder configured with -DNUMORA_BENCH=ON:
# the Google Benchmark binaries, then the script and sweep targets.
#   bench/run_all.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/run_all.sh BUILD_DIR}
for program in number_bench library_loops_bench_80 library_loops_bench_48 \
               engine_bench_80 engine_bench_48 dosio_console_bench; do
    if [ -x "$build/bin/$program" ]; then
        echo "== $program"
        "$build/bin/$program"
    fi
done
for target in bench_number_accuracy bench_library_cancellation bench_dosio_inline bench_end_to_end \
              bench_instructions; do
    echo "== $target"
    cmake --build "$build" --target "$target"
done
