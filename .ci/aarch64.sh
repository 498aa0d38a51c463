#!/usr/bin/env bash
# CI stage: 64-bit Arm. Cross-built with Debian's compiler and GoogleTest
# built from its source tree; every test runs under qemu-user. Then the shared
# 20,000 mixed lines must give the x86-64 transcripts byte for byte (and the
# same state files): aarch64 numora against `87=N numora` (both emulate, as
# their --version says), aarch64 numora48 against numora48; and numora87
# refuses there whatever 87 says.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
t0=$SECONDS
need_packages cmake ninja-build g++ g++-aarch64-linux-gnu qemu-user googletest tmux
jobs=$(nproc)
lines=${NUMORA_BENCH_DATA:-../shared/bench}/mixed20000.num
[ -f "$lines" ] || { echo "FAIL: the shared mixed lines are not at $lines"; exit 1; }

# -O1: this stage checks results, and builds in a fraction of -O3's time.
cmake -S . -B build-aarch64 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DNUMORA_BUILD_GTEST=ON >/dev/null
cmake --build build-aarch64 -j "$jobs"
(cd build-aarch64 && ctest --output-on-failure -j "$jobs")

# The x86-64 programs from the build `make test` uses.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target numora numora48
qemu="qemu-aarch64 -L /usr/aarch64-linux-gnu"
# shellcheck disable=SC2086
says_emulation "x86-64 87=N numora" env 87=N build/bin/numora
# shellcheck disable=SC2086
says_emulation "aarch64 numora" $qemu build-aarch64/bin/numora
# numora87 computes with an x87 or refuses, whatever 87 says.
for setting in 87=Y 87=N NUMORA_87=Y; do
    status=0
    # shellcheck disable=SC2086
    said=$(env "$setting" $qemu build-aarch64/bin/numora87 -e 2+2 2>&1 </dev/null) || status=$?
    if [ "$status" = 255 ] && [ "$said" = 'Numeric co-processor required' ]; then
        echo "refused: aarch64 $setting numora87 (exit 255)"
    else
        echo "FAIL: aarch64 $setting numora87 gave exit $status: $said"
        exit 1
    fi
done
same_transcript "aarch64 numora = x86-64 87=N numora" "$lines" \
    "env 87=N build/bin/numora" "$qemu build-aarch64/bin/numora"
same_transcript "aarch64 numora48 = x86-64 numora48" "$lines" \
    "build/bin/numora48" "$qemu build-aarch64/bin/numora48"
echo "aarch64 stage: $((SECONDS - t0)) s"
