#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build/fuzz: the
# project reader (ManifestFuzzer, PackageFuzzer), the Photoshop reader
# (PSDReaderFuzzer, PSDDescriptorFuzzer) and the picture readers File ▸ Open
# reaches (PictureReaderFuzzer). Writes seed inputs, and with `--run SECONDS`
# runs each target that long on its own corpus (build/fuzz/corpus/<target>)
# and its seeds; the picture readers are seeded with the shared corpus of
# real image files beside the checkout. FUZZ_TARGETS names the targets to
# run (all by default), JOBS the parallel compiles (4). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# clang with libFuzzer and the sanitizer runtimes, and OpenMP's header for
# the GIF encoder (GCC ships its own).
FUZZ_PACKAGES=(clang libclang-rt-14-dev libomp-dev)
missing=()
for p in "${FUZZ_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "${JOBS:-4}"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 QT_QPA_PLATFORM=offscreen
build/fuzz/MakeSeeds build/fuzz/seeds
build/fuzz/MakePSDSeeds build/fuzz/seeds

# The shared corpus lies beside the main checkout, or two levels up from a
# worktree in a folder beside it.
corpus=""
for candidate in ../shared/corpus ../../shared/corpus; do
  if [[ -f "$candidate/expected.tsv" ]]; then
    corpus="$candidate"
    break
  fi
done

if [[ "${1:-}" == "--run" ]]; then
  seconds="${2:-180}"
  for target in ${FUZZ_TARGETS:-ManifestFuzzer PackageFuzzer PSDReaderFuzzer PSDDescriptorFuzzer PictureReaderFuzzer}; do
    max_len=65536
    case $target in
      ManifestFuzzer) seeds=(build/fuzz/seeds/manifest) ;;
      PSDReaderFuzzer) seeds=(build/fuzz/seeds/psd) ;;
      PSDDescriptorFuzzer) seeds=(build/fuzz/seeds/descriptor) ;;
      PictureReaderFuzzer)
        seeds=()
        [[ -n "$corpus" ]] && seeds=("$corpus") || echo "no shared corpus found: unseeded"
        # Real pictures run to a few megabytes.
        max_len=4194304 ;;
      *) seeds=(build/fuzz/seeds/package) ;;
    esac
    mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
    echo "== $target for ${seconds}s"
    "build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 \
      -rss_limit_mb=4096 -artifact_prefix="build/fuzz/findings/$target/" -print_final_stats=1 \
      "build/fuzz/corpus/$target" "${seeds[@]}" 2>&1 | tail -n 25
  done
fi
