# Sourced by the tests that run a program in a real terminal under tmux.
# Before sourcing, set tmux_session (the session the helpers look at); the
# tmux server is this script's own (its socket carries the process id) and is
# killed on exit, and the folder in $work, when set, is removed then.
#
#   tm ARGS...          tmux on this test's server
#   screen [ARGS...]    the pane's text (extra capture-pane options, e.g. -e)
#   row N               row N (0-based) of the pane, trailing blanks removed
#   fail MESSAGE        says FAIL with the screen and ends the test with 1
#   wait_for REGEX      waits up to ${wait_tenths:-100} tenths of a second for
#                       the pane to match the extended regular expression;
#                       fails otherwise
#   wait_match OPTION PATTERN
#                       the same for `grep OPTION PATTERN` (-F: containing
#                       the text, -xF: a line that is it); returns 1 instead
#                       of failing
#   wait_text TEXT      wait_match -F TEXT
#   manual_line N       line N of $manual as the pager shows it (margin 4)
#   expect_manual TOP ROW...
#                       waits up to 5 s for each ROW to show manual line
#                       TOP + ROW - 1 (the pager's text from line TOP on)
#   tmux_start COLUMNS ROWS COMMAND
#                       starts the session COLUMNS x ROWS running COMMAND
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }
: "${tmux_session:?set tmux_session before sourcing tmux_helpers.sh}"
tmux_socket="numora-$tmux_session-$$"

tm() { tmux -L "$tmux_socket" "$@"; }
tmux_cleanup() {
    tm kill-server 2>/dev/null
    sleep 0.2
    if [ -n "${work:-}" ]; then rm -rf "$work" 2>/dev/null; fi
}
trap tmux_cleanup EXIT

screen() { tm capture-pane -p -t "$tmux_session" "$@"; }
row() { screen | sed -n "$(($1 + 1))p" | sed 's/ *$//'; }
fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    screen 2>/dev/null
    exit 1
}
wait_for() {
    for _ in $(seq 1 "${wait_tenths:-100}"); do
        screen | grep -Eq -- "$1" && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $1"
}
wait_match() {
    for _ in $(seq 1 "${wait_tenths:-100}"); do
        screen | grep -q "$1" -- "$2" && return 0
        sleep 0.1
    done
    return 1
}
wait_text() { wait_match -F "$1"; }
manual_line() {
    local text
    text=$(sed -n "${1}p" "$manual" | sed 's/ *$//')
    if [ -n "$text" ]; then printf '    %s' "$text"; fi
}
expect_manual() {
    local top=$1 r ok
    shift
    for _ in $(seq 1 50); do
        ok=1
        for r in "$@"; do
            [ "$(row "$r")" == "$(manual_line $((top + r - 1)))" ] || ok=0
        done
        [ $ok == 1 ] && return 0
        sleep 0.1
    done
    fail "rows $* should hold the manual from line $top: '$(manual_line "$top")'"
}
tmux_start() {
    tm -f /dev/null new-session -d -s "$tmux_session" -x "$1" -y "$2" "$3" || fail "tmux did not start"
}
