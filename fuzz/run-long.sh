#!/usr/bin/env bash
# Long fuzz runs: each target until 10 million executions or one hour,
# niced, a few at once (FUZZ_JOBS, default 1), keeping the work corpus in
# BUILD/fuzz/work/<name>. Prints one summary line per target and keeps each
# log in BUILD/fuzz/long-<name>.log.
#   fuzz/run-long.sh [-b BUILD_DIR] [NAME...]      (default: build/fuzz, every target)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/fuzz
if [ "${1:-}" = "-b" ]; then build=$2; shift 2; fi
list="$build/fuzz/fuzzers.txt"
[ -f "$list" ] || { echo "run-long: no $list; configure the fuzz preset first" >&2; exit 2; }
runs=${FUZZ_RUNS:-10000000}
seconds=${FUZZ_SECONDS:-3600}
jobs=${FUZZ_JOBS:-1}

run_one() {
    local exe=$1; shift
    local name=${exe#fuzz_}
    local log="$build/fuzz/long-$name.log"
    local rc=0
    nice -n 19 "$build/bin/$exe" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 "$@" >"$log" 2>&1 || rc=$?
    local execs time found slow
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "?")
    # Inputs that crashed, leaked, ran out of time or memory; slow units are only
    # inputs that took over 10 s, which a busy machine makes of any input.
    found=$(find "$build/fuzz" -maxdepth 1 -name "crash-$name-*" ! -name "crash-$name-slow-unit-*" | wc -l)
    slow=$(find "$build/fuzz" -maxdepth 1 -name "crash-$name-slow-unit-*" | wc -l)
    echo "$name: exit=$rc executions=$execs seconds=$time findings=$found slow_units=$slow"
}

while read -r exe args; do
    name=${exe#fuzz_}
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
        continue
    fi
    # shellcheck disable=SC2086
    run_one "$exe" $args &
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
done <"$list"
wait
