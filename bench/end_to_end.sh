#!/usr/bin/env bash
# End-to-end throughput of the calculator program: 20,000 mixed lines through
# `numora` on standard input, as keys (the stream mode) and as a batch
# (`numora -b -n`), with start-up and exit times and peak resident memory, as
# medians of several runs; `bc -l` and `calc -p` run the same lines in their
# own syntax when installed, and the ratios are printed, also as the median
# of rounds that run the three back to back.
#
#   bench/end_to_end.sh [build-dir] [runs]
#
# The inputs are mixed20000.{num,bc,calc}, taken from $NUMORA_BENCH_DATA,
# else bench/data/, else ../shared/bench next to the project.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
runs="${2:-7}"
numora="$build/bin/numora"

# shellcheck source=bench/bench_data.sh
. "$root/bench/bench_data.sh"
bench_inputs end_to_end

drive="$(mktemp -d)"
trap 'rm -rf "$drive"' EXIT
export NUMORA_DRIVE_C="$drive"

# Median wall time (s) and median peak RSS (KiB) of `runs` runs of
# "$@" < input > /dev/null, printed as "seconds kib". The peak comes from GNU
# time: a forked child inherits its parent's high-water mark, so the spawner
# must be small; its own few hundred KiB are the floor of what it reports.
# Without GNU time the peak is reported as 0.
measure() {
    local input="$1"
    shift
    local seconds kib=0
    seconds=$(python3 -c '
import statistics, subprocess, sys, time
inp, runs, cmd = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
times = []
for _ in range(runs):
    with open(inp, "rb") as src:
        start = time.perf_counter()
        subprocess.run(cmd, stdin=src, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
print(f"{statistics.median(times):.6f}")
' "$input" "$runs" "$@")
    if [ -x /usr/bin/time ]; then
        local peaks=() i
        for ((i = 0; i < runs; i++)); do
            peaks+=("$(/usr/bin/time -f '%M' "$@" <"$input" 2>&1 >/dev/null | tail -1)")
        done
        kib=$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    fi
    echo "$seconds $kib"
}

# Median time from exec to the program's first wait for input (seen in
# /proc/PID/syscall as a read of fd 0 or a poll), and median time from then,
# when the quit line is sent, to the end of the process: "first_ms exit_ms".
startup() {
    local quit="$1"
    shift
    python3 -c '
import statistics, subprocess, sys, time
quit, runs, cmd = sys.argv[1].encode().decode("unicode_escape").encode(), int(sys.argv[2]), sys.argv[3:]
WAITS = {"7", "271", "23", "270"}  # poll, ppoll, select, pselect6
first, leave = [], []
for _ in range(runs):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    path = f"/proc/{proc.pid}/syscall"
    while True:
        try:
            with open(path) as f:
                fields = f.read().split()
        except OSError:
            fields = []
        if not fields or fields[0] in WAITS or (fields[0] == "0" and fields[1] == "0x0"):
            break
    waiting = time.perf_counter()
    proc.stdin.write(quit)
    proc.stdin.close()
    proc.wait()
    first.append(waiting - start)
    leave.append(time.perf_counter() - waiting)
print(f"{statistics.median(first) * 1000:.3f} {statistics.median(leave) * 1000:.3f}")
' "$quit" "$runs" "$@"
}

# Arithmetic on the measured figures (awk: bc may be missing).
num() { awk "BEGIN { print $1 }"; }

lines=$(grep -c '' "$data/mixed20000.num")

read -r t_num rss_num < <(measure "$data/mixed20000.num" "$numora")
read -r t_start t_exit < <(startup 'EXIT\r' "$numora")

printf 'numora: %d lines in %.4f s = %.0f lines/s, peak RSS %.1f MiB (median of %d)\n' \
    "$lines" "$t_num" "$(num "$lines / $t_num")" "$(num "$rss_num / 1024")" "$runs"
printf 'numora: exec to the first prompt (waiting for a key) %.2f ms, EXIT to the end %.2f ms\n' \
    "$t_start" "$t_exit"

read -r t_batch rss_batch < <(measure "$data/mixed20000.num" "$numora" -b -n)
printf 'numora -b -n: %d lines in %.4f s = %.0f lines/s, peak RSS %.1f MiB; batch time as a fraction of the stream mode %.2f\n' \
    "$lines" "$t_batch" "$(num "$lines / $t_batch")" "$(num "$rss_batch / 1024")" "$(num "$t_batch / $t_num")"

compare() {
    local name="$1" input="$2"
    shift 2
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "$name: not installed, skipped"
        return
    fi
    local t rss t0 t1
    read -r t rss < <(measure "$input" "$@")
    read -r t0 t1 < <(startup 'quit\n' "$@")
    printf '%s: %.4f s = %.0f lines/s, first wait for input %.2f ms, quit to the end %.2f ms, peak RSS %.1f MiB\n' \
        "$name" "$t" "$(num "$lines / $t")" "$t0" "$t1" "$(num "$rss / 1024")"
    printf '  numora against %s: throughput x%.1f; start-up, exit and peak RSS as fractions of its: %.2f, %.2f, %.2f\n' \
        "$name" "$(num "$t / $t_num")" "$(num "$t_start / $t0")" "$(num "$t_exit / $t1")" \
        "$(num "$rss_num / $rss")"
    printf '  time as a fraction of %s: stream mode %.2f, batch mode %.2f\n' \
        "$name" "$(num "$t_num / $t")" "$(num "$t_batch / $t")"
}
compare "bc -l" "$data/mixed20000.bc" bc -l
compare "calc -p" "$data/mixed20000.calc" calc -p

# The ratios above divide medians taken minutes apart; on a busy machine the
# load moves in between. Here each round runs numora (stream, batch) and the
# other calculator back to back, and the median of the rounds' own ratios is
# printed.
paired() {
    local name="$1" input="$2"
    shift 2
    command -v "$1" >/dev/null 2>&1 || return 0
    python3 -c '
import statistics, subprocess, sys, time
runs, numora, mine, theirs, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
def timed(args, inp):
    with open(inp, "rb") as src:
        start = time.perf_counter()
        subprocess.run(args, stdin=src, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start
stream, batch = [], []
for _ in range(runs):
    s = timed([numora], mine)
    b = timed([numora, "-b", "-n"], mine)
    t = timed(cmd, theirs)
    stream.append(s / t)
    batch.append(b / t)
print(f"{statistics.median(stream):.3f} {statistics.median(batch):.3f}")
' "$runs" "$numora" "$data/mixed20000.num" "$input" "$@" | {
        read -r s b
        printf '  paired rounds (%d, median of the ratios): stream mode %.3f, batch mode %.3f of %s\n' \
            "$runs" "$s" "$b" "$name"
    }
}
paired "bc -l" "$data/mixed20000.bc" bc -l
paired "calc -p" "$data/mixed20000.calc" calc -p
