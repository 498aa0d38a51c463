#!/usr/bin/env bash
# CI stage: builds the web site with Debian's emscripten and checks it in
# headless Chromium (web/check_page.js, which serves it on 127.0.0.1): 2+2,
# the shared 20,000 mixed lines typed as keys against the native stream
# transcript, a failed line, Ctrl+C in a long gcd, R1 across a reload (right
# after Return and once the page has stored it), the manual's PgDn and
# Escape; two tabs saving, the keyboard's way off the screen, the focus
# ring and the live region, a key's time with a full scrollback (printed),
# the manifest, the service worker and an offline reload, a blocked script
# and Retry, the file:// hint, the phone layout's keypad at 390x844 and the
# edit line in view at 844x390. WEB_SCREENSHOTS=DIR keeps the screenshots
# at 1280x800, 390x844 and 844x390. Prints its own time.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

need=()
for pkg in emscripten node-acorn nodejs chromium cmake ninja-build g++; do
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
trap 'rm -rf "$work"' EXIT
if [ ! -x build/bin/numora ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target numora -j "$(nproc)"
fi
NUMORA_DRIVE_C=$work/drive build/bin/numora < "$mixed" > "$work/transcript.txt"

echo "== web: headless Chromium"
node web/check_page.js build-web/site "$mixed" "$work/transcript.txt" \
     ${WEB_SCREENSHOTS:+"$WEB_SCREENSHOTS"}

echo "== web: $(( $(date +%s) - started )) s"
