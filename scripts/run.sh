#!/usr/bin/env bash
# Installs, builds and starts the acquisition program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh dev
exec build/dev/bin/delvasoft "$@"
