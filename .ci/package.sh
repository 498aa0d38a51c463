#!/usr/bin/env bash
# CI stage: the Debian package. A Release build without tests, `cpack -G DEB`,
# then the package unpacked into a scratch root: the installed numora answers
# a short input, `man -l` shows every program name's page, and lintian reports
# no error.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh
t0=$SECONDS
need_packages cmake ninja-build g++ dpkg-dev file gzip man-db lintian
jobs=$(nproc)

cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMORA_TESTS=OFF \
      -DNUMORA_STATIC_CALCULATOR=OFF >/dev/null
cmake --build build-deb -j "$jobs"
rm -f build-deb/numora_*.deb
(cd build-deb && cpack -G DEB)
deb=$(ls build-deb/numora_1.00-1_"$(dpkg --print-architecture)".deb)
dpkg-deb --info "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for program in numora numora87 numora48 numhelp numshell num40; do
    [ -x "$root/usr/bin/$program" ] || { echo "FAIL: $program is not installed"; exit 1; }
    page=$root/usr/share/man/man1/$program.1.gz
    MANPAGER=cat man -l "$page" 2>/dev/null | grep -q "^NAME" ||
        { echo "FAIL: man -l $page shows no page"; exit 1; }
done
mkdir "$root/drive"
out=$(printf '2+2\rEXIT\r' | NUMORA_DRIVE_C="$root/drive" "$root/usr/bin/numora")
grep -qx 'R0 =  4.0000' <<<"$out" || { echo "FAIL: the installed numora answered:"; echo "$out"; exit 1; }
echo "installed numora: 2+2 gives R0 =  4.0000"

lintian --fail-on error "$deb"
echo "package stage: $((SECONDS - t0)) s"
