#!/usr/bin/env bash
# The generated man page: groff reads it without a warning and mandoc's
# lint finds nothing (when mandoc is there), it carries a date and shows the
# manual's sections in order, and after an install into a prefix `man` finds
# it under every program's name. Skipped (77) without groff and man.
#
#   man_page.sh BUILD_DIR
set -uo pipefail
build=$1
page="$build/help/numora.1"
command -v groff >/dev/null && command -v man >/dev/null || { echo "no groff/man"; exit 77; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "FAIL: groff warnings:"; echo "$warnings"; exit 1; }
if command -v mandoc >/dev/null; then
    lint=$(mandoc -Tlint "$page" 2>&1)
    [ -z "$lint" ] || { echo "FAIL: mandoc -Tlint:"; echo "$lint"; exit 1; }
fi
grep -Eq '^\.TH NUMORA 1 [0-9]{4}-[0-9]{2}-[0-9]{2} ' "$page" || { echo "FAIL: no date in .TH"; exit 1; }

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install"; exit 1; }
[ -x "$prefix/bin/numhelp" ] || { echo "FAIL: numhelp not installed"; exit 1; }
shown=$(MANWIDTH=80 MANPAGER=cat man -M "$prefix/share/man" numora 2>/dev/null)
[ -n "$shown" ] || { echo "FAIL: man numora finds nothing under $prefix"; exit 1; }
for name in numora87 numora48 numhelp numshell num40; do
    other=$(MANWIDTH=80 MANPAGER=cat man -M "$prefix/share/man" "$name" 2>/dev/null)
    [ "$other" == "$shown" ] || { echo "FAIL: man $name does not show the page"; exit 1; }
done

expected="NAME SYNOPSIS OVERVIEW|LINE EDITOR|OPERATORS AND FUNCTIONS|CONSTANTS AND REGISTERS|COMMANDS|ERROR MESSAGES|NUMERIC RANGES|ADDITIONAL NOTES|OPTIONS|ENVIRONMENT|FILES|EXIT STATUS|EXAMPLES|REFERENCES"
got=$(printf '%s\n' "$shown" | grep -E '^[A-Z][A-Z ]+$' | tr '\n' '|' | sed 's/|$//; s/^NAME|SYNOPSIS|/NAME SYNOPSIS /')
[ "$got" == "$expected" ] || { echo "FAIL: sections '$got'"; exit 1; }
printf '%s\n' "$shown" | grep -q 'Σx²' || { echo "FAIL: signs lost"; exit 1; }
echo PASS
