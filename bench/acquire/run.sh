#!/usr/bin/env bash
# Whole-process acquisition benchmark: delva acquire against kaldor-sim over a
# veth pair, one row per trace rate, with a bare pcap loop counting the same
# frames in the same run. Needs root (network namespace, veth, capture).
#
#   bench/acquire/run.sh [--bin DIR] [--rates "300 600 ..."] [--seconds S]
#                        [--channels N] [--logs DIR]
#   bench/acquire/run.sh --soak MINUTES [--rate R] ...
set -u -o pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/bench/lib/unit-bench.sh"
bin="$repo/build/hbench/bin"
rates="300 600 900 1200 1500"
seconds=10
channels=32
soak=0
soak_rate=1200
logs=""

usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --channels) channels=$2; shift 2 ;;
    --soak) soak=$2; shift 2 ;;
    --rate) soak_rate=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "run.sh: unknown option $1" >&2; usage ;;
    esac
done

require_root
require_programs "$bin" delva kaldor-sim bench_pcap_count bench_make_params
[ -x /usr/bin/time ] || { echo "run.sh: /usr/bin/time (GNU time) is needed for CPU and max RSS" >&2; exit 1; }

# Wheel calibration and trace interval: one count per trace, so traces per
# second per channel = wheel speed (m/s) x counts per metre.
counts_per_metre=1000
interval=0.001
samples=512
stacks=1

id=$$
ns="dbench$id"
host="vb${id}h"
unit="vb${id}u"
tmp=$(mktemp -d /tmp/delva-bench.XXXXXX)
[ -n "$logs" ] || logs="$tmp/logs"
mkdir -p "$logs"
sim_pid="" bare_pid="" time_pid=""

cleanup() {
    for p in $time_pid $bare_pid $sim_pid; do
        kill "$p" 2>/dev/null && wait "$p" 2>/dev/null
    done
    veth_down "$ns" "$host"
    # Profiles are large; the logs stay when they were asked for elsewhere.
    rm -rf "$tmp/home" "$tmp/project"
    case "$logs" in "$tmp"/*) ;; *) rm -rf "$tmp" ;; esac
}
trap cleanup EXIT
trap 'exit 130' INT TERM

veth_up "$ns" "$host" "$unit" || exit 1
[ "$channels" -ge 1 ] && [ "$channels" -le 32 ] || { echo "run.sh: --channels takes 1 to 32" >&2; exit 1; }
private_home "$tmp/home" "$bin" "$channels" $samples $stacks $interval $counts_per_metre || exit 1

start_sim() { # wheel speed
    ip netns exec "$ns" "$bin/kaldor-sim" --interface "$unit" --channels "$channels" \
        --wheel-speed "$1" --counts-per-metre $counts_per_metre </dev/null >/dev/null 2>"$2" &
    sim_pid=$!
    for _ in $(seq 50); do
        grep -q "serving" "$2" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "run.sh: kaldor-sim did not start: $(cat "$2")" >&2
    return 1
}
stop_pid() {
    [ -n "$1" ] || return 0
    kill -"${2:-TERM}" "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# One measurement: sim at the rate, bare loop and delva acquire on the host
# end at the same time. Sets the r_* variables.
measure() { # rate seconds tag [rss-sampling]
    local rate=$1 secs=$2 tag=$3 sample=${4:-0}
    local speed
    speed=$(awk -v r="$rate" -v c=$counts_per_metre 'BEGIN { printf "%.6g", r / c }')
    rm -rf "$tmp/project" && mkdir -p "$tmp/project"
    start_sim "$speed" "$logs/$tag.sim.err" || return 1
    # The bare loop opens first and is stopped after delva acquire has ended:
    # the unit only streams between delva's start and stop commands, so the
    # window covers the whole stream. Its limit is only a safety net.
    "$bin/bench_pcap_count" "$host" $((secs * 2 + 120)) >"$logs/$tag.bare.out" 2>"$logs/$tag.bare.err" &
    bare_pid=$!
    sleep 0.5
    local sim0 t0
    r_load=$(cut -d' ' -f1 /proc/loadavg)
    sim0=$(cpu_ticks "$sim_pid")
    t0=$(date +%s.%N)
    /usr/bin/time -v -o "$logs/$tag.time" "$bin/delva" acquire --interface "$host" --seconds "$secs" \
        --project "$tmp/project" >"$logs/$tag.delva.out" 2>"$logs/$tag.delva.err" &
    time_pid=$!
    if [ "$sample" = 1 ]; then
        local dpid="" t=0
        : >"$logs/$tag.rss"
        while kill -0 "$time_pid" 2>/dev/null; do
            [ -n "$dpid" ] || dpid=$(pgrep -P "$time_pid" | head -n1)
            if [ -n "$dpid" ]; then
                local rss
                rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$dpid/status" 2>/dev/null)
                [ -n "$rss" ] && echo "$t $rss" >>"$logs/$tag.rss"
            fi
            sleep 10 & wait $!
            t=$((t + 10))
        done
    fi
    wait "$time_pid"
    r_rc=$?
    time_pid=""
    local t1
    t1=$(date +%s.%N)
    r_sim_cpu=$(awk -v a="$sim0" -v b="$(cpu_ticks "$sim_pid")" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", (b - a) / hz }')
    r_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
    stop_pid "$bare_pid" INT; bare_pid=""
    stop_pid "$sim_pid" TERM; sim_pid=""

    local o="$logs/$tag.delva.out" b="$logs/$tag.bare.out" s="$logs/$tag.sim.err" tv="$logs/$tag.time"
    local list
    list=$(field traces "$o")
    r_traces=$(tr ',' '\n' <<<"$list" | sort -n | sed -n '1p;$p' | uniq | paste -sd-)
    # One figure when all channels agree; then every channel holds it.
    r_stored_total=$(tr ',' '\n' <<<"$list" | awk -v c="$channels" '{ s += $1; n++ } END { print (n == 1 ? s * c : s) + 0 }')
    r_empty=$(tr ',' '\n' <<<"$list" | awk '$1 == 0 { n++ } END { print n + 0 }')
    r_lost=$(field lost_messages "$o")
    r_kdrops=$(field kernel_drops "$o")
    r_dropped=$(field dropped_traces "$o")
    r_gaps=$(field sequence_gaps "$o")
    # "read": the unit confirmed the end of its stream after the stop and all of
    # it was read; "not read": traces it sent may be missing without a counter.
    r_end=$(field stream_end "$o" | tr ' ' '_')
    r_cpu=$(sed -n 's/.*Percent of CPU this job got: //p' "$tv")
    r_cpus=$(awk -F': ' '/User time|System time/ { s += $2 } END { printf "%.1f", s }' "$tv")
    r_rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tv")
    r_rss=$(awk -v k="${r_rss:-0}" 'BEGIN { printf "%.0f", k / 1024 }')
    r_bframes=$(field frames "$b")
    r_bdrops=$(field kernel_drops "$b")
    r_bcpu=$(field cpu_seconds "$b")
    # "kaldor-sim: C commands, T traces, F frames"
    local simline
    simline=$(grep 'traces,' "$s" | tail -n1)
    r_simtraces=$(awk '{ print $4 }' <<<"$simline")
    r_simframes=$(awk '{ print $6 }' <<<"$simline")
    r_simper=$(awk -v t="${r_simtraces:-0}" -v c="$channels" 'BEGIN { printf "%.0f", t / c }')
    r_missing=$(( ${r_simtraces:-0} - r_stored_total ))
    [ "$r_rc" = 0 ] || echo "run.sh: delva acquire ended with $r_rc ($tag); see $logs/$tag.delva.err" >&2
    rm -rf "$tmp/project"
}

echo "# delva acquire vs kaldor-sim over veth $host <-> $unit (namespace $ns), $channels channels x $samples samples,"
echo "# stacks $stacks, distance trigger, $interval m per trace at $counts_per_metre counts/m: rate = wheel speed x $counts_per_metre."
echo "# bare loop: bench_pcap_count on $host, opened before and stopped after each delva acquire, same"
echo "# capture settings; every capture handle gets its own copy of each frame, so both count the same traffic."
echo "# logs: $logs"

if [ "$soak" != 0 ]; then
    secs=$(awk -v m="$soak" 'BEGIN { printf "%d", m * 60 }')
    echo "# soak: $soak_rate traces/s/channel for $secs s, delva RSS every 10 s"
    measure "$soak_rate" "$secs" "soak$soak_rate" 1 || exit 1
    echo "t_s rss_MB"
    awk '{ printf "%d %.1f\n", $1, $2 / 1024 }' "$logs/soak$soak_rate.rss"
    printf "stored/ch %s expected %s sim/ch %s missing %s empty %s lost_messages %s kernel_drops %s dropped_traces %s stream_end %s cpu %s maxrss_MB %s bare_frames %s bare_drops %s sim_frames %s\n" \
        "$r_traces" $((soak_rate * secs)) "$r_simper" "$r_missing" "$r_empty" "$r_lost" "$r_kdrops" "$r_dropped" "${r_end:--}" "$r_cpu" "$r_rss" \
        "$r_bframes" "$r_bdrops" "$r_simframes"
    exit 0
fi

fmt="%5s %11s %8s %8s %7s %5s %6s %6s %7s %5s %8s %5s %6s %6s %11s %11s %5s %6s %6s\n"
printf "$fmt" rate stored/ch expected sim/ch missing empty lost kdrops dropped gaps end cpu% cpu_s rss_MB bare_frames sim_frames bdrop bcpu_s load
for rate in $rates; do
    measure "$rate" "$seconds" "r$rate" || continue
    printf "$fmt" "$rate" "$r_traces" $((rate * seconds)) "$r_simper" "$r_missing" "$r_empty" "$r_lost" "$r_kdrops" \
        "$r_dropped" "$r_gaps" "${r_end:--}" "$r_cpu" "$r_cpus" "$r_rss" "$r_bframes" "$r_simframes" "$r_bdrops" "$r_bcpu" "$r_load"
    echo "$rate: kaldor-sim $(grep 'traces,' "$logs/r$rate.sim.err" | sed 's/^kaldor-sim: //'), ${r_sim_cpu} s CPU in ${r_wall} s" >>"$logs/sim.txt"
done
echo "# kaldor-sim per rate: its own count at exit, and its CPU while delva acquire ran"
[ -f "$logs/sim.txt" ] && sed 's/^/#   /' "$logs/sim.txt"
