#!/usr/bin/env bash
# CI stage: builds the web site with Debian's emscripten, serves it on
# 127.0.0.1 and checks it in headless Chromium (web/check_page.js): 2+2, the
# shared 20,000 mixed lines typed as keys against the native stream
# transcript, a failed line, Ctrl+C in a long gcd, R1 across a reload (right
# after Return and once the page has stored it), the manual's PgDn and
# Escape. Prints its own time.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

need=()
for pkg in emscripten node-acorn nodejs chromium python3 cmake ninja-build g++; do
    dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
fi
export NODE_PATH=/usr/share/nodejs

mixed=${NUMORA_BENCH_DATA:-../shared/bench}/mixed20000.num

echo "== web: site"
make web JOBS="$(nproc)"

# The native stream transcript of the same keys, on an empty drive C:.
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
if [ ! -x build/bin/numora ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target numora -j "$(nproc)"
fi
NUMORA_DRIVE_C=$work/drive build/bin/numora < "$mixed" > "$work/transcript.txt"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port" >"$work/http.log" 2>&1 &
server=$!
for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
done

echo "== web: headless Chromium"
node web/check_page.js "http://127.0.0.1:$port/" "$mixed" "$work/transcript.txt" \
     ${WEB_SCREENSHOT:+"$WEB_SCREENSHOT"}

echo "== web: $(( $(date +%s) - started )) s"
