#!/usr/bin/env bash
# Builds the project-reader and Photoshop-reader fuzz targets with clang and libFuzzer into
# build/fuzz, writes seed inputs, and with `--run SECONDS` runs each target
# that long on its own corpus (build/fuzz/corpus/<target>); FUZZ_TARGETS
# names the targets to run (all by default). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get install -y clang
fi
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/fuzz -j "${JOBS:-4}"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 QT_QPA_PLATFORM=offscreen
build/fuzz/MakeSeeds build/fuzz/seeds
build/fuzz/MakePSDSeeds build/fuzz/seeds
if [[ "${1:-}" == "--run" ]]; then
  seconds="${2:-180}"
  for target in ${FUZZ_TARGETS:-ManifestFuzzer PackageFuzzer PSDReaderFuzzer PSDDescriptorFuzzer}; do
    case $target in
      ManifestFuzzer) seeds=build/fuzz/seeds/manifest ;;
      PSDReaderFuzzer) seeds=build/fuzz/seeds/psd ;;
      PSDDescriptorFuzzer) seeds=build/fuzz/seeds/descriptor ;;
      *) seeds=build/fuzz/seeds/package ;;
    esac
    mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
    echo "== $target for ${seconds}s"
    "build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="build/fuzz/findings/$target/" -print_final_stats=1 \
      "build/fuzz/corpus/$target" "$seeds" 2>&1 | tail -n 25
  done
fi
