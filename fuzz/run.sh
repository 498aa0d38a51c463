#!/usr/bin/env bash
# Builds every libFuzzer target in build-fuzz with clang (address and
# undefined-behaviour sanitizers) and runs each for $1 seconds (default 60),
# less when the targets together would take more than $FUZZ_TOTAL_SECONDS
# (default 360). Fails when a target crashes; the crashing input stays in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DNUMORA_FUZZ=ON -DNUMORA_TESTS=OFF \
      -DNUMORA_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
# Every executable target whose name holds "fuzz" (fuzz/*.cmake define them).
targets=$(ninja -C "$build" -t targets all |
          sed -n 's/^\([A-Za-z0-9_]*fuzz[A-Za-z0-9_]*\): phony$/\1/p' |
          grep -v '^cmake_' | sort -u)
if [ -z "$targets" ]; then
    echo "no fuzz targets"
    exit 0
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

count=$(echo "$targets" | wc -w)
budget="${FUZZ_TOTAL_SECONDS:-360}"
if [ $((seconds * count)) -gt "$budget" ]; then
    seconds=$((budget / count))
fi

mkdir -p "$build/artifacts"
status=0
for target in $targets; do
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    echo "== fuzz $target for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$build/bin/$target" "$corpus" \
            -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
            -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 \
            >"$build/$target.log" 2>&1; then
        echo "fuzz target $target failed; see $build/$target.log and $build/artifacts/"
        tail -40 "$build/$target.log"
        status=1
    else
        grep -E '^(stat::number_of_executed_units|Done)' "$build/$target.log" || true
    fi
done
exit $status
