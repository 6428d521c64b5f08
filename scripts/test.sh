#!/usr/bin/env bash
# Installs, builds and runs the whole test suite (dev preset), then the suites
# without widgets again under AddressSanitizer + UndefinedBehaviorSanitizer.
# Then every fuzz target runs for a short while (clang, fuzz preset).
# DELVA_SKIP_ASAN=1 skips the sanitizer pass, DELVA_SKIP_FUZZ=1 the fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
# Compiler cache keys relative to the checkout, so a fresh clone reuses it.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
bash scripts/build.sh dev
ctest --preset dev

if [ "${DELVA_SKIP_ASAN:-0}" != 1 ]; then
  asan_targets=(app_core_tests channels_sequence_tests channels_order_tests filters_tests
                filters_export_tests storage_tests export_tests link_tests simulator_tests veth_tests
                acquisition_tests positioning_tests positioning_ts_tests positioning_survey_tests
                display_logic_tests ttest_logic_tests ttest_sim_tests map_logic_tests)
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$(nproc)" --target "${asan_targets[@]}"
  # Only the suites built above: no Xvfb sessions, no package.
  ctest --preset asan -E '_NOT_BUILT$' -LE 'xvfb|package'
fi

if [ "${DELVA_SKIP_FUZZ:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
  ctest --preset fuzz
fi
