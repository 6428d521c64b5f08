#!/usr/bin/env bash
# Installs, builds and starts the acquisition program against the built-in
# control-unit simulator. Without a display it does the program's main job
# headless instead: measures a ten-second profile with `delva acquire` on the
# simulator into a demo project folder and prints its summary.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh dev
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/dev/bin/delvasoft --simulator "$@"
fi
demo="${DELVA_DEMO_DIR:-$PWD/build/dev/demo}"
mkdir -p "$demo"
echo "run: no display found; measuring a ten-second profile on the built-in simulator into $demo" >&2
build/dev/bin/delva acquire --simulator --project "$demo" --seconds 10 "$@"
echo "run: the profile is in $demo; show it with: build/dev/bin/delva info $demo/<profile>_A000.rd3," >&2
echo "run: or open it in the window program (File > Open Swath) under a graphical session" >&2
