#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to every
# benchmark binary (for example --benchmark_filter=Dither).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
BUILD_DIR=build/bench
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
for b in "$BUILD_DIR"/bench/velmora_bench_*; do
  [[ -x "$b" ]] || continue
  "$b" "$@"
done
