#!/usr/bin/env bash
# The dosio probe in a real terminal (tmux): its output starts at the
# terminal's cursor, arrows and Escape arrive as BIOS key codes, Ctrl-C is a
# break and not an exit, rows scroll into the terminal's lines, writing video
# memory goes full screen and leaves its picture behind, and the terminal's
# modes are the same after the probe ends, whether by its own exit key, by
# SIGTERM (then through its exit procedure, also while it computes) or by a
# fatal signal; a resize reaches the screen model.
#
#   dosio_tmux.sh DOSIO_PROBE
set -uo pipefail
# NUMORA_EMULATOR, when set, is the command that runs a cross build's programs.
probe="${NUMORA_EMULATOR:+$NUMORA_EMULATOR }$1"
tmux_session=dosio
work=$(mktemp -d)
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"

tmux_start 80 24 "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 bash --norc --noprofile"
wait_for '[$#] ?$'

run_probe() {
    rm -f "$work/after"
    tm send-keys -t dosio "clear; stty -a > $work/before; printf 'one\ntwo\n'; $probe; \
echo \"rc=\$?\"; stty -a > $work/after.tmp; mv $work/after.tmp $work/after" Enter
    wait_for '^dosio probe$'
}

probe_pid() {
    local pid
    pid=$(pgrep -P "$(tm display -p -t dosio '#{pane_pid}')" -f dosio_probe)
    [ -n "$pid" ] || fail "probe process not found"
    echo "$pid"
}

# After the probe ended with exit code $1: the stty settings are as before.
expect_exit() {
    wait_for "^rc=$1\$"
    for _ in $(seq 1 50); do
        [ -f "$work/after" ] && break
        sleep 0.1
    done
    diff "$work/before" "$work/after" >/dev/null || fail "terminal modes changed ($2)"
}

# Output at the terminal's cursor: below the lines the shell wrote.
run_probe
screen | grep -A1 '^two$' | grep -q '^dosio probe$' || fail "the probe did not start at the cursor"

tm send-keys -t dosio 'ab' Up Left Escape
wait_for '^ab\[4800\]\[4B00\]\[001B\]$'

tm send-keys -t dosio C-c
wait_for '<break>$'
tm send-keys -t dosio -l 'z'
wait_for '<break>z$'

# 30 Returns: the first rows scroll into the terminal's scrollback.
for _ in $(seq 1 30); do tm send-keys -t dosio Enter; done
tm send-keys -t dosio -l 'end'
wait_for '^end$'
tm capture-pane -p -S -60 -t dosio | grep -q '^ab\[4800\]' || fail "scrolled rows are lost"

# The screen model has the terminal's size, also after a resize.
tm send-keys -t dosio F9
wait_for '^end<80x24>$'
tm resize-window -t dosio -x 60 -y 20
sleep 0.3
tm send-keys -t dosio F9
wait_for '^end<80x24><60x20>$'
tm resize-window -t dosio -x 80 -y 24
sleep 0.3

tm send-keys -t dosio F10
wait_for '^end<80x24><60x20>bye$'
expect_exit 0 "exit key"

# Video memory written: full screen on the alternate screen; what is left
# visible stays in the terminal's lines after the exit.
run_probe
tm send-keys -t dosio -l 'inline'
wait_for '^inline$'
tm send-keys -t dosio F8
wait_for '^FULL'
screen | grep -q '^two$' && fail "full screen is not on the alternate screen"
tm send-keys -t dosio F10
expect_exit 0 "full screen"
screen | grep -A1 '^two$' | grep -q '^dosio probe$' || fail "the main screen did not come back"
screen | grep -q '^FULL' || fail "the full screen's last picture is gone"

# SIGTERM while the probe waits for a key: the exit procedure runs, the
# terminal is restored.
run_probe
kill -TERM "$(probe_pid)"
expect_exit 143 "SIGTERM"
screen | grep -q '^bye$' || fail "the exit procedure did not run on SIGTERM"

# A fatal signal: the terminal is restored before the process dies.
run_probe
kill -ABRT "$(probe_pid)"
expect_exit 134 "SIGABRT"

# Ctrl-C, as a signal or as a kitty key, breaks a computation; SIGTERM
# while the probe computes ends it through the exit procedure.
run_probe
tm send-keys -t dosio F7
sleep 0.5
tm send-keys -t dosio C-c
wait_for '<break>$'
tm send-keys -t dosio F7
sleep 0.5
tm send-keys -t dosio -l $'\e[99;5u' # Ctrl-C as the kitty protocol sends it
wait_for '^ +<break>$'
tm send-keys -t dosio F7
sleep 0.5
kill -TERM "$(probe_pid)"
expect_exit 143 "SIGTERM while computing"
screen | grep -q 'bye$' || fail "the exit procedure did not run on SIGTERM while computing"
echo "ok"
