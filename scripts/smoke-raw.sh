#!/usr/bin/env bash
# Opens a camera-raw file from the command line on a virtual display and goes
# through its import as a user would: a screenshot of the develop dialog,
# Return (Import), a screenshot of the imported layer, then Ctrl+S saves the
# project into a scratch folder and the package is checked. Not part of the
# tests.
# usage: scripts/smoke-raw.sh [file.dng] [output folder]
# BUILD_DIR picks the build whose editor runs (default build/release).
set -euo pipefail
ROOT=${ROOT:-$(cd "$(dirname "$0")/.." && pwd)}
OUT=$(realpath -m "${2:-$ROOT/build/smoke-raw}")
mkdir -p "$OUT"
RAW="${1:-}"
if [[ -z "$RAW" ]]; then
  RAW="$OUT/Landscape.dng"
  python3 "$ROOT/scripts/write-test-dng.py" "$RAW"
fi
RAW=$(realpath "$RAW")

BUILD_DIR="${BUILD_DIR:-$ROOT/build/release}"
if [[ "$BUILD_DIR" == "$ROOT/build/release" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" --target velmora -- -l 14
fi
command -v xdotool >/dev/null || { echo "xdotool is missing: scripts/setup.sh installs it" >&2; exit 1; }

export VELMORA_INSTANCE_NAME="velmora-smoke-raw-$$"
export XDG_CONFIG_HOME=$(mktemp -d)
SAVED="$OUT/Saved"
rm -rf "$SAVED.tess"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  app_binary=$0 raw=$1 out=$2 saved=$3
  "$app_binary" "$raw" &
  app=$!
  # Waits up to $2 seconds for a window titled $1.
  wait_for() {
    for _ in $(seq $(($2 * 4))); do
      xdotool search --name "$1" >/dev/null 2>&1 && return 0
      sleep 0.25
    done
    return 1
  }
  wait_for "^Camera Raw$" 60 || echo "no develop dialog" >&2
  sleep 3
  xwd -root -silent >"$out/1-develop.xwd"
  # No window manager runs: keys go to the window given the input focus.
  press() {
    local window
    window=$(xdotool search --name "$1" | tail -1)
    xdotool windowfocus --sync "$window"
    shift
    xdotool "$@"
  }
  press "^Camera Raw$" key Return
  for _ in $(seq 240); do
    xdotool search --name "^Camera Raw$" >/dev/null 2>&1 || break
    sleep 0.25
  done
  sleep 3
  xwd -root -silent >"$out/2-imported.xwd"
  press "Velmora" key ctrl+s
  wait_for "^Save Project$" 20 || echo "no save panel" >&2
  sleep 1
  press "^Save Project$" key ctrl+a
  xdotool type --delay 20 "$saved"
  xdotool key Return
  for _ in $(seq 120); do
    [[ -d "$saved.tess" ]] && break
    sleep 0.25
  done
  sleep 1
  xwd -root -silent >"$out/3-saved.xwd"
  kill "$app"
  wait "$app" 2>/dev/null || true
' "$BUILD_DIR/src/app/velmora" "$RAW" "$OUT" "$SAVED"
for shot in 1-develop 2-imported 3-saved; do
  python3 "$ROOT/scripts/xwd-to-png.py" "$OUT/$shot.xwd" "$OUT/$shot.png"
  rm -f "$OUT/$shot.xwd"
  echo "screenshot: $OUT/$shot.png"
done
if [[ -d "$SAVED.tess" ]]; then
  echo "saved: $SAVED.tess"
else
  echo "the project was not saved" >&2
  exit 1
fi
