#!/usr/bin/env bash
# Instructions per mixed line, end to end: the first LINES lines of
# mixed20000.num (and EXIT) through `numora` under callgrind, the whole run's
# instruction count divided by the lines, start-up and exit included. With
# TOP > 0 the functions with the most instructions of their own follow.
#
#   bench/instructions_per_line.sh [build-dir] [lines] [top]
#
# The input is taken from $NUMORA_BENCH_DATA, else bench/data/, else
# ../shared/bench next to the project. `NUMORA_87=N` (or `87=N`) in the
# environment measures the emulation; valgrind drops `87`, so the script
# hands it on as NUMORA_87 and checks, under valgrind in the same
# environment, that `--version` names the emulation before it counts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
lines="${2:-2000}"
top="${3:-0}"
numora="$build/bin/numora"

# shellcheck source=bench/bench_data.sh
. "$root/bench/bench_data.sh"
bench_inputs instructions_per_line
if ! command -v valgrind >/dev/null 2>&1; then
    echo "instructions_per_line: valgrind is not installed, skipped"
    exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export NUMORA_DRIVE_C="$work"

# The first line sets the angle mode; it counts as a line like the others.
head -n "$lines" "$data/mixed20000.num" | grep -vx 'EXIT' >"$work/input.num" || true
echo EXIT >>"$work/input.num"
count=$(grep -c '' "$work/input.num")
count=$((count - 1))

setting=$(env | sed -n 's/^87=//p' | head -n 1)
if [ -n "$setting" ] && [ -z "${NUMORA_87:-}" ]; then
    export NUMORA_87="$setting"
fi
version=$(valgrind -q --tool=none "$numora" --version 2>/dev/null)
echo "$version"
case "${NUMORA_87:-}:$version" in
[Nn]*:*emulation*) ;;
[Nn]*:*) echo "instructions_per_line: the emulation was asked for but does not run" >&2; exit 1 ;;
esac

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$numora" <"$work/input.num" >/dev/null 2>"$work/valgrind.log"
total=$(awk '/^summary:/ { print $2 }' "$work/callgrind.out")

printf 'numora: %d mixed lines, %d instructions = %d instructions per line\n' \
    "$count" "$total" $((total / count))
if [ "$top" -gt 0 ]; then
    callgrind_annotate "$work/callgrind.out" 2>/dev/null |
        awk -v top="$top" '/file:function/ { on = 1; next }
                           on && /^ *[0-9]/ && shown < top { print; shown++ }'
fi
