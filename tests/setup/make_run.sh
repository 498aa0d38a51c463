#!/usr/bin/env bash
# `make run` in a fresh build folder builds the six programs and no tests,
# then starts the calculator (here on an empty input, so it ends at once).
#
#   make_run.sh SOURCE_DIR
set -uo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$(make -C "$source" run BUILD="$scratch/build" JOBS=4 </dev/null 2>&1) ||
    { echo "FAIL: make run: $out"; exit 1; }
printf '%s\n' "$out" | grep -q "Numora" || { echo "FAIL: the calculator did not start: $out"; exit 1; }
for program in numora numora87 numora48 numhelp numshell num40; do
    [ -x "$scratch/build/bin/$program" ] || { echo "FAIL: $program is not built"; exit 1; }
done
tests=$(find "$scratch/build/bin" -name '*_test*' | head -3)
[ -z "$tests" ] || { echo "FAIL: test programs built: $tests"; exit 1; }
echo PASS
