#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build/fuzz: the
# project reader (ManifestFuzzer, PackageFuzzer), the Photoshop reader
# (PSDReaderFuzzer, PSDDescriptorFuzzer) and the picture readers File ▸ Open
# reaches (PictureReaderFuzzer). Writes seed inputs, and with `--run SECONDS`
# runs each target that long on its own corpus (build/fuzz/corpus/<target>)
# and its seeds. The picture readers are seeded with small camera-raw files
# and with the shared corpus of real image files: $VELMORA_CORPUS_DIR when
# set, else the `shared/corpus` folder beside this checkout, beside the main
# checkout of a worktree, or beside the local repository a clone came from.
#
# Every target runs its whole time whatever the others found: after a
# finding the target starts again for the time left. Each finding keeps its
# input (build/fuzz/findings/<target>/crash-…, timeout-…, oom-…) with the
# whole report of the run that found it beside it (<input>.log); the
# findings are listed at the end, and the script then fails. FUZZ_TARGETS
# names the targets to run (all by default), JOBS the parallel compiles (4).
# Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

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
build/fuzz/MakePictureSeeds build/fuzz/seeds

# The folders where the shared corpus may lie, one a line, in the order they
# are tried.
corpus_candidates() {
  echo "$root/../shared/corpus"
  echo "$root/../../shared/corpus"
  # A worktree's main checkout.
  local common
  if common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    echo "$(dirname "$(dirname "$common")")/shared/corpus"
  fi
  # The repository a clone was made from, when it lies on this machine.
  local origin
  if origin=$(git remote get-url origin 2>/dev/null); then
    origin=${origin#file://}
    if [[ -d "$origin" ]]; then
      origin=$(cd "$origin" && pwd)
      [[ $(basename "$origin") == .git ]] && origin=$(dirname "$origin")
      echo "$(dirname "$origin")/shared/corpus"
    fi
  fi
}

corpus=""
if [[ -n "${VELMORA_CORPUS_DIR:-}" ]]; then
  if [[ ! -f "$VELMORA_CORPUS_DIR/expected.tsv" ]]; then
    echo "VELMORA_CORPUS_DIR=$VELMORA_CORPUS_DIR holds no corpus (no expected.tsv)" >&2
    exit 1
  fi
  corpus=$(cd "$VELMORA_CORPUS_DIR" && pwd)
else
  looked=()
  while IFS= read -r candidate; do
    looked+=("$candidate")
    if [[ -f "$candidate/expected.tsv" ]]; then
      corpus=$(cd "$candidate" && pwd)
      break
    fi
  done < <(corpus_candidates)
fi
if [[ -n "$corpus" ]]; then
  echo "shared corpus: $corpus"
else
  echo "no shared corpus found; looked in:"
  printf '  %s\n' "${looked[@]}"
  echo "set VELMORA_CORPUS_DIR to the corpus folder to seed the picture readers with it"
fi

# One line per finding: target, what it is, its input, the whole report.
findings=build/fuzz/findings/list.tsv
# One line per target: target, executions, runs, findings.
totals=build/fuzz/findings/totals.tsv

# The executions a run's log reports: its final count, or the last progress
# line's when it ended before printing one.
executions_in() {
  local final
  final=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$1" | tail -n 1 | awk '{print $2}' || true)
  if [[ -n "$final" ]]; then
    echo "$final"
    return
  fi
  grep -oE '^#[0-9]+' "$1" | tr -d '#' | sort -n | tail -n 1 || true
}

# Runs `target` for `seconds` in all, starting it again after each finding.
fuzz_target() {
  local target=$1 seconds=$2 max_len=$3
  shift 3
  local logs="build/fuzz/logs/$target"
  mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target" "$logs"
  local deadline=$((SECONDS + seconds)) run=0 executions=0 found=0
  echo "== $target for ${seconds}s"
  while ((SECONDS < deadline)); do
    run=$((run + 1))
    local log="$logs/run-$run.log" status=0
    "build/fuzz/$target" -max_total_time=$((deadline - SECONDS)) -max_len="$max_len" -timeout=20 \
      -rss_limit_mb=4096 -artifact_prefix="build/fuzz/findings/$target/" -print_final_stats=1 \
      "build/fuzz/corpus/$target" "$@" >"$log" 2>&1 || status=$?
    local count
    count=$(executions_in "$log")
    executions=$((executions + ${count:-0}))
    if ((status == 0)); then
      break
    fi
    found=$((found + 1))
    local input kind
    input=$(grep -o 'Test unit written to .*' "$log" | tail -n 1 | sed 's/^Test unit written to //' || true)
    kind=$(grep -m 1 '^SUMMARY: ' "$log" | sed 's/^SUMMARY: //' || true)
    [[ -n "$kind" ]] || kind="exit status $status"
    if [[ -n "$input" && -f "$input" ]]; then
      cp "$log" "$input.log"
    else
      input="(none written)"
    fi
    printf '%s\t%s\t%s\t%s\n' "$target" "$kind" "$input" "$log" >>"$findings"
    echo "   finding: $kind"
    echo "   input: $input; report: $log"
    if ! grep -q 'INITED' "$log"; then
      # The seeds themselves fail: starting again would only repeat it.
      echo "   the seeds fail before fuzzing starts; $target stops here"
      break
    fi
  done
  printf '%s\t%s\t%s\t%s\n' "$target" "$executions" "$run" "$found" >>"$totals"
  echo "   $executions executions in $run runs, $found findings"
}

if [[ "${1:-}" == "--run" ]]; then
  seconds="${2:-180}"
  mkdir -p build/fuzz/findings
  : >"$findings"
  : >"$totals"
  for target in ${FUZZ_TARGETS:-ManifestFuzzer PackageFuzzer PSDReaderFuzzer PSDDescriptorFuzzer PictureReaderFuzzer}; do
    max_len=65536
    case $target in
      ManifestFuzzer) seeds=(build/fuzz/seeds/manifest) ;;
      PSDReaderFuzzer) seeds=(build/fuzz/seeds/psd) ;;
      PSDDescriptorFuzzer) seeds=(build/fuzz/seeds/descriptor) ;;
      PictureReaderFuzzer)
        seeds=(build/fuzz/seeds/picture)
        [[ -n "$corpus" ]] && seeds+=("$corpus")
        # Real pictures run to a few megabytes.
        max_len=4194304 ;;
      *) seeds=(build/fuzz/seeds/package) ;;
    esac
    fuzz_target "$target" "$seconds" "$max_len" "${seeds[@]}"
  done

  echo
  echo "== Executions"
  while IFS=$'\t' read -r target executions runs found; do
    echo "$target: $executions executions in $runs runs, $found findings"
  done <"$totals"
  if [[ ! -s "$findings" ]]; then
    echo "== No findings"
    exit 0
  fi
  echo
  echo "== Findings"
  while IFS=$'\t' read -r target kind input log; do
    echo "-- $target: $kind"
    echo "   input: $input"
    echo "   report: $log"
    # The report from its first line, every stack frame included.
    awk '/ERROR: |runtime error: |^==[0-9]+== *ERROR/ { shown = 1 } shown' "$log" | sed 's/^/   | /'
  done <"$findings"
  exit 1
fi
