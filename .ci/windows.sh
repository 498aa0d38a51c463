#!/usr/bin/env bash
# CI stage: the Windows programs. Cross-builds everything with MinGW-w64,
# lints the Windows host files against the cross build, runs the whole test
# suite under Wine (the tests that need a POSIX host report themselves
# skipped, with the reason), checks that the 20,000 shared mixed lines give
# the Linux build's transcript and state file byte for byte in each build
# and routing, and packs the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

need=()
for pkg in cmake ninja-build g++ g++-mingw-w64-x86-64-posix googletest wine wine64 clang-tidy; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi

jobs=${JOBS:-$(nproc)}
win=build-windows
linux=${LINUX_BUILD:-build}
lines=${MIXED_LINES:-$(git rev-parse --show-toplevel)/../shared/bench/mixed20000.num}

# One Wine prefix for the build and the tests, made before anything runs in it.
export NUMORA_WINEPREFIX=$PWD/$win/wine-prefix
mkdir -p "$win"
cmake/wine-run.sh wineboot -i >/dev/null 2>&1 || true

echo "== windows: cross build"
cmake -S . -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMORA_BUILD_GTEST=ON \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake >/dev/null
cmake --build "$win" -j "$jobs"

echo "== windows: lint of the Windows host files"
includes=()
for dir in $(echo | x86_64-w64-mingw32-g++-posix -std=c++20 -E -x c++ - -v 2>&1 |
             sed -n '/<...> search starts here/,/End of search list/p' | grep '^ /.*c++'); do
    includes+=("--extra-arg=-isystem$dir")
done
git ls-files '*_windows.cpp' |
    xargs -P "$jobs" -n 2 clang-tidy -p "$win" --quiet --warnings-as-errors='*' \
          --extra-arg=-Wno-unknown-warning-option "${includes[@]}" 2>/dev/null

echo "== windows: tests under Wine"
# The whole log is kept. A test that fails is run once more (a start-up
# failure of Wine itself is not the program's); a first failure stays listed.
mkdir -p "$win/Testing"
if ! (cd "$win" && ctest --output-on-failure -j "$jobs" --repeat until-pass:2 \
          >Testing/windows-ctest.log 2>&1); then
    grep -E -A30 '\*\*\*Failed|\*\*\*Timeout|Exception' "$win/Testing/windows-ctest.log" | head -n 80
    tail -n 30 "$win/Testing/windows-ctest.log"
    exit 1
fi
grep -E '\*\*\*(Failed|Timeout)' "$win/Testing/windows-ctest.log" | sed 's/^/failed once, passed again: /' || true
sed -n '/tests passed/,$p' "$win/Testing/windows-ctest.log"
echo "Skipped on Windows, and why:"
grep -rh --include=CTestTestfile.cmake '"skipped on Windows: ' "$win" |
    sed -E 's/^add_test\(\[=\[([^]]*)\]=\].*skipped on Windows: ([^"]*)"\)$/  \1: \2/' | sort -u

echo "== windows: stream transcript against the Linux build"
if [ ! -x "$linux/bin/numora" ]; then
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$linux" -j "$jobs" --target numora numora87 numora48 numshell
fi
[ -f "$lines" ] || { echo "missing $lines"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
# The emulation is asked for by NUMORA_87, which the sh scripts between here
# and the program (wine-run.sh, Debian's wine) pass on, unlike 87; each side's
# --version in the same environment must say that it emulates.
source .ci/lib.sh
for run in "numora" "numora NUMORA_87=N" "numora48" "numora87"; do
    read -r program setting <<<"$run"
    if [ -n "$setting" ]; then
        says_emulation "Linux $run" env "$setting" "$linux/bin/$program" || failures=$((failures + 1))
        says_emulation "Windows $run" env "$setting" cmake/wine-run.sh "$win/bin/$program.exe" ||
            failures=$((failures + 1))
    fi
    mkdir -p "$scratch/linux" "$scratch/windows"
    env ${setting:+"$setting"} NUMORA_DRIVE_C="$scratch/linux" \
        "$linux/bin/$program" <"$lines" >"$scratch/linux.txt"
    env ${setting:+"$setting"} NUMORA_DRIVE_C="$scratch/windows" \
        cmake/wine-run.sh "$win/bin/$program.exe" <"$lines" >"$scratch/windows.txt"
    state=$(echo "$program" | tr '[:lower:]' '[:upper:]').DAT
    if cmp -s "$scratch/linux.txt" "$scratch/windows.txt" &&
       cmp -s "$scratch/linux/$state" "$scratch/windows/$state"; then
        echo "ok   $run: $(wc -c <"$scratch/windows.txt") bytes of transcript and $state identical"
    else
        echo "FAIL $run: transcript or $state differs from the Linux build"
        failures=$((failures + 1))
    fi
    rm -rf "$scratch/linux" "$scratch/windows"
done
# numshell runs the calculator through cmd.exe (found in the current folder)
# over the channel; the Linux build runs it through the built-in interpreter.
keys=$'2+2\nR1=5\ngcd(12,18)\nEXIT\n'
mkdir -p "$scratch/linux" "$scratch/windows"
(env -u COMSPEC NUMORA_DRIVE_C="$scratch/linux" "$linux/bin/numshell" numora \
     <<<"$keys" >"$scratch/linux.txt")
(cd "$win/bin" && NUMORA_DRIVE_C="$scratch/windows" ../../cmake/wine-run.sh numshell.exe numora \
     <<<"$keys" >"$scratch/windows.txt")
if cmp -s "$scratch/linux.txt" "$scratch/windows.txt" &&
   cmp -s "$scratch/linux/NUMORA.DAT" "$scratch/windows/NUMORA.DAT"; then
    echo "ok   numshell numora: the window's transcript and NUMORA.DAT identical"
else
    echo "FAIL numshell numora: the window's transcript or NUMORA.DAT differs"
    diff "$scratch/linux.txt" "$scratch/windows.txt" | head -20
    failures=$((failures + 1))
fi
[ "$failures" = 0 ]

echo "== windows: zip"
cmake --build "$win" --target windows-zip >/dev/null
echo "$win/numora-windows.zip: $(unzip -Z1 "$win/numora-windows.zip" 2>/dev/null | tr '\n' ' ' || true)"

echo "== windows: done in $((SECONDS - start)) s"
