#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; extra arguments go to every
# benchmark binary (for example --benchmark_filter=Dither).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Reference tools the benchmarks compare against; not needed to build.
BENCH_PACKAGES=(libraw-bin libvips-tools libopencv-dev libjpeg-turbo-progs python3-pil python3-opencv)
missing=()
for p in "${BENCH_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
    echo "could not install ${missing[*]}; comparisons against them are skipped"
fi
BUILD_DIR=build/bench
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=ON >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
for b in "$BUILD_DIR"/bench/velmora_bench_*; do
  [[ -x "$b" ]] || continue
  "$b" "$@"
done
