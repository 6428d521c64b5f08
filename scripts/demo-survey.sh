#!/usr/bin/env bash
# A whole simulated survey without hardware: the built-in control unit and the
# GPS simulator walk the profiles of a scene file together, `delva acquire`
# measures each profile with GPS positions, and `delva slice` writes the plan
# view of all of them as a GeoTIFF (and a PNG). Each profile's walk begins
# once its measurement runs, however long the programs take to start.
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
# The script's own arithmetic and the start files it writes use '.' decimals
# whatever the user's locale; the programs themselves run in that locale.
awk() { LC_ALL=C command awk "$@"; }
sleep() { LC_ALL=C command sleep "$@"; }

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
mapfile -t profiles < <(awk '$1 == "profile:" {
  split($3, b, "="); split($4, e, "="); print $2, b[2], e[2] }' "$out/logs/scene.txt")
(( ${#profiles[@]} > 0 )) || die "the scene has no profile"

printf 'DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSimulated survey over %s\nSWATHS:\n' \
  "$(basename "$scene")" >"$out/project/Demo.delva"

acq_pid=""
gps_pid=""
cleanup() {
  [[ -n "$acq_pid" ]] && kill "$acq_pid" 2>/dev/null
  [[ -n "$gps_pid" ]] && kill "$gps_pid" 2>/dev/null
  true
}
trap cleanup EXIT

now() { date +%s.%N; }
sleep_until() { # absolute time in seconds since 1970
  local wait
  wait="$(awk -v t="$1" -v n="$(now)" 'BEGIN { d = t - n; print (d > 0 ? d : 0) }')"
  sleep "$wait"
}

echo "demo-survey: ${#profiles[@]} profiles over $(basename "$scene")"
n=0
for p in "${profiles[@]}"; do
  read -r name begins ends <<<"$p"
  walk="$(awk -v b="$begins" -v e="$ends" 'BEGIN { printf "%.3f", e - b }')"
  # Both simulators walk this line from the moment the start file gives;
  # until then the array stands at the line's start, and after it at its end.
  start_file="$out/logs/start-$name"
  rm -f "$start_file"
  scene_args=(--scene "$scene" --scene-profile "$name" --scene-start "@$start_file")
  # A receiver of its own for each profile, on a fresh pseudo-terminal.
  "$gps_sim" "${scene_args[@]}" --rate 10 >"$out/logs/gps-$name.txt" 2>&1 &
  gps_pid=$!
  port=""
  for _ in $(seq 100); do
    port="$(head -n 1 "$out/logs/gps-$name.txt" 2>/dev/null || true)"
    [[ "$port" == /dev/* ]] && break
    sleep 0.1
  done
  [[ "$port" == /dev/* ]] || die "the GPS simulator did not start (logs/gps-$name.txt)"
  # The first fix of the first profile becomes the project's local centre.
  centre=()
  (( n == 0 )) && centre=(--centre here)
  log="$out/logs/acquire-$name.txt"
  "$delva" acquire --simulator "${scene_args[@]}" --gps "$port" "${centre[@]}" \
    --trigger distance --project "$out/project" >"$log" 2>&1 &
  acq_pid=$!
  # The measurement runs once the start position was read standing still.
  for _ in $(seq 1800); do
    grep -q '^delva acquire: measuring ' "$log" && break
    kill -0 "$acq_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^delva acquire: measuring ' "$log"; then
    cat "$log" >&2
    die "measuring $name did not start"
  fi
  t0="$(awk -v n="$(now)" 'BEGIN { printf "%.3f", n + 1 }')"
  printf '%s\n' "$t0" >"$start_file.new" && mv "$start_file.new" "$start_file"
  echo "demo-survey: profile $name, walking ${walk} s"
  # Stop while the array stands at the line's end.
  sleep_until "$(awk -v t="$t0" -v w="$walk" 'BEGIN { printf "%.3f", t + w + 1.5 }')"
  kill -INT "$acq_pid" 2>/dev/null || true
  rc=0
  wait "$acq_pid" || rc=$?
  acq_pid=""
  kill "$gps_pid" 2>/dev/null || true
  wait "$gps_pid" 2>/dev/null || true
  gps_pid=""
  if (( rc != 0 )); then
    cat "$log" >&2
    die "measuring $name failed (exit status $rc)"
  fi
  traces="$(awk '$1 == "traces:" { print $2 }' "$log")"
  fixes="$(awk '$1 == "gps_fixes:" { print $2 }' "$log")"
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
