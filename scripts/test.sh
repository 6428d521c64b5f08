#!/usr/bin/env bash
# Installs, builds and runs the whole test suite (dev preset).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh dev
ctest --preset dev
