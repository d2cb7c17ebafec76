#!/usr/bin/env bash
# Installs what is missing, builds the editor in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
BUILD_DIR=build/release
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

APP="$BUILD_DIR/src/app/velmora"
if [[ ! -x "$APP" ]]; then
  echo "The editor's application shell is not built yet; only the engine libraries exist." >&2
  exit 1
fi
exec "$APP" "$@"
