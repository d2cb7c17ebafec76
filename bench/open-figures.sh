#!/usr/bin/env bash
# What opening each picture file costs, as File ▸ Open opens it: runs the
# Release open tool (bench/workspace/PictureOpenCase.cpp) on every file under
# DIR, three times each, on one core (OPEN_CORE) within an address space
# of 8 GiB (ulimit -v), under GNU time, and prints one row a file: its path
# under DIR, its bytes, the outcome (the canvas opened or the message of the
# refusal), the CPU seconds (user + system) and the peak resident memory in
# MB of each run, and the wall seconds of the first.
#
#   bench/open-figures.sh DIR
#
# OPEN_TOOL names the tool (default build/rel/bench/velmora_picture_open_case,
# built by `cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release
# -DVELMORA_TESTS=OFF -DVELMORA_BENCH=ON` and `cmake --build build/rel
# --target velmora_picture_open_case`); OPEN_SECONDS the wall seconds a run
# may take before it is killed (600), OPEN_RUNS the runs a file (3),
# OPEN_CORE the processor it runs on (0).
set -euo pipefail

if [[ $# -ne 1 || ! -d "$1" ]]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=${1%/}
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${OPEN_TOOL:-$root/build/rel/bench/velmora_picture_open_case}
if [[ ! -x "$tool" ]]; then
  echo "no open tool at $tool; build the target velmora_picture_open_case in build/rel" >&2
  exit 1
fi
limit_seconds=${OPEN_SECONDS:-600}
runs=${OPEN_RUNS:-3}
core=${OPEN_CORE:-0}
# 8 GiB, in the KiB ulimit counts.
address_limit=$((8 << 20))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the tool once on $1; sets `outcome`, `cpu`, `rss_mb` and `wall`.
run_once() {
  local file=$1 status=0
  (
    ulimit -v "$address_limit"
    exec taskset -c "$core" /usr/bin/time -f '%U %S %M %e' -o "$work/time" \
      timeout --foreground -s KILL "$limit_seconds" "$tool" open "$file"
  ) >"$work/out" 2>"$work/err" || status=$?
  local user=0 sys=0 rss=0
  wall=""
  read -r user sys rss wall < <(grep -E '^[0-9.]+ [0-9.]+ [0-9]+ [0-9.]+$' "$work/time" | tail -n 1) ||
    true
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
  rss_mb=$(awk -v k="$rss" 'BEGIN { printf "%.0f", k / 1024 }')
  # The tool's one line, without the seconds it measured itself.
  outcome=$(grep -E '^(opened|refused) ' "$work/out" | tail -n 1 |
    sed -E 's/^opened ([0-9]+) x ([0-9]+) in [0-9.]+ s$/opened \1 × \2/; s/^refused in [0-9.]+ s: /refused: /' || true)
  if [[ -z "$outcome" ]]; then
    if ((status == 137)); then
      outcome="killed: no answer within ${limit_seconds} s"
    else
      outcome="no outcome (exit status $status): $(tail -n 1 "$work/err")"
    fi
  fi
}

rows="$work/rows"
printf 'file\tbytes\toutcome\tCPU s (user+sys)\tmax RSS MB\twall s\n' >"$rows"
while IFS= read -r -d '' file; do
  cpus=() rsses=() outcomes=() first_wall=""
  for ((i = 0; i < runs; i++)); do
    run_once "$file"
    cpus+=("$cpu")
    rsses+=("$rss_mb")
    outcomes+=("$outcome")
    [[ -n "$first_wall" ]] || first_wall=$wall
  done
  shown=${outcomes[0]}
  for other in "${outcomes[@]}"; do
    [[ "$other" == "${outcomes[0]}" ]] || shown="$shown (the runs differ: $other)"
  done
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${file#"$dir"/}" "$(stat -c %s "$file")" "$shown" \
    "${cpus[*]}" "${rsses[*]}" "$first_wall" >>"$rows"
done < <(find "$dir" -type f -print0 | sort -z)
column -t -s $'\t' "$rows"
