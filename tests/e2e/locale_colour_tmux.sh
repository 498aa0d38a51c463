#!/usr/bin/env bash
# What numhelp and numshell write to the terminal, byte for byte (tmux
# pipe-pane): under LC_ALL=C no byte above 7Fh, the boxes in the terminal's
# line drawing and the statistics prompt as S+; under NO_COLOR no colour in
# any SGR sequence, the bars in reverse, while num40's own colour sequence
# still passes.
#
#   locale_colour_tmux.sh BIN_FOLDER
set -uo pipefail
bin=${1:?bin folder}
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }
[ -x "$bin/numhelp" ] && [ -x "$bin/numshell" ] && [ -x "$bin/numora" ] && [ -x "$bin/num40" ] ||
    { echo "numhelp, numshell, num40 or numora not built"; exit 77; }
[ -z "${NUMORA_EMULATOR:-}" ] || { echo "numshell's child cannot run through the emulator"; exit 77; }

export LC_ALL=C.UTF-8 # the tmux server's own locale: capture-pane in UTF-8
work=$(mktemp -d)
tmux_session=loc
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"
# Starts a shell in a new 80 x 25 session whose output goes to file $1, with
# the environment entries $2...
session() {
    local raw=$1
    shift
    tm kill-server 2>/dev/null
    tmux_socket="numora-locale-$$-$(basename "$raw" .raw)" # a server of its own each time
    mkdir -p "$raw.drive" # fresh statistics registers each time
    tm -f /dev/null new-session -d -s loc -x 80 -y 25 \
        "env -i PATH=/usr/bin:/bin HOME=$work NUMORA_DRIVE_C=$raw.drive TERM=xterm-256color $* \
         PS1='ready\$ ' sh"
    tm set -g status off
    wait_for 'ready\$'
    tm pipe-pane -t loc -O "cat > $raw"
}
# The first byte above 7Fh in file $1, empty when there is none.
high_byte() { od -An -tu1 -v "$1" | tr -s ' ' '\n' | awk '$1 > 127 { print; exit }'; }
# True when an SGR sequence in file $1 sets a colour (30..49, 90..107).
sets_colour() {
    grep -aoE $'\e\\[[0-9;]*m' "$1" |
        awk -F'[[;m]' '{ for (i = 2; i <= NF; i++) if ($i ~ /^([34][0-9]|9[0-7]|10[0-7])$/) found = 1 }
                       END { exit !found }'
}
run_programs() {
    tm send-keys -t loc "$bin/numhelp; echo HELP-DONE" Enter
    wait_for 'escape to exit'
    tm send-keys -t loc End
    sleep 0.3
    tm send-keys -t loc q
    wait_for '^HELP-DONE$'
    tm send-keys -t loc "clear; $bin/numshell numora; echo SHELL-DONE" Enter
    wait_for 'version 1\.00'
    sleep 0.5
    tm send-keys -t loc "STAT" Enter
    sleep 0.3
    tm send-keys -t loc "5" Enter
    wait_for '=  1\.0000'
    tm send-keys -t loc "EXIT" Enter
    wait_for '^SHELL-DONE$'
    tm pipe-pane -t loc
}

session "$work/c.raw" LC_ALL=C
run_programs
tm capture-pane -p -t loc | grep -qF 'S+ =  1.0000' || fail "the statistics prompt is not S+"
[ -z "$(high_byte "$work/c.raw")" ] || fail "LC_ALL=C: byte $(high_byte "$work/c.raw") written"
grep -qaF $'\e(0lq' "$work/c.raw" || fail "LC_ALL=C: the banner is not in line drawing"
tm capture-pane -e -p -S -40 -t loc | grep -qaE $'\x0e[jklmnqtuvwx]' || fail "tmux did not draw the lines"

session "$work/nocolour.raw" LANG=C.UTF-8 NO_COLOR=1
run_programs
sets_colour "$work/nocolour.raw" && fail "NO_COLOR: a colour was sent"
grep -qaF $'\e[0;7m' "$work/nocolour.raw" || fail "NO_COLOR: no bar in reverse"
grep -qaF '═' "$work/nocolour.raw" || fail "UTF-8: the banner's double lines are not UTF-8"

# num40's colour sequence is its output, NO_COLOR or not.
session "$work/num40.raw" LANG=C.UTF-8 NO_COLOR=1
tm send-keys -t loc "$bin/num40; echo N40-DONE" Enter
wait_for 'N40-DONE'
tm pipe-pane -t loc
grep -qaF $'\e[1;33;44m' "$work/num40.raw" || fail "NO_COLOR took num40's colour sequence away"

# Without NO_COLOR the same programs do send colours (the check can fail).
session "$work/colour.raw" LANG=C.UTF-8
run_programs
sets_colour "$work/colour.raw" || fail "no colour found without NO_COLOR"
echo "PASS"
