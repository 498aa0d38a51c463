#!/usr/bin/env bash
# numhelp with keys from a pipe. Input that ends before Escape leaves the
# pager's screen in the transcript: title, 23 rows of the manual from the
# line the keys led to, key bar. Escape sets the mode found at start again,
# which clears the screen, so nothing is left; the exit code is 0 both ways.
#
#   help_streams.sh NUMHELP MANUAL_TXT
set -uo pipefail
# NUMORA_EMULATOR, when set, is the command that runs a cross build's programs.
numhelp="${NUMORA_EMULATOR:+$NUMORA_EMULATOR }$1"
manual=$2
lines=$(wc -l < "$manual")
failures=0

# The transcript the pager leaves with line $1 of the manual on row 1.
screen_from() {
    local top=$1 n text
    printf '%37sNumora\n' ''
    for n in $(seq "$top" $((top + 22))); do
        text=$(sed -n "${n}p" "$manual" | sed 's/ *$//')
        if [ -n "$text" ]; then printf '    %s\n' "$text"; else printf '\n'; fi
    done
    printf '%14s↑  ↓     pgup  pgdn     home  end     escape to exit\n' ''
}

check() {
    local name=$1 keys=$2 expected=$3 got rc
    got=$(printf "$keys" | NUMORA_DRIVE_C=$(mktemp -d) timeout 10 $numhelp)
    rc=$?
    if [ $rc != 0 ]; then
        echo "FAIL $name: exit code $rc"; failures=$((failures + 1)); return
    fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL $name"; diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | head -20
        failures=$((failures + 1)); return
    fi
    echo "ok   $name"
}

check "no key"          ''           "$(screen_from 1)"
check "Down"            '\e[B'       "$(screen_from 2)"
check "PgDn"            '\e[6~'      "$(screen_from 23)"
check "End"             '\e[F'       "$(screen_from $((lines - 22)))"
check "Up at the top"   '\e[A'       "$(screen_from 1)"
check "Escape"          '\e[B\e'     ""
[ $failures == 0 ] && echo PASS
exit $((failures != 0))
