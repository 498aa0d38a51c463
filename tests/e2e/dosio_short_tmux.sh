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
tmux_session=short
work=$(mktemp -d)
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"

# Rows 1 and 22, the first and last text rows the terminal has room for, hold
# the manual from line $1 on.
expect_text_from() { expect_manual "$1" 1 22; }
key_bar="↑  ↓     pgup  pgdn     home  end     escape to exit"

tmux_start 80 24 "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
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
