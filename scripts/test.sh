#!/usr/bin/env bash
# Installs what is missing, checks formatting, builds every test with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs them all.
# Ends with the time each phase took and the line "tests: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase_start=$SECONDS
# phase_done <name>: records the time since the previous phase ended.
phase_done() {
  phases+=("$1 $((SECONDS - phase_start))s")
  phase_start=$SECONDS
}
print_phases() {
  local IFS=,
  echo "time:${phases[*]/#/ }"
}
trap 'print_phases' EXIT

bash scripts/setup.sh
phase_done set-up
bash scripts/format.sh --check
bash scripts/check-includes.sh
phase_done checks

BUILD_DIR=${VELMORA_TEST_BUILD_DIR:-build/asan}
JOBS=$(nproc)
# Line tables (-g1) are all a sanitizer report needs to name file and line.
# The engine's libraries compile with -O1; the interface's libraries and the
# tests' own sources unoptimised: that halves their compile time, and the
# tests spend their time in the engine.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVELMORA_TEST_COMPILE_OPTIONS=-O0 \
  "-DVELMORA_UNOPTIMISED_LIBRARIES=session;workspace;canvas;ui;app" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
phase_done build

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
results="$BUILD_DIR/test-results"
rm -rf "$results" "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" || status=$?
failed_entries=()
if [[ -f "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log" ]]; then
  mapfile -t failed_entries < <(cut -d: -f2- "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log")
fi
summary=$(bash scripts/test-results.sh "$results" "${failed_entries[@]}") || status=1
phase_done tests

trap - EXIT
head -n -1 <<<"$summary"
print_phases
tail -n 1 <<<"$summary"
exit "$status"
