#!/usr/bin/env bash
# Adds up what scripts/run-tests.sh left in a results folder, test by test:
# names every failed test (with the entry that ran it) and every failure that
# is no test's, and ends with the line "tests: N passed, N failed".
# Exits non-zero when anything failed or no test ran.
#   test-results.sh <results folder> [names of failed entries...]
# The failed entries are those the test runner reported; one that left no
# record of its own failure is counted as a failure under its name.
set -euo pipefail
results=$1
shift

shopt -s nullglob
xml=("$results"/*.xml)
records=("$results"/*.results)
failures=("$results"/*.failures)

{
  # GoogleTest's reports: one testcase element a test, a failure element in
  # it when the test failed.
  for file in "${xml[@]}"; do
    entry=$(basename "$file" .xml)
    awk -v entry="${entry%.*}" '
      function attribute(name,   pattern) {
        pattern = " " name "=\"[^\"]*\""
        if (!match(current, pattern)) return ""
        return substr(current, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
      }
      function finish() {
        if (current == "") return
        if (attribute("status") == "notrun") outcome = ""
        else if (failed) outcome = "failed"
        else if (attribute("result") == "skipped") outcome = "skipped"
        else outcome = "passed"
        if (outcome != "") print outcome, attribute("classname") "." attribute("name"), entry
        current = ""
      }
      /^    <testcase / { finish(); current = $0; failed = 0; if ($0 ~ /\/>$/) finish(); next }
      /^      <failure / { failed = 1 }
      /^    <\/testcase>/ { finish() }
      END { finish() }' "$file"
  done
  # The outcomes of runs that died, read from their output.
  for file in "${records[@]}"; do
    entry=$(basename "$file" .results)
    sed "s/\$/ ${entry%.*}/" "$file"
  done
  for file in "${failures[@]}"; do
    sed 's/^/other /' "$file"
  done
  # Entries the runner reported as failed without a record of why.
  for entry in "$@"; do
    if ! compgen -G "$results/$entry.*.xml" >/dev/null && ! compgen -G "$results/$entry.*.results" >/dev/null &&
      [[ ! -s "$results/$entry.failures" ]]; then
      echo "other $entry: failed without a report"
    fi
  done
} | awk '
  $1 == "passed" { ++passed }
  $1 == "skipped" { ++passed; ++skipped }
  $1 == "failed" { ++failed; $1 = ""; $NF = "(" $NF ")"; names[failed] = "FAILED" $0 }
  $1 == "other" { ++failed; $1 = ""; names[failed] = "FAILED:" $0 }
  END {
    for (i = 1; i <= failed; ++i) print names[i]
    if (skipped) printf "%d of the passed tests skipped themselves\n", skipped
    printf "tests: %d passed, %d failed\n", passed, failed
    exit (failed > 0 || passed == 0)
  }'
