#!/usr/bin/env bash
# Installs the editor's desktop entry and the project package type into the
# user's data folder, so the desktop opens pictures and projects with it.
# usage: scripts/install-desktop.sh <path of the velmora executable>
set -euo pipefail
cd "$(dirname "$0")/.."

APP=$(realpath "$1")
DATA=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$DATA/applications" "$DATA/mime/packages"

sed "s|@EXEC@|$APP|" resources/velmora.desktop.in >"$DATA/applications/velmora.desktop.new"
mv "$DATA/applications/velmora.desktop.new" "$DATA/applications/velmora.desktop"
cp resources/velmora-mime.xml "$DATA/mime/packages/velmora.xml"

if command -v update-mime-database >/dev/null; then
  update-mime-database "$DATA/mime" >/dev/null 2>&1 || true
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$DATA/applications" >/dev/null 2>&1 || true
fi
