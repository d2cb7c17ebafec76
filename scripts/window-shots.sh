#!/usr/bin/env bash
# Saves three screens of the editor window as drawn on a virtual X display at
# 1400 × 900: the move tool's bar during a free transform at 152.42 %, the
# Shape bar in Ellipse mode and the Camera Raw panel docked beside the
# canvas. Not part of the tests.
# usage: scripts/window-shots.sh [picture] [output folder] [build folder]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(realpath -m "${2:-$ROOT/build/window-shots}")
BUILD_DIR=$(realpath -m "${3:-$ROOT/build/release}")
if [[ $# -ge 1 ]]; then
  PICTURE=$(realpath "$1")
else
  # The smoke script's landscape, drawn when missing.
  PICTURE="$ROOT/build/smoke-picture.png"
  [[ -f "$PICTURE" ]] || { echo "no picture: run scripts/smoke.sh once or name one" >&2; exit 2; }
fi
if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$BUILD_DIR" --target velmora_window_shots -- -l 12
mkdir -p "$OUT"
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
  "$BUILD_DIR/tests/velmora_window_shots" "$PICTURE" "$OUT"
