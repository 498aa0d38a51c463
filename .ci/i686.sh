#!/usr/bin/env bash
# CI stage: 32-bit x86. Built with Debian's i686 compiler and GoogleTest from
# its source tree; the x86-64 kernel runs the tests directly, the x87 routing
# and the emulation both.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
t0=$SECONDS
need_packages cmake ninja-build g++-i686-linux-gnu googletest tmux
jobs=$(nproc)

# -O1: this stage checks results, and builds in a fraction of -O3's time.
cmake -S . -B build-i686 -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake -DNUMORA_BUILD_GTEST=ON >/dev/null
cmake --build build-i686 -j "$jobs"
(cd build-i686 && ctest --output-on-failure -j "$jobs")
echo "i686 stage: $((SECONDS - t0)) s"
