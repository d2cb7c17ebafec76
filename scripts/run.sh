#!/usr/bin/env bash
# Installs what is missing, builds the editor in Release, installs its desktop
# entry for this user and starts it with the files given (relative names are
# taken from the folder the script is started in).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

bash "$ROOT/scripts/setup.sh"
BUILD_DIR="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

APP="$BUILD_DIR/src/app/velmora"
bash "$ROOT/scripts/install-desktop.sh" "$APP"
exec "$APP" "$@"
