#!/usr/bin/env bash
# Installs, builds and starts the acquisition program against the built-in
# control-unit simulator. Without a display it runs the headless probe instead:
# connect, upload the channel configuration, take one trace of every channel.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh dev
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/dev/bin/delvasoft --simulator "$@"
fi
echo "run: no display found; running the headless probe against the built-in simulator" >&2
exec build/dev/bin/delva probe --simulator "$@"
