#!/usr/bin/env bash
# Starts the editor on a virtual display with a picture, waits until it is
# drawn and saves a screenshot of the whole screen, so anyone can look at what
# a user sees. Not part of the tests.
# usage: scripts/smoke.sh [picture] [screenshot.png]
# Without a picture it draws one of its own (build/smoke-picture.png), so it
# runs in any clone.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SHOT=$(realpath -m "${2:-$ROOT/build/smoke.png}")
if [[ $# -ge 1 ]]; then
  PICTURE=$(realpath "$1")
else
  PICTURE="$ROOT/build/smoke-picture.png"
  mkdir -p "$(dirname "$PICTURE")"
  # A 640 × 400 landscape: a sky that darkens upwards, a sun, two hills.
  python3 - "$PICTURE" <<'PYTHON'
import math, struct, sys, zlib
width, height = 640, 400
rows = []
for y in range(height):
    row = bytearray(b"\0")
    for x in range(width):
        t = y / height
        r, g, b = int(70 + 150 * t), int(120 + 110 * t), int(200 + 40 * t)
        if math.hypot(x - 470, y - 120) < 52:
            r, g, b = 255, 214, 90
        if y > 300 + 40 * math.sin(x / 90):
            r, g, b = 60, int(140 - 30 * t), 70
        if y > 340 + 25 * math.cos(x / 60 + 1):
            r, g, b = 40, 100, 50
        row += bytes((r, g, b))
    rows.append(bytes(row))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PYTHON
fi

BUILD_DIR="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target velmora
mkdir -p "$(dirname "$SHOT")"

export VELMORA_INSTANCE_NAME="velmora-smoke-$$"
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
# The screenshot is taken from inside the virtual display's session: start
# the editor, give it time to open the picture, grab the screen, stop it.
xvfb-run -a -s "-screen 0 1400x900x24" bash -c '
  "$0" "$1" &
  app=$!
  sleep 6
  xwd -root -silent >"$2.xwd"
  kill "$app"
  wait "$app" 2>/dev/null || true
' "$BUILD_DIR/src/app/velmora" "$PICTURE" "$SHOT"
# A 24-bit XWD dump of the screen, rewritten as PNG.
python3 "$ROOT/scripts/xwd-to-png.py" "$SHOT.xwd" "$SHOT"
rm -f "$SHOT.xwd"
echo "screenshot: $SHOT"
