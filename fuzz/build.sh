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
# Every target runs its whole time whatever it finds: a finding does not
# stop it, and it goes on with new inputs from the corpus grown so far. Each
# run has folders of its own, named after the time it started
# (build/fuzz/findings/<run>, build/fuzz/logs/<run>; build/fuzz/findings/latest
# is the newest), so the findings and logs of earlier runs stay as they were.
# A run's findings are sorted by kind (what went wrong and the top three
# frames of its stack); the first three inputs of each kind are kept
# (build/fuzz/findings/<run>/<target>/crash-…, timeout-…, oom-…), each with
# the report of its run alone beside it (<input>.log), and the rest removed.
# Each kind is listed once at the end with its first report and the earlier
# runs that found it too, and the script then fails. FUZZ_TARGETS names the
# targets to run (all by default), JOBS the parallel compiles (4),
# FUZZ_FORKS the inputs run at once (1), FUZZ_KEEP the inputs kept of each
# kind (3). Not part of CI.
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

# The inputs of one kind of finding that are kept.
keep_per_kind=${FUZZ_KEEP:-3}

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

# A finding's kind from the report of its input run alone: what the
# sanitizer or libFuzzer says it is, and the top three frames of its stack
# (function and source line) below the sanitizer's and libFuzzer's own.
signature_of() {
  awk '
    /^SUMMARY: / && kind == "" {
      tool = $2
      sub(/:$/, "", tool)
      kind = tool " " $3
    }
    /^ *#[0-9]+ 0x[0-9a-f]+ in / && frames < 3 && !done {
      line = $0
      sub(/^ *#[0-9]+ 0x[0-9a-f]+ in /, "", line)
      if (line ~ /^(__sanitizer|__asan|__ubsan|__interceptor|__lsan|__msan|fuzzer::|abort|raise|gsignal|__GI_|__libc|__assert|__pthread|pthread_kill|__cxa|std::terminate|__gnu_cxx::__verbose|operator new|operator delete|malloc|calloc|realloc|free|__memcpy|__memmove|__memset|memcpy|memmove|memset)/) next
      sub(/ \(BuildId: [0-9a-f]+\)$/, "", line)
      sub(/:[0-9]+$/, "", line) # the column
      signature = signature " <- " line
      frames++
      # The entry of the fuzz target is as deep as a stack of ours goes.
      if (line ~ /^LLVMFuzzerTestOneInput/) done = 1
    }
    # Only the first stack: the one where it went wrong.
    /^$/ && frames > 0 { done = 1 }
    END {
      if (kind == "") kind = "does not fail when run alone"
      print kind signature
    }' "$1"
}

# Runs `target` for `seconds`: in one process until its first finding, then
# for the time left in one libFuzzer run that goes on after each finding
# (fork mode: the inputs run in child processes, one at a time unless
# FUZZ_FORKS says more, and a child that fails is replaced by a new one that
# goes on from the corpus grown so far; each child loads its share of the
# corpus, which costs a target of large seeds much of its speed, hence the
# plain run first). Then each input written is run once more alone for its
# report, and the inputs are sorted by kind: the first $keep_per_kind of a
# kind are kept, with their reports beside them (<input>.log), the rest
# removed.
fuzz_target() {
  local target=$1 seconds=$2 max_len=$3
  shift 3
  local logs="$run_logs/$target" found="$run_findings/$target"
  mkdir -p "build/fuzz/corpus/$target" "$found" "$logs"
  echo "== $target for ${seconds}s"
  local limits=(-timeout=20 -rss_limit_mb=4096)
  local common=(-max_len="$max_len" "${limits[@]}" -artifact_prefix="$found/"
    -print_final_stats=1 "build/fuzz/corpus/$target" "$@")
  local deadline=$((SECONDS + seconds)) status=0 executions=0 seen="" ran
  "build/fuzz/$target" -max_total_time="$seconds" "${common[@]}" >"$logs/run.log" 2>&1 ||
    status=$?
  ran=$(executions_in "$logs/run.log")
  executions=$((executions + ${ran:-0}))
  if ((status != 0)); then
    seen="the first finding at $((seconds - (deadline - SECONDS)))s"
    if ! grep -q 'INITED' "$logs/run.log"; then
      seen="$seen (a seed)"
    fi
    if ((SECONDS < deadline)); then
      local log="$logs/after-first-finding.log"
      status=0
      "build/fuzz/$target" -fork="${FUZZ_FORKS:-1}" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_total_time=$((deadline - SECONDS)) "${common[@]}" >"$log" 2>&1 ||
        status=$?
      ran=$(executions_in "$log")
      executions=$((executions + ${ran:-0}))
      # The last progress line counts the failed children: "oom/timeout/crash: 0/1/5".
      seen="$seen, then out-of-memory/timeout/crash runs $(grep -oE 'oom/timeout/crash: [0-9]+/[0-9]+/[0-9]+' "$log" | tail -n 1 | awk '{print $2}' || true)"
      # The run ends with the status of its last child; it ended as it
      # should when it says so.
      if ! grep -q '^INFO: exiting: ' "$log"; then
        echo "   the run after the first finding failed (exit status $status); its log: $log"
        printf '%s\t%s\t%s\t%s\t%s\n' "$target" "the run failed (exit status $status)" 1 \
          "(none)" "$log" >>"$findings"
      fi
    fi
  fi
  seen=${seen:-no finding}
  # Each kind: how many inputs showed it, the inputs kept.
  declare -A count=() kept=() report=()
  local input
  while IFS= read -r input; do
    # Slow inputs (slow-unit-…) that did not fail are left where they are.
    case $(basename "$input") in
      crash-* | timeout-* | oom-* | leak-*) [[ "$input" != *.log && -f "$input" ]] || continue ;;
      *) continue ;;
    esac
    # In a shell of its own, which says in the report, not here, how it ended.
    sh -c '"$@" || exit $?' run "build/fuzz/$target" "${limits[@]}" "$input" >"$input.log" 2>&1 ||
      true
    local kind
    kind=$(signature_of "$input.log")
    count[$kind]=$((${count[$kind]:-0} + 1))
    if ((count[$kind] <= keep_per_kind)); then
      kept[$kind]="${kept[$kind]:-}${kept[$kind]:+ }$input"
      [[ -n "${report[$kind]:-}" ]] || report[$kind]="$input.log"
    else
      rm -f "$input" "$input.log"
    fi
  done < <(ls -tr "$found" 2>/dev/null | sed "s|^|$found/|")
  local kind
  for kind in "${!count[@]}"; do
    printf '%s\t%s\t%s\t%s\t%s\n' "$target" "$kind" "${count[$kind]}" "${kept[$kind]}" \
      "${report[$kind]}" >>"$findings"
  done
  printf '%s\t%s\t%s\t%s\n' "$target" "$executions" "$seen" "${#count[@]}" >>"$totals"
  echo "   $executions executions; $seen; ${#count[@]} kinds of findings"
}

if [[ "${1:-}" == "--run" ]]; then
  seconds="${2:-180}"
  # This run's folders, never an earlier run's: named after the time it
  # started, with a number added when another run started in that second.
  mkdir -p build/fuzz/findings build/fuzz/logs
  stamp=$(date +%Y%m%d-%H%M%S)
  run=$stamp
  for ((n = 2; ; n++)); do
    mkdir "build/fuzz/findings/$run" 2>/dev/null && break
    run="$stamp-$n"
  done
  run_findings="build/fuzz/findings/$run"
  run_logs="build/fuzz/logs/$run"
  mkdir -p "$run_logs"
  ln -sfn "$run" build/fuzz/findings/latest
  echo "this run's findings: $run_findings, its logs: $run_logs"
  # One line per kind of finding: target, what it is, how many inputs
  # showed it, the inputs kept, the report of the first.
  findings="$run_findings/list.tsv"
  # One line per target: target, executions, when it first found something
  # and the failed runs after, kinds of findings.
  totals="$run_findings/totals.tsv"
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
  while IFS=$'\t' read -r target executions seen kinds; do
    echo "$target: $executions executions, $seen, $kinds kinds of findings"
  done <"$totals"
  if [[ ! -s "$findings" ]]; then
    echo "== No findings"
    exit 0
  fi
  echo
  echo "== Findings, one kind each"
  while IFS=$'\t' read -r target kind inputs kept log; do
    echo "-- $target: $kind"
    echo "   inputs: $inputs, kept: $kept"
    echo "   report: $log"
    # The same target and kind in the lists of earlier runs.
    earlier=""
    for list in build/fuzz/findings/*/list.tsv; do
      [[ -f "$list" && "$list" != "$findings" && ! -L "$(dirname "$list")" ]] || continue
      if TARGET=$target KIND=$kind awk -F'\t' '$1 == ENVIRON["TARGET"] && $2 == ENVIRON["KIND"] { found = 1 } END { exit !found }' "$list"; then
        earlier="$earlier${earlier:+ }$(basename "$(dirname "$list")")"
      fi
    done
    [[ -z "$earlier" ]] || echo "   found by earlier runs too: $earlier"
    # The first report from its first line, its first stack whole.
    awk '/ERROR: |runtime error: |^==[0-9]+== *ERROR|^ALARM: / { shown = 1 } shown && /^$/ && stack { exit } shown { print; if ($0 ~ /^ *#[0-9]+ /) stack = 1 }' "$log" | sed 's/^/   | /'
  done <"$findings"
  exit 1
fi
