#!/usr/bin/env bash
# numhelp and numshell on terminals smaller than their 80 x 25 screen, under
# tmux. numhelp at 40 x 12: title and key bar kept, Space turns the rows it
# has less one, End reaches the manual's last line, a search hit at the end
# of the widest line is brought into view highlighted, Left moves back, q
# leaves; Ctrl-C leaves with status 0 and no pager screen in the scrollback.
# numshell at 42 x 10: the frame, the window, the result and the cursor in
# view.
#
#   small_terminal_tmux.sh BIN_FOLDER MANUAL_TXT
set -uo pipefail
bin=${1:?bin folder}
manual=${2:?manual}
command -v tmux >/dev/null || { echo "tmux not installed"; exit 77; }
[ -x "$bin/numhelp" ] && [ -x "$bin/numshell" ] && [ -x "$bin/numora" ] ||
    { echo "numhelp, numshell or numora not built"; exit 77; }
[ -z "${NUMORA_EMULATOR:-}" ] || { echo "numshell's child cannot run through the emulator"; exit 77; }

export LC_ALL=C.UTF-8 # capture-pane gives the box characters as UTF-8
work=$(mktemp -d)
tmux_session=small
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"
# Line $1 of the manual as the pager shows it from column $2 on, 40 columns.
shown_line() {
    local text
    text=$(sed -n "${1}p" "$manual")
    [ -n "$text" ] && text="    $text"
    text=${text:$2:40}
    printf '%s' "${text%"${text##*[! ]}"}"
}
# Waits until text rows 1..10 show the manual from line $1 on, from column $2.
expect_text_from() {
    local top=$1 left=${2:-0} r ok
    for _ in $(seq 1 50); do
        ok=1
        for r in 1 5 10; do
            [ "$(row $r)" == "$(shown_line $((top + r - 1)) "$left")" ] || ok=0
        done
        [ $ok == 1 ] && return 0
        sleep 0.1
    done
    fail "rows 1..10 should hold the manual from line $top, column $left"
}
expect_bars() {
    [ "$(row 0)" == "                 Numora" ] || fail "title bar: '$(row 0)'"
    [ "$(row 11)" == "      ↑↓ pgup pgdn ←→ /find q=quit" ] || fail "key bar: '$(row 11)'"
}
lines=$(wc -l < "$manual")

tm -f /dev/null new-session -d -s small -x 40 -y 12 \
    "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 \
     NUMORA_DRIVE_C=$work PS1='ready\$ ' bash --norc --noprofile"
tm set -g status off
wait_for 'ready\$'
tm send-keys -t small "clear; $bin/numhelp; echo \"rc=\$?\"" Enter
wait_for 'pgup pgdn'
expect_text_from 1
expect_bars

tm send-keys -t small Space
expect_text_from 10
tm send-keys -t small End
expect_text_from $((lines - 9))
[ "$(row 10)" == "$(shown_line "$lines" 0)" ] || fail "the last line is not on the last text row"
expect_bars

# The widest line, its last 12 characters searched for: the first line that
# holds them comes to the top, their end on the last column, highlighted.
widest=$(LC_ALL=C awk '/^[ -~]*$/ { if (length($0) > max) { max = length($0); n = NR } } END { print n }' "$manual")
target=$(sed -n "${widest}p" "$manual" | sed 's/ *$//')
target=${target: -12}
hit=$(grep -n -i -F -- "$target" "$manual" | head -1 | cut -d: -f1)
width=$(( $(sed -n "${hit}p" "$manual" | sed 's/ *$//' | wc -m) - 1 + 4 ))
tm send-keys -t small Home
expect_text_from 1
tm send-keys -t small "/$target" Enter
left=$(( width > 40 ? width - 40 : 0 ))
top=$(( hit < lines - 9 ? hit : lines - 9 ))
expect_text_from "$top" "$left"
hit_row=$((hit - top + 1))
tm capture-pane -e -p -t small | sed -n "$((hit_row + 1))p" | grep -qF -- "47m$target" ||
    fail "the hit is not highlighted on row $hit_row"
expect_bars
tm send-keys -t small Left
expect_text_from "$top" $(( left > 20 ? left - 20 : 0 ))

tm send-keys -t small q
wait_for 'rc=0'
[ "$(tm display -p -t small '#{alternate_on}')" == 0 ] || fail "q: still on the alternate screen"

# Ctrl-C leaves as Escape does: status 0, nothing of the pager kept.
tm send-keys -t small "clear; $bin/numhelp; echo \"rc=\$?\"" Enter
wait_for 'pgup pgdn'
tm send-keys -t small PgDn
sleep 0.3
tm send-keys -t small C-c
wait_for 'rc=0'
[ "$(tm display -p -t small '#{alternate_on}')" == 0 ] || fail "Ctrl-C: still on the alternate screen"
tm capture-pane -p -S -200 -t small | grep -qE 'pgup|version 1\.00' &&
    fail "Ctrl-C left the pager's screen in the scrollback"

# numshell at 42 x 10: exactly the frame, the window inside it.
tm kill-server
tmux_socket="numora-small-shell-$$" # a server of its own: the old one may still be ending
tm -f /dev/null new-session -d -s small -x 42 -y 10 \
    "env -u COMSPEC NUMORA_DRIVE_C=$work HOME=$work PS1='ready\$ ' sh"
tm set -g status off
wait_for 'ready\$'
tm send-keys -t small "$bin/numshell numora; echo DONE" Enter
wait_for "^$(printf '%.0s▀' $(seq 42))\$"
[ "$(row 9)" == "$(printf '%.0s▄' $(seq 42))" ] || fail "bottom band not on the last line"
tm send-keys -t small "2+2" Enter
wait_for "R0 =  4.0000"
result=$(screen | grep -n "R0 =  4.0000" | head -1 | cut -d: -f1)
[ "$result" -ge 2 ] && [ "$result" -le 9 ] || fail "result outside the window (line $result)"
col=$(screen | sed -n "${result}p" | awk '{ print index($0, "R0") }')
[ "$col" -eq 2 ] || fail "result not at the window's first column (column $col)"
x=$(tm display -p -t small '#{cursor_x}')
y=$(tm display -p -t small '#{cursor_y}')
[ "$x" -ge 1 ] && [ "$x" -le 40 ] && [ "$y" -ge 1 ] && [ "$y" -le 8 ] ||
    fail "cursor at $x,$y, outside the window"
tm send-keys -t small "EXIT" Enter
wait_for '^DONE$'
echo "PASS"
