#!/usr/bin/env bash
# Kills project saves at random moments and at each point of the fallback
# swap, runs two writers beside a reader and fails every step of a save with
# injected errors, then prints what the reads found. Bounded: the whole run
# ends within ten minutes, its children within two.
#
#     scripts/store-stress.sh [kills] [swap-kills] [saves-per-writer] [seed]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${VELMORA_TEST_BUILD_DIR:-build/asan}
cmake --build "$BUILD_DIR" --target velmora_store_stress >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export QT_QPA_PLATFORM=offscreen
exec timeout 600 "$BUILD_DIR/tests/velmora_store_stress" "${1:-300}" "${2:-300}" \
  "${3:-100}" "${4:-34}"
