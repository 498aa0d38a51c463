#!/usr/bin/env bash
# A full-screen program on a terminal shorter than its mode: numhelp (25 rows)
# in an 80 x 24 terminal under tmux shows its title, its text rows and, on the
# terminal's last line, its key bar; paging turns the 22 rows shown less one
# and redraws the text under the bars.
#
#   dosio_short_tmux.sh NUMHELP MANUAL_TXT
set -uo pipefail
# NUMORA_EMULATOR, when set, is the command that runs a cross build's programs.
numhelp="${NUMORA_EMULATOR:+$NUMORA_EMULATOR }$1"
manual=$2
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }

socket="numora-short-$$"
work=$(mktemp -d)
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tm capture-pane -p -t short 2>/dev/null
    exit 1
}
# Row $1 (0-based) of the pane, trailing blanks removed.
row() { tm capture-pane -p -t short | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
# Line $1 of the manual behind the pager's margin of 4.
manual_line() {
    local text
    text=$(sed -n "${1}p" "$manual" | sed 's/ *$//')
    if [ -n "$text" ]; then printf '    %s' "$text"; fi
}
wait_for() {
    for _ in $(seq 1 100); do
        tm capture-pane -p -t short | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $1"
}
# Rows 1 and 22, the first and last text rows the terminal has room for, hold
# the manual from line $1 on.
expect_text_from() {
    local top=$1 r ok
    for _ in $(seq 1 50); do
        ok=1
        for r in 1 22; do
            [ "$(row $r)" == "$(manual_line $((top + r - 1)))" ] || ok=0
        done
        [ $ok == 1 ] && return 0
        sleep 0.1
    done
    fail "rows 1..22 should hold the manual from line $top"
}
key_bar="↑  ↓     pgup  pgdn     home  end     escape to exit"

tm -f /dev/null new-session -d -s short -x 80 -y 24 \
    "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     NUMORA_DRIVE_C=$work PS1='ready\$ ' bash --norc --noprofile"
tm set -g status off
wait_for 'ready\$'
tm send-keys -t short "$numhelp; echo \"rc=\$?\"" Enter

wait_for 'escape to exit'
[ "$(row 0 | sed 's/^ *//')" == "Numora" ] || fail "title bar: '$(row 0)'"
[ "$(row 23 | sed 's/^ *//')" == "$key_bar" ] || fail "key bar: '$(row 23)'"
wait_for 'version 1\.00'
expect_text_from 1

tm send-keys -t short NPage
expect_text_from 22
[ "$(row 23 | sed 's/^ *//')" == "$key_bar" ] || fail "key bar gone after paging: '$(row 23)'"
[ "$(row 0 | sed 's/^ *//')" == "Numora" ] || fail "title bar gone after paging"

tm send-keys -t short Escape
wait_for 'rc=0'
echo "PASS"
