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
# VELMORA_BENCH_AVX2=1 times what a processor with AVX2 but no AVX-512 does,
# on any machine: the kernels are built without their AVX-512 paths (in a
# build folder of their own), and Qt and the C library are told not to use
# AVX-512 either. VELMORA_BENCH_TARGET builds that one benchmark alone, and
# VELMORA_BENCH_JOBS sets the build's jobs (all the processors by default).
BUILD_DIR=build/bench
AVX2_OPTION=OFF
if [[ ${VELMORA_BENCH_AVX2:-0} == 1 ]]; then
  BUILD_DIR=build/bench-avx2
  AVX2_OPTION=ON
  avx512="avx512f avx512bw avx512cd avx512dq avx512er avx512pf avx512vl avx512ifma avx512vbmi"
  avx512+=" avx512vbmi2 avx512bitalg avx512vnni avx512vpopcntdq avx512bf16 avx512fp16"
  export QT_NO_CPU_FEATURE="$avx512"
  export GLIBC_TUNABLES="glibc.cpu.hwcaps=-AVX512F,-AVX512VL,-AVX512BW,-AVX512DQ,-AVX512CD"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF \
  -DVELMORA_BENCH=ON "-DVELMORA_AVX2_KERNELS=$AVX2_OPTION" >/dev/null
if [[ -n ${VELMORA_BENCH_TARGET:-} ]]; then
  cmake --build "$BUILD_DIR" -j "${VELMORA_BENCH_JOBS:-$(nproc)}" --target "$VELMORA_BENCH_TARGET"
  "$BUILD_DIR/bench/$VELMORA_BENCH_TARGET" "$@"
  exit
fi
cmake --build "$BUILD_DIR" -j "${VELMORA_BENCH_JOBS:-$(nproc)}"
for b in "$BUILD_DIR"/bench/velmora_bench_*; do
  [[ -x "$b" ]] || continue
  "$b" "$@"
done
