#!/usr/bin/env bash
# The 20,000 mixed lines typed as keys into the web page (headless Chromium),
# against the native program reading them as a stream: medians of several
# runs and their ratio. The page's time runs from the first key to the end
# at the final EXIT, with the screen drawn and the page given its turns.
# Then one long gcd in both, and what the page's turns during it cost (the
# break poll lets the page take its keys every 40 ms).
#
#   bench/web_keys.sh [native-build-dir] [runs]
#
# Needs `make web` (build-web/site), a native numora, chromium and node.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
mixed="${NUMORA_BENCH_DATA:-$root/../shared/bench}/mixed20000.num"
site="$root/build-web/site"
for need in "$mixed" "$build/bin/numora" "$site/numora.wasm"; do
    [ -e "$need" ] || { echo "web_keys: $need is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for _ in $(seq "$runs"); do
    rm -rf "$work/drive"
    start=$(date +%s.%N)
    NUMORA_DRIVE_C="$work/drive" "$build/bin/numora" < "$mixed" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
done > "$work/native.txt"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >/dev/null 2>&1 &
server=$!
sleep 0.5
gcd='gcd(300000000,1)'
NODE_PATH=/usr/share/nodejs node "$root/bench/web_keys.js" "http://127.0.0.1:$port/" "$mixed" "$runs" \
    "$gcd" > "$work/page.txt"
rm -rf "$work/drive"
start=$(date +%s.%N)
printf '%s\rEXIT\r' "$gcd" | NUMORA_DRIVE_C="$work/drive" "$build/bin/numora" > /dev/null
native_gcd=$(echo "$(date +%s.%N) - $start" | bc -l)
read -r _ page_gcd turns turn_ms < <(grep '^gcd ' "$work/page.txt")
sed -i '/^gcd /d' "$work/page.txt"

native=$(median < "$work/native.txt")
page=$(cut -d' ' -f1 "$work/page.txt" | median)
printf 'native stream  %8.3f s (median of %d)\n' "$native" "$runs"
printf 'web page keys  %8.3f s (median of %d; %s turns to the page in the last run)\n' \
    "$page" "$runs" "$(tail -1 "$work/page.txt" | cut -d' ' -f2)"
printf 'ratio          %8.1f x\n' "$(echo "$page / $native" | bc -l)"
printf '%s: native %.3f s, page %.3f s (%.1f x); %d turns to the page took %.1f ms (%.2f %%)\n' \
    "$gcd" "$native_gcd" "$page_gcd" "$(echo "$page_gcd / $native_gcd" | bc -l)" "$turns" \
    "$turn_ms" "$(echo "100 * $turn_ms / ($page_gcd * 1000)" | bc -l)"
