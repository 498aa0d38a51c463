#!/usr/bin/env bash
# num40 in a real terminal under tmux: the 40 x 25 page is yellow on blue, and
# the colours it set through DOS handle 1 stay in force for what the shell
# prints afterwards. The program ends at once, so the picture it leaves on the
# main screen is what is checked.
set -u
bin=${1:?bin folder}
[ -x "$bin/num40" ] || { echo "num40 not built"; exit 77; }
# NUMORA_EMULATOR, when set, is the command that runs a cross build's programs.
num40="${NUMORA_EMULATOR:+$NUMORA_EMULATOR }$bin/num40"

export LC_ALL=C.UTF-8
tmux_session=t
# shellcheck source=tests/e2e/tmux_helpers.sh
. "$(dirname "$0")/tmux_helpers.sh"
# The pane with its colours as SGR sequences, trailing blanks kept.
screen() { tm capture-pane -N -e -p -t t; }

# The colours in force where the first line containing $1 starts (SGR codes
# of capture-pane -e are cumulative): "fg bg", empty for the defaults.
colours_at() {
    awk -v word="$1" '
        function apply(seq,    n, p, i, v) {
            n = split(seq, p, ";")
            for (i = 1; i <= n; i++) {
                v = p[i] + 0
                if (p[i] == "" || v == 0) { fg = ""; bg = "" }
                else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = v
                else if (v == 39) fg = ""
                else if (v >= 40 && v <= 47) bg = v
                else if (v == 49) bg = ""
            }
        }
        {
            line = $0
            while (match(line, /\033\[[0-9;]*m/)) {
                if (index(substr(line, 1, RSTART - 1), word)) break
                apply(substr(line, RSTART + 2, RLENGTH - 3))
                line = substr(line, RSTART + RLENGTH)
            }
            if (index(line, word)) { print fg " " bg; exit }
        }'
}

# 30 rows: the 25 rows of the page are printed back without scrolling.
tmux_start 80 30 "env PS1='$ ' sh"
tm set -g status off
tm send-keys -t t "clear; $num40; echo AFTER" Enter
for _ in $(seq 100); do
    screen | grep -q "AFTER" && break
    sleep 0.1
done
sleep 0.3

# The page: 25 rows of exactly 40 cells, the first one bright yellow on blue.
blank40=$(printf '%40s' '')
rows=$(screen | sed 's/\x1b\[[0-9;]*m//g' | grep -cxF "$blank40")
[ "$rows" -eq 25 ] || fail "page has $rows rows of 40 cells, not 25"
first=$(screen | grep -n "$blank40" | head -1 | cut -d: -f1)
[ "$(screen | sed -n "${first},\$p" | colours_at ' ')" = "93 44" ] ||
    fail "the page is not bright yellow on blue"

# The shell's text after the program: the program's colours (1;33;44).
[ "$(screen | colours_at AFTER)" = "33 44" ] ||
    fail "text after num40 is not yellow on blue ($(screen | colours_at AFTER))"
exit 0
