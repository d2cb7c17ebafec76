#!/usr/bin/env bash
# Fails when a file includes a header of a library that is not below its own,
# when a build file compiles sources of another folder into its library, or
# when a kernel includes a Qt header.
# The order of the libraries is the one list in src/CMakeLists.txt; tests and
# benchmarks of a folder may use that folder's library and those below it.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t order < <(sed -n '/^set(VELMORA_LIBRARY_ORDER/,/^)/p' src/CMakeLists.txt | sed '1d;$d' | tr -d ' ')
declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z "${rank[$folder]:-}" ]]; then
    echo "src/$folder: folder '$folder' is not in VELMORA_LIBRARY_ORDER"
    status=1
  fi
done
# One pass over every source: a file's folder is its second path part.
find src tests bench \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z | xargs -0 awk -v order="${order[*]}" '
  BEGIN {
    n = split(order, names, " ")
    for (i = 1; i <= n; ++i) rank[names[i]] = i
  }
  FNR == 1 {
    split(FILENAME, parts, "/")
    folder = parts[2]
    own = (folder in rank) ? rank[folder] : 0
  }
  own && match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*\/[^"]*"/) {
    line = substr($0, RSTART, RLENGTH)
    sub(/^[^"]*"/, "", line)
    sub(/"$/, "", line)
    library = line
    sub(/\/.*/, "", library)
    if ((library in rank) && rank[library] > own) {
      print FILENAME " includes " line ": \x27" library "\x27 is not below \x27" folder "\x27"
      bad = 1
    }
  }
  END { exit bad }' || status=1

# A library is built from its own folder alone.
if grep -rn --include=CMakeLists.txt -E 'target_sources|\.\./|\$\{CMAKE_CURRENT_SOURCE_DIR\}/\.\.' src; then
  echo "a build file under src/ adds sources from another folder"
  status=1
fi

# Kernels are plain C++ on raw buffers: no Qt header.
if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' src/kernels; then
  echo "a kernel under src/kernels includes a Qt header"
  status=1
fi

if ((status == 0)); then echo "include check: every library uses only those below it"; fi
exit $status
