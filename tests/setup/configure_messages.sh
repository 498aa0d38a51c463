#!/usr/bin/env bash
# The configure step names the Debian package of a missing build tool: with
# a PATH that lacks Ninja, and one that lacks a C++ compiler, it stops with
# the apt-get line.
#
#   configure_messages.sh SOURCE_DIR
set -uo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
tool() { ln -sf "$(command -v "$1")" "$scratch/bin/$1"; }

expect() { # expect NAME MESSAGE: configure with the tools in $scratch/bin only
    local out
    out=$(env -u CXX PATH="$scratch/bin" cmake -S "$source" -B "$scratch/build-$1" -G Ninja 2>&1)
    printf '%s\n' "$out" | tr -s ' \n' ' ' | grep -qF "$2" || { echo "FAIL ($1): $out"; exit 1; }
}

tool cmake
tool c++
expect no-ninja "Ninja not found: apt-get install ninja-build"
rm "$scratch/bin/c++"
tool ninja
expect no-compiler "No C++ compiler found: apt-get install g++"
echo PASS
