#!/usr/bin/env bash
# Saves a picture of each document dialog (New canvas, Canvas Size, Image
# Size, Trim, Grid) as drawn on a virtual X display, so anyone can look at
# what a user sees. Not part of the tests.
# usage: scripts/dialog-shots.sh [output folder] [build folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(realpath -m "${1:-$ROOT/build/dialog-shots}")
BUILD_DIR=$(realpath -m "${2:-$ROOT/build/asan}")
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build "$BUILD_DIR" --target velmora_dialog_shots -- -l 12
mkdir -p "$OUT"
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$BUILD_DIR/tests/velmora_dialog_shots" "$OUT"
