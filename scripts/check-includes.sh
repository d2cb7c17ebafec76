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
for top in src tests bench; do
  while IFS= read -r file; do
    folder=$(cut -d/ -f2 <<<"$file")
    own=${rank[$folder]:-}
    if [[ -z "$own" ]]; then
      [[ $top == src ]] && { echo "$file: folder '$folder' is not in VELMORA_LIBRARY_ORDER"; status=1; }
      continue
    fi
    while IFS= read -r included; do
      library=${included%%/*}
      their=${rank[$library]:-}
      [[ -z "$their" ]] && continue
      if ((their > own)); then
        echo "$file includes $included: '$library' is not below '$folder'"
        status=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
  done < <(find "$top" -name '*.h' -o -name '*.cpp' | sort)
done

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
