#!/usr/bin/env bash
# CI stage: clang with libc++. GoogleTest is built from its source tree with
# the same flags, since Debian's is built for libstdc++.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
t0=$SECONDS
need_packages cmake ninja-build clang libc++-dev libc++abi-dev googletest tmux
jobs=$(nproc)

# -O1: this stage checks results, and builds in a fraction of -O3's time.
CC=clang CXX=clang++ cmake -S . -B build-libcxx -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
      -DNUMORA_BUILD_GTEST=ON >/dev/null
cmake --build build-libcxx -j "$jobs"
(cd build-libcxx && ctest --output-on-failure -j "$jobs")
echo "libc++ stage: $((SECONDS - t0)) s"
