#!/usr/bin/env bash
# numora.exe in Wine's console inside a real terminal (tmux): the banner, a
# typed line evaluated, a failed line handed back with the cursor on the
# fault, Ctrl-C stopping a long gcd with "** break **", and EXIT saving the
# state in the drive folder; then `numshell numora`, which runs the
# calculator through cmd.exe as its own process, in the window, with Ctrl-C
# passed on to it. Wine draws
# its console on the terminal itself, so only the text is checked, never the
# exact layout.
#
#   console_tmux.sh BIN_DIR WINE_RUN
set -u
bin=${1:?bin folder}
run=${2:?wine wrapper}
command -v tmux >/dev/null || { echo "tmux missing"; exit 77; }
[ -f "$bin/numora.exe" ] || { echo "numora.exe not built"; exit 77; }

export LC_ALL=C.UTF-8
drive=$(mktemp -d)
work=$drive
tmux_session=t
wait_tenths=200 # Wine's first start is slow
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/../tmux_helpers.sh"
keys() { tm send-keys -t t "$@"; }

tmux_start 80 25 "NUMORA_DRIVE_C=$drive $run $bin/numora.exe; echo \"exit code \$?\"; sleep 60"
tm set -g status off

wait_text "version 1.00 EMU87" || fail "no banner"
sleep 1 # the prompt: Wine may leave its row undrawn until the next change

keys "2+3*4" Enter
wait_text "R0 =  14.0000" || fail "typed line not evaluated"

# A failed line: the message waits for a key, then the line comes back with
# the cursor under the unmatched bracket (column 2).
keys "1+(2*" Enter
wait_text "matched closing bracket not found" || fail "no message for the failed line"
keys x # ends the message's wait
for _ in $(seq 50); do
    [ "$(tm display -p -t t '#{cursor_x}')" = 2 ] && break
    sleep 0.1
done
[ "$(tm display -p -t t '#{cursor_x}')" = 2 ] || fail "cursor not on the fault"
keys Escape

# gcd(1,2147483647) runs for about a second: the break lands while it runs.
keys "gcd(1,2147483647)" Enter
sleep 0.3
keys C-c
wait_text "** break **" || fail "Ctrl-C did not stop gcd"
# Any key ends the message's wait; Escape empties the offered line.
keys x
sleep 0.3
keys Escape

keys "R1=7" Enter
wait_text "R1 =  7.0000" || fail "no R1"
keys "EXIT" Enter
wait_text "exit code 0" || fail "EXIT did not end the program with code 0"
size=$(stat -c %s "$drive/NUMORA.DAT" 2>/dev/null || echo 0)
[ "$size" = 113 ] || fail "NUMORA.DAT is $size bytes, not 113"

# cmd.exe finds numora.exe in the current folder.
rm -f "$drive/NUMORA.DAT"
tm kill-server 2>/dev/null
tmux_socket=$tmux_socket-shell # a server of its own: the first one may still be going
tm -f /dev/null new-session -d -s t -x 80 -y 25 \
    "cd $bin && NUMORA_DRIVE_C=$drive $run numshell.exe numora; echo \"exit code \$?\"; sleep 60" ||
    fail "tmux did not start"
tm set -g status off
wait_text "version 1.00 EMU87" || fail "no banner in the window"
sleep 1
# Ctrl-C reaches the calculator in the window (numshell passes it on): R1
# keeps its 0, which the saved state shows below.
keys "R1=gcd(1,2147483647)" Enter
sleep 0.3
keys C-c
sleep 2
keys x
sleep 0.3
keys Escape
keys "6*7" Enter
wait_text "R0 =" || fail "no result in the window"
keys "EXIT" Enter
wait_text "exit code 0" || fail "numshell did not end with code 0"
# The state is the one the same keys leave through the stream back end.
expected=$(mktemp -d)
printf '6*7\rEXIT\r' | NUMORA_DRIVE_C=$expected $run "$bin/numora.exe" >/dev/null
cmp -s "$drive/NUMORA.DAT" "$expected/NUMORA.DAT" ||
    { rm -rf "$expected"; fail "the calculator in the window did not save R0 = 42 and R1 = 0"; }
rm -rf "$expected"
echo PASS
