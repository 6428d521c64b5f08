#!/usr/bin/env bash
# A whole simulated survey without hardware: the built-in control unit and the
# GPS simulator walk the profiles of a scene file together, `delva acquire`
# measures each profile with GPS positions, and `delva slice` writes the plan
# view of all of them as a GeoTIFF (and a PNG).
#
#   scripts/demo-survey.sh [OUT_DIR]
#
# OUT_DIR (default: ./demo-survey, must be new or empty) receives the project
# (project/Demo.delva and its profiles), the plan view (plan.tif, plan.png) and
# the programs' logs. The run uses settings of its own under OUT_DIR/settings,
# so yours stay as they are.
#
# Environment: DELVA_BIN_DIR  the folder of delva and delva-gps-sim (default:
#              build/dev/bin of this checkout, then $PATH)
#              DELVA_DEMO_SCENE  the scene (default docs/examples/demo-site.scene)
#              DELVA_DEMO_FROM, DELVA_DEMO_TO  the slice's time window in ns
#              (default 10.5 to 13.5: the water main's top at 0.6 m)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scene="${DELVA_DEMO_SCENE:-$root/docs/examples/demo-site.scene}"
from="${DELVA_DEMO_FROM:-10.5}"
to="${DELVA_DEMO_TO:-13.5}"
out="${1:-demo-survey}"

die() { echo "demo-survey: $*" >&2; exit 1; }

bin_dir="${DELVA_BIN_DIR:-}"
if [[ -z "$bin_dir" && -x "$root/build/dev/bin/delva" ]]; then
  bin_dir="$root/build/dev/bin"
fi
tool() {
  if [[ -n "$bin_dir" && -x "$bin_dir/$1" ]]; then echo "$bin_dir/$1"
  elif command -v "$1" >/dev/null 2>&1; then command -v "$1"
  else die "$1 not found: build it (scripts/build.sh) or set DELVA_BIN_DIR"; fi
}
delva="$(tool delva)"
gps_sim="$(tool delva-gps-sim)"
[[ -r "$scene" ]] || die "cannot read the scene $scene"

if [[ -e "$out" && -n "$(ls -A "$out" 2>/dev/null)" ]]; then
  die "$out already holds files; give a new or empty folder"
fi
mkdir -p "$out/project" "$out/logs" "$out/settings/config" "$out/settings/data"
out="$(cd "$out" && pwd)"
export XDG_CONFIG_HOME="$out/settings/config" XDG_DATA_HOME="$out/settings/data"

# The scene's walk: per profile when the array walks it, from the walk's start.
"$delva" scene "$scene" >"$out/logs/scene.txt" || die "the scene does not read (see above)"
stand="$(awk '$1 == "stand:" { print $2 }' "$out/logs/scene.txt")"
mapfile -t profiles < <(awk '$1 == "profile:" {
  split($3, b, "="); split($4, e, "="); print $2, b[2], e[2] }' "$out/logs/scene.txt")
(( ${#profiles[@]} > 0 )) || die "the scene has no profile"
awk -v s="$stand" 'BEGIN { exit !(s >= 3) }' ||
  die "the scene's stand is $stand s: a GPS start and stop need the array standing still for 3 s or more"

printf 'DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSimulated survey over %s\nSWATHS:\n' \
  "$(basename "$scene")" >"$out/project/Demo.delva"

# The walk begins a few seconds from now; both simulators take this moment.
t0=$(( $(date +%s) + 3 ))
gps_pid=""
cleanup() { [[ -n "$gps_pid" ]] && kill "$gps_pid" 2>/dev/null || true; }
trap cleanup EXIT

now() { date +%s.%N; }
sleep_until() { # absolute time in seconds since 1970
  local wait
  wait="$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; print (d > 0 ? d : 0) }')"
  sleep "$wait"
}

echo "demo-survey: ${#profiles[@]} profiles over $(basename "$scene"), walk starting at $(date -u -d "@$t0" +%H:%M:%S) UTC"
n=0
for p in "${profiles[@]}"; do
  read -r name begins ends <<<"$p"
  # Arrive while the array stands at the line's start; stop while it stands at its end.
  launch="$(awk -v t="$t0" -v b="$begins" -v s="$stand" 'BEGIN { printf "%.3f", t + b - s + 0.3 }')"
  seconds="$(awk -v b="$begins" -v e="$ends" -v s="$stand" 'BEGIN { printf "%.1f", e - b + 1.5 * s - 1.8 }')"
  sleep_until "$launch"
  # A receiver of its own for each profile, on a fresh pseudo-terminal.
  "$gps_sim" --scene "$scene" --scene-start "$t0" --rate 10 >"$out/logs/gps-$name.txt" 2>&1 &
  gps_pid=$!
  port=""
  for _ in $(seq 50); do
    port="$(head -n 1 "$out/logs/gps-$name.txt" 2>/dev/null || true)"
    [[ "$port" == /dev/* ]] && break
    sleep 0.1
  done
  [[ "$port" == /dev/* ]] || die "the GPS simulator did not start (logs/gps-$name.txt)"
  echo "demo-survey: profile $name ($(awk -v b="$begins" -v e="$ends" 'BEGIN { printf "%.0f", e - b }') s walking)"
  # The first fix of the first profile becomes the project's local centre.
  centre=()
  (( n == 0 )) && centre=(--centre here)
  if ! "$delva" acquire --simulator --scene "$scene" --scene-start "$t0" --gps "$port" \
      "${centre[@]}" --trigger distance --seconds "$seconds" --project "$out/project" \
      >"$out/logs/acquire-$name.txt" 2>&1; then
    cat "$out/logs/acquire-$name.txt" >&2
    die "measuring $name failed"
  fi
  kill "$gps_pid" 2>/dev/null || true
  wait "$gps_pid" 2>/dev/null || true
  gps_pid=""
  traces="$(awk '$1 == "traces:" { print $2 }' "$out/logs/acquire-$name.txt")"
  fixes="$(awk '$1 == "gps_fixes:" { print $2 }' "$out/logs/acquire-$name.txt")"
  echo "demo-survey:   ${traces:-?} traces per channel, ${fixes:-?} GPS positions"
  n=$((n + 1))
done

if ! "$delva" slice --help >/dev/null 2>&1; then
  echo "demo-survey: measured $n profiles in $out/project; the plan view needs \`delva slice\`, which this build does not have" >&2
  exit 1
fi
"$delva" slice "$out/project/Demo.delva" --from "$from" --to "$to" \
  --out "$out/plan.tif" --png "$out/plan.png" | tee "$out/logs/slice.txt"
echo "demo-survey: plan view of $from-$to ns in $out/plan.tif and $out/plan.png"
if command -v gdalinfo >/dev/null 2>&1; then
  gdalinfo "$out/plan.tif" | grep -E 'Size is|Pixel Size|NoData|ID\["EPSG"' | tail -n 4 || true
fi
