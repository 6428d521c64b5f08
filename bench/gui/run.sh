#!/usr/bin/env bash
# Whole-program benchmark of the operator's screen: delvasoft, maximised on a
# virtual X screen, measures a profile from kaldor-sim over a veth pair while
# the radargram and the trace view are drawn. The profile is started and
# stopped with the unit's panel buttons (remote control), so nothing types
# into the window. Needs root (network namespace, veth, capture) and Xvfb.
#
#   bench/gui/run.sh [--bin DIR] [--rate R] [--seconds S] [--channels N]
#                    [--screen WxH] [--runs "plain perf hidden"] [--logs DIR]
#
# Runs: plain (views drawn), perf (views drawn, perf samples the program at
# 499 Hz and perf_split.awk splits the window thread into drawing, storing and
# the rest), hidden (the window unmapped, so nothing is drawn), perf-hidden
# (both).
set -u -o pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$repo/bench/lib/unit-bench.sh"
bin="$repo/build/hbench/bin"
rate=1200
seconds=30
channels=32
screen=1920x1080
runs="plain perf hidden"
logs=""

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit "${1:-2}"; }
while [ $# -gt 0 ]; do
    case "$1" in
    --bin) bin=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --channels) channels=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "run.sh: unknown option $1" >&2; usage ;;
    esac
done

require_root
require_programs "$bin" delvasoft kaldor-sim bench_make_params
for p in Xvfb xdotool; do
    command -v $p >/dev/null || { echo "run.sh: $p is needed (apt-get install xvfb xdotool)" >&2; exit 1; }
done
case " $runs " in *" perf "*) command -v perf >/dev/null || { echo "run.sh: the perf run needs perf (apt-get install linux-perf)" >&2; exit 1; } ;; esac
[ "$channels" -ge 1 ] && [ "$channels" -le 32 ] || { echo "run.sh: --channels takes 1 to 32" >&2; exit 1; }

counts_per_metre=1000
interval=0.001
samples=512
stacks=1
# kaldor-sim's direct wave sits at time-base position 4820; at 10 steps a
# sample this window shows it at sample 30, as an operator would set it.
signal_position=$((4820 + 300))
speed=$(awk -v r="$rate" -v c=$counts_per_metre 'BEGIN { printf "%.6g", r / c }')
hz=$(getconf CLK_TCK)

id=$$
ns="gbench$id"
host="vg${id}h"
unit="vg${id}u"
tmp=$(mktemp -d /tmp/delva-guibench.XXXXXX)
[ -n "$logs" ] || logs="$tmp/logs"
mkdir -p "$logs"
xvfb_pid="" app_pid="" sim_pid="" ctl_fd=""
display=":$((200 + id % 500))"

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    veth_down "$ns" "$host"
    rm -rf "$tmp/home" "$tmp/project"
    case "$logs" in "$tmp"/*) ;; *) rm -rf "$tmp" ;; esac
}
trap cleanup EXIT
trap 'exit 130' INT TERM

veth_up "$ns" "$host" "$unit" || exit 1

Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >"$logs/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display"

sim_say() { # a control line to kaldor-sim; its answer lands in the .sim.out log
    echo "$1" >&"$ctl_fd"
}
sim_status() { # KEY: the value of KEY=... in a fresh status line
    local out=$1 before
    before=$(wc -l <"$out")
    sim_say status
    for _ in $(seq 40); do
        [ "$(wc -l <"$out")" -gt "$before" ] && break
        sleep 0.05
    done
    tail -n1 "$out" | tr ' ' '\n' | sed -n "s/^$2=//p"
}
wait_for() { # SECONDS COMMAND...: poll every 0.2 s until COMMAND succeeds
    local n=$(($1 * 5)); shift
    for _ in $(seq "$n"); do "$@" && return 0; sleep 0.2; done
    return 1
}
connected() { local c; c=$(sim_status "$sim_out" commands); [ "${c:-0}" -gt 20 ]; }
is_perf() { case "$1" in perf*) return 0 ;; esac; return 1; }
is_hidden() { case "$1" in *hidden) return 0 ;; esac; return 1; }
acquiring() { [ "$(sim_status "$sim_out" acquiring)" = "$1" ]; }
main_window() { xdotool search --onlyvisible --name "DELVA" 2>/dev/null | head -n1; }

# Ticks of every thread of the program: "tid ticks" lines.
thread_ticks() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(cpu_ticks "${t#/proc/}")"
    done
}
# CPU seconds from two thread_ticks snapshots: "main others".
split_cpu() {
    awk -v main="$3" -v hz="$hz" 'NR == FNR { a[$1] = $2; next }
        { d = $2 - a[$1]; if ($1 == main) m += d; else o += d }
        END { printf "%.2f %.2f", m / hz, o / hz }' "$1" "$2"
}

# One profile: fresh unit, fresh program, start from the panel, SECONDS of
# measuring, stop from the panel, wait for the storing to end. Sets r_*.
measure() { # tag (plain | perf | hidden)
    local tag=$1
    rm -rf "$tmp/home" "$tmp/project"
    mkdir -p "$tmp/project"
    private_home "$tmp/home" "$bin" "$channels" $samples $stacks $interval $counts_per_metre $signal_position || return 1
    # The adapter by name, remote control on, profiles into the project folder.
    mkdir -p "$XDG_CONFIG_HOME/KORVIK DudOdurovo"
    printf '[settings]\nIface_name=%s\nIface_index=0\nremoute_control_mode=1\nCurrentDir=%s\n' \
        "$host" "$tmp/project" >"$XDG_CONFIG_HOME/KORVIK DudOdurovo/DELVA-Soft.ini"

    sim_out="$logs/$tag.sim.out"
    local sim_err="$logs/$tag.sim.err" ctl="$tmp/ctl.$tag"
    rm -f "$ctl" && mkfifo "$ctl"
    ip netns exec "$ns" "$bin/kaldor-sim" --interface "$unit" --channels "$channels" \
        --wheel-speed "$speed" --counts-per-metre $counts_per_metre <"$ctl" >"$sim_out" 2>"$sim_err" &
    sim_pid=$!
    exec {ctl_fd}>"$ctl"
    wait_for 10 grep -q serving "$sim_err" || { echo "run.sh: kaldor-sim did not start: $(cat "$sim_err")" >&2; return 1; }

    "$bin/delvasoft" >"$logs/$tag.app.out" 2>"$logs/$tag.app.err" &
    app_pid=$!
    wait_for 30 main_window >/dev/null || { echo "run.sh: no main window ($tag)" >&2; return 1; }
    # Connected once the unit has answered a stream of commands; the panel is
    # read about once a second after that.
    wait_for 30 connected \
        || { echo "run.sh: delvasoft did not connect to the unit ($tag); see $logs/$tag.app.err" >&2; return 1; }
    sleep 3
    if is_hidden "$tag"; then
        xdotool windowunmap "$(main_window)"
        sleep 1
    fi

    local started=0
    for _ in 1 2 3 4 5 6; do
        sim_say "press start"
        if wait_for 5 acquiring 1; then started=1; break; fi
    done
    [ "$started" = 1 ] || { echo "run.sh: the panel start did not start a profile ($tag)" >&2; return 1; }

    # Let the first storing passes and the plot fill settle before counting.
    sleep 2
    local x0 a0 t0 perf_pid=""
    x0=$(cpu_ticks "$xvfb_pid")
    thread_ticks "$app_pid" >"$tmp/ticks0"
    t0=$(date +%s.%N)
    if is_perf "$tag"; then
        perf record -F 499 --call-graph dwarf,16384 -p "$app_pid" -o "$logs/$tag.perf.data" \
            >"$logs/$tag.perf.record.log" 2>&1 &
        perf_pid=$!
    fi
    sleep "$seconds"
    [ -n "$perf_pid" ] && { kill -INT "$perf_pid"; wait "$perf_pid"; }
    thread_ticks "$app_pid" >"$tmp/ticks1"
    local x1 t1
    x1=$(cpu_ticks "$xvfb_pid")
    t1=$(date +%s.%N)
    if ! is_hidden "$tag"; then
        import -display "$display" -window root "$logs/$tag-measuring.png" 2>/dev/null
    fi

    sim_say "press stop"
    wait_for 20 acquiring 0 || echo "run.sh: the unit still streams after the panel stop ($tag)" >&2
    # The stop drains the rings, closes the files and writes the export.
    local prev="" cur
    for _ in $(seq 120); do
        cur=$(cpu_ticks "$app_pid")
        [ "$cur" = "$prev" ] && break
        prev=$cur
        sleep 1
    done
    is_hidden "$tag" || import -display "$display" -window root "$logs/$tag-after-stop.png" 2>/dev/null
    local main_tid=$app_pid # the main (window) thread's id is the process id
    r_rss=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/status" 2>/dev/null)
    r_main_tid=$main_tid
    kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=""

    sim_say quit
    exec {ctl_fd}>&-
    wait "$sim_pid" 2>/dev/null; sim_pid=""

    r_wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')
    read -r r_main r_others < <(split_cpu "$tmp/ticks0" "$tmp/ticks1" "$main_tid")
    r_xvfb=$(ticks_to_s $((x1 - x0)))
    # "kaldor-sim: C commands, T traces, F frames"
    r_simtraces=$(grep 'traces,' "$sim_err" | tail -n1 | awk '{ print $4 }')
    # Stored traces per channel from the trace files and their headers.
    local f rad last size min="" max=0 total=0 bad=0
    for f in "$tmp"/project/*.rd3; do
        [ -e "$f" ] || continue
        size=$(stat -c %s "$f")
        rad="${f%.rd3}.rad"
        last=$(sed -n 's/^LAST TRACE://p' "$rad" | tr -d '\r ')
        [ "$last" = $((size / (samples * 2))) ] && [ $((size % (samples * 2))) = 0 ] || bad=$((bad + 1))
        last=${last:-0}
        total=$((total + last))
        [ -z "$min" ] || [ "$last" -lt "$min" ] && min=$last
        [ "$last" -gt "$max" ] && max=$last
    done
    r_files=$(ls "$tmp"/project/*.rd3 2>/dev/null | wc -l)
    r_stored="$min-$max"; [ "$min" = "$max" ] && r_stored=$min
    r_total=$total
    r_bad=$bad
    r_missing=$(( ${r_simtraces:-0} - total ))
    # The program's own count of losses, from its line at the end of the profile.
    local line
    line=$(grep 'delvasoft: profile' "$logs/$tag.app.err" | tail -n1)
    r_lost=$(sed -n 's/.*lost_messages \([0-9]*\).*/\1/p' <<<"$line")
    r_kdrops=$(sed -n 's/.*kernel_drops \([0-9]*\).*/\1/p' <<<"$line")
    r_dropped=$(sed -n 's/.*dropped_traces \([0-9]*\).*/\1/p' <<<"$line")
    return 0
}

echo "# delvasoft (maximised on a $screen Xvfb screen) vs kaldor-sim over veth $host <-> $unit,"
echo "# $channels channels x $samples samples, stacks $stacks, $rate traces/s/channel (wheel $speed m/s at $counts_per_metre counts/m)."
echo "# Started and stopped from the unit's panel; CPU counted over $seconds s of steady measuring."
echo "# plain: views drawn; perf: views drawn, sampled at 499 Hz; hidden: window unmapped, nothing drawn;"
echo "# perf-hidden: unmapped and sampled."
echo "# logs: $logs"
fmt="%-11s %5s %11s %9s %8s %7s %4s %5s %6s %7s %6s %8s %9s %8s %7s\n"
printf "$fmt" run files stored/ch sim_total stored missing bad lost kdrops dropped wall_s main_cpu other_cpu xvfb_cpu rss_MB
for tag in $runs; do
    measure "$tag" || continue
    printf "$fmt" "$tag" "$r_files" "$r_stored" "${r_simtraces:-?}" "$r_total" "$r_missing" "$r_bad" \
        "${r_lost:-?}" "${r_kdrops:-?}" "${r_dropped:-?}" "$r_wall" "$r_main" "$r_others" "$r_xvfb" "${r_rss:-?}"
    if is_perf "$tag"; then
        perf script -i "$logs/$tag.perf.data" 2>/dev/null |
            awk -v main="$r_main_tid" -v hz=499 -f "$here/perf_split.awk" >"$logs/$tag.perf.split"
        split_lines="${split_lines:-}# $tag run, $r_wall s sampled at 499 Hz: $(tr '\n' ' ' <"$logs/$tag.perf.split")
"
    fi
done
[ -n "${split_lines:-}" ] && printf '%s' "$split_lines"
echo "# main_cpu: the window thread (storing, drawing, events); other_cpu: the link's receive and acquisition"
echo "# threads; xvfb_cpu: the X server putting the window's pixels on its screen. Screenshots: $logs/*.png"
