#!/usr/bin/env bash
# numhelp under tmux: the title, the text and the key bar show in their
# colours, Shift+Tab recolours the text; Down and PgDn
# scroll; Escape returns to the shell with exit code 0, the main screen back,
# the cursor shown and the terminal modes as they were.
#
#   help_pager.sh NUMHELP MANUAL_TXT
set -uo pipefail
# NUMORA_EMULATOR, when set, is the command that runs a cross build's programs.
numhelp="${NUMORA_EMULATOR:+$NUMORA_EMULATOR }$1"
manual=$2
tmux_session=help
work=$(mktemp -d)
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/../tmux_helpers.sh"

# Row $1 with its colours as SGR sequences.
colour_row() { tm capture-pane -e -p -t help | sed -n "$(($1 + 1))p"; }

# Waits until rows 1..23 show the manual from line $1 on (rows 1, 2, 12, 23
# are compared).
expect_text_from() { expect_manual "$1" 1 2 12 23; }

tmux_start 80 25 "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     NUMORA_DRIVE_C=$work PS1='ready\$ ' bash --norc --noprofile"
wait_for 'ready\$'
tm send-keys -t help "stty -g > $work/before; clear" Enter
wait_for 'ready\$'
tm send-keys -t help "$numhelp; echo \"rc=\$?\"" Enter

wait_for 'escape to exit'
[ "$(tm display -p -t help '#{alternate_on}')" == 1 ] || fail "not on the alternate screen"
[ "$(row 0 | sed 's/^ *//')" == "Numora" ] || fail "title bar: '$(row 0)'"
[ "$(row 24 | sed 's/^ *//')" == "↑  ↓     pgup  pgdn     home  end     escape to exit" ] ||
    fail "key bar: '$(row 24)'"
wait_for 'version 1\.00'
expect_text_from 1

tm send-keys -t help Down
expect_text_from 2

tm send-keys -t help NPage
expect_text_from 24

# Bars red on light grey (74h), text yellow on blue (1Eh); Shift+Tab makes
# the text bright white on black (0Fh).
colour_row 0 | grep -q '47m' || fail "title bar not on light grey"
colour_row 1 | grep -q '44m' || fail "text not on blue"
tm send-keys -t help BTab
for _ in $(seq 1 50); do colour_row 1 | grep -q '40m' && break; sleep 0.1; done
colour_row 1 | grep -q '40m' || fail "Shift+Tab: text not on black"
colour_row 24 | grep -q '47m' || fail "key bar not on light grey after Shift+Tab"

tm send-keys -t help Escape
wait_for 'rc=0'
[ "$(tm display -p -t help '#{alternate_on}')" == 0 ] || fail "still on the alternate screen"
[ "$(tm display -p -t help '#{cursor_flag}')" == 1 ] || fail "cursor left hidden"
tm send-keys -t help "stty -g > $work/after; cmp -s $work/before $work/after && echo modes-same" Enter
wait_for 'modes-same'
echo "PASS"
