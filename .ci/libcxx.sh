#!/usr/bin/env bash
# CI stage: clang with libc++, AddressSanitizer and UndefinedBehaviorSanitizer,
# the whole suite. GoogleTest is built from its source tree with the same
# flags, since Debian's is built for libstdc++ and without instrumentation.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
t0=$SECONDS
need_packages cmake ninja-build clang libc++-dev libc++abi-dev libclang-rt-14-dev googletest tmux
jobs=$(nproc)

# -O1: this stage checks results, and builds in a fraction of -O3's time.
CC=clang CXX=clang++ cmake -S . -B build-libcxx -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
      -DNUMORA_BUILD_GTEST=ON -DNUMORA_SANITIZE=address,undefined >/dev/null
cmake --build build-libcxx -j "$jobs"
(cd build-libcxx && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
echo "libc++ and sanitizers stage: $((SECONDS - t0)) s"
