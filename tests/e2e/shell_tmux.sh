#!/usr/bin/env bash
# numshell in a real 80 x 25 terminal under tmux: the framed window with the
# calculator inside, typing, Ctrl-C during a long gcd, EXIT back to the shell
# with the picture kept and the terminal's modes restored.
set -u
bin=${1:?bin folder}
[ -x "$bin/numshell" ] && [ -x "$bin/numora" ] || { echo "numshell or numora not built"; exit 77; }
# Under a cross build's emulator (NUMORA_EMULATOR) the shell's child would be
# started by the host directly.
[ -z "${NUMORA_EMULATOR:-}" ] || { echo "numshell's child cannot run through the emulator"; exit 77; }

export LC_ALL=C.UTF-8 # capture-pane gives the box characters as UTF-8
drive=$(mktemp -d)
work=$drive
tmux_session=t
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"
wait_line() { wait_match -xF "$1"; } # a line that is $1

tmux_start 80 25 "env -u COMSPEC NUMORA_DRIVE_C=$drive sh"
tm set -g status off
tm send-keys -t t "stty -a > $drive/before; $bin/numshell numora; stty -a > $drive/after; echo DONE" Enter

wait_text "$(printf '%.0s▀' $(seq 42))" || fail "no top band"
sleep 0.5
top=$(screen | sed -n 6p)
[ "$top" = "                   $(printf '%.0s▀' $(seq 42))" ] || fail "top band not on row 6"
bottom=$(screen | sed -n 15p)
[ "$bottom" = "                   $(printf '%.0s▄' $(seq 42))" ] || fail "bottom band not on row 15"

tm send-keys -t t "2+2" Enter
wait_text "R0 =  4.0000" || fail "no result"
row=$(screen | grep -n "R0 =  4.0000" | head -1 | cut -d: -f1)
[ "$row" -ge 7 ] && [ "$row" -le 14 ] || fail "result outside the window (row $row)"
col=$(screen | sed -n "${row}p" | awk '{ print index($0, "R0") }')
[ "$col" -eq 21 ] || fail "result not at column 21 (column $col)"

# gcd(1,2147483647) takes over a second even in a release build: the break
# lands while it runs.
tm send-keys -t t "gcd(1,2147483647)" Enter
sleep 0.4
tm send-keys -t t C-c
wait_text "** break **" || fail "no break message"
row=$(screen | grep -n "\*\* break \*\*" | head -1 | cut -d: -f1)
[ "$row" -ge 7 ] && [ "$row" -le 14 ] || fail "break message outside the window"

# Any key ends the message's wait; Escape empties the offered line.
tm send-keys -t t Enter
sleep 0.3
tm send-keys -t t Escape
sleep 0.3
tm send-keys -t t "EXIT" Enter
wait_line "DONE" || fail "numshell did not end"
screen | grep -qF "R0 =  4.0000" || fail "the final picture is gone"
# The picture is printed back into the terminal's lines where the command
# was typed: the cursor is 15 rows below the top band (rows 6 and 21).
band_row() { screen | grep -n "▀▀▀▀" | head -1 | cut -d: -f1; }
line_row() { screen | grep -n "^$1\$" | head -1 | cut -d: -f1; }
[ "$(line_row DONE)" -eq $(( $(band_row) + 15 )) ] || fail "the cursor was not left on row 21"
cmp -s "$drive/before" "$drive/after" || fail "terminal modes not restored"

# Without a word: an interactive shell in the window, which can start the
# calculator on the same machine; "exit" leaves it with the cursor on row 21.
tm send-keys -t t "clear; PS1='$ ' PATH=$bin:\$PATH $bin/numshell; echo AFTER" Enter
wait_text "$(printf '%.0s▄' $(seq 42))" || fail "no frame for the interactive shell"
sleep 0.5
tm send-keys -t t "echo hi there" Enter
wait_text "hi there" || fail "the interactive shell does not answer"
tm send-keys -t t "numora" Enter
sleep 1
tm send-keys -t t "2*3" Enter
wait_text "R0 =  6.0000" || fail "no result from the calculator started in the window"
tm send-keys -t t "EXIT" Enter
sleep 0.5
tm send-keys -t t "exit" Enter
wait_line "AFTER" || fail "the interactive shell did not end"
[ "$(line_row AFTER)" -eq $(( $(band_row) + 15 )) ] || fail "interactive shell: cursor not on row 21"
row=$(screen | grep -n "R0 =  6.0000" | head -1 | cut -d: -f1)
top=$(band_row)
[ "$row" -gt "$top" ] && [ "$row" -le $((top + 8)) ] || fail "result outside the window (row $row)"
echo "PASS"
