# Sourced by the benchmark scripts: bench_inputs NAME finds the folder of
# mixed20000.{num,bc,calc} ($NUMORA_BENCH_DATA, else bench/data/, else
# ../shared/bench next to the project) and sets `data` to it; NAME is the
# script's name in the messages. Needs `root` and `numora` set.
bench_inputs() {
    data=""
    for dir in "${NUMORA_BENCH_DATA:-}" "$root/bench/data" "$root/../shared/bench"; do
        if [ -n "$dir" ] && [ -f "$dir/mixed20000.num" ]; then
            data="$dir"
            break
        fi
    done
    if [ -z "$data" ]; then
        echo "$1: mixed20000.num not found (set NUMORA_BENCH_DATA)" >&2
        exit 1
    fi
    if [ ! -x "$numora" ]; then
        echo "$1: $numora is not built" >&2
        exit 1
    fi
}
