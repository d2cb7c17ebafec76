#!/usr/bin/env bash
# Runs one test entry: a GoogleTest executable, or the shard of it that
# GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX pick, in one process.
#   run-tests.sh <results folder> <entry name> <executable> [arguments...]
# Leaves in the results folder, for scripts/test-results.sh to add up:
#   <entry>.<n>.xml      GoogleTest's report of run n
#   <entry>.<n>.results  "passed|failed|skipped <test>" lines of a run that died
#   <entry>.failures     failures that are no test's (an exit code after all passed)
# A run dies in a test when a sanitizer aborts it, a signal ends it, or the test
# prints nothing for VELMORA_TEST_STALL_SECONDS (300): that test is recorded as
# failed and the entry's tests that never ran go on in a new process, so a crash
# names its test and hides no other failure.
set -uo pipefail

results=$1 entry=$2 exe=$3
shift 3
args=("$@")
stall=${VELMORA_TEST_STALL_SECONDS:-300}
shards=${GTEST_TOTAL_SHARDS:-1} shard=${GTEST_SHARD_INDEX:-0}
mkdir -p "$results"
rm -f "$results/$entry".*

# run <n> [arguments...]: runs the executable once; prints its output; sets rc.
run() {
  local n=$1
  shift
  local log="$results/$entry.$n.log"
  "$exe" "$@" --gtest_output="xml:$results/$entry.$n.xml" >"$log" 2>&1 &
  local pid=$!
  (
    while sleep 10; do
      if (($(date +%s) - $(stat -c %Y "$log") > stall)); then
        echo "stalled" >"$results/$entry.$n.stalled"
        kill -KILL "$pid"
        exit
      fi
    done
  ) >/dev/null 2>&1 &
  local watchdog=$!
  wait "$pid"
  rc=$?
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
  cat "$log"
}

# The outcome of every test a log reports, and the test it died in.
# outcomes_of_log <log> <how it died>
outcomes_of_log() {
  local how=$2
  awk -v how="$how" '
    match($0, /\[ RUN      \] [^ ]+/) { name = substr($0, RSTART + 13, RLENGTH - 13); open = 1 }
    match($0, /\[       OK \] [^ ,]+/) { print "passed " substr($0, RSTART + 13, RLENGTH - 13); open = 0 }
    match($0, /\[  FAILED  \] [^ ,]+/) { if (open) print "failed " substr($0, RSTART + 13, RLENGTH - 13); open = 0 }
    match($0, /\[  SKIPPED \] [^ ,]+/) { if (open) print "skipped " substr($0, RSTART + 13, RLENGTH - 13); open = 0 }
    END { if (open) print "failed " name " (" how ")" }' "$1"
}

# The tests of this entry in order: those the arguments' filter selects, and of
# those the shard's share, counted the way GoogleTest shards.
tests_of_entry() {
  "$exe" "${args[@]}" --gtest_list_tests |
    awk -v total="$shards" -v index_="$shard" '
      /^[^ ]/ { suite = $1 }
      /^  / {
        name = suite $1
        if (name ~ /(^|[.\/])DISABLED_/) next
        if (runnable++ % total == index_) print name
      }'
}

echo "$entry: $exe ${args[*]}"
n=1
run "$n" "${args[@]}"
if [[ -s "$results/$entry.$n.xml" ]]; then
  if ((rc != 0)) && ! grep -q "<failure" "$results/$entry.$n.xml"; then
    echo "$entry: exit code $rc after its tests" >>"$results/$entry.failures"
  fi
  exit "$rc"
fi

# The process died before its report: go on without it, test by test.
unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX
status=1
while :; do
  how="exit code $rc"
  [[ -e "$results/$entry.$n.stalled" ]] && how="no output for ${stall}s"
  log="$results/$entry.$n.log"
  if ! grep -q '\[ RUN      \]' "$log"; then
    echo "$entry: died before any test ($how)" >>"$results/$entry.failures"
    break
  fi
  outcomes_of_log "$log" "$how" >"$results/$entry.$n.results"
  mapfile -t remaining < <(
    tests_of_entry | grep -vxF -f <(cut -d' ' -f2 "$results/$entry".*.results)
  )
  ((${#remaining[@]})) || break
  n=$((n + 1))
  filter=$(
    IFS=:
    echo "${remaining[*]}"
  )
  echo "$entry: going on with the ${#remaining[@]} tests that did not run"
  run "$n" "${args[@]}" --gtest_filter="$filter"
  [[ -s "$results/$entry.$n.xml" ]] && break
done
exit "$status"
