#!/usr/bin/env bash
# Installs the Debian 12 packages Velmora builds with, when any is missing.
# Idempotent: runs apt-get only when something must be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-tools-dev
  qt6-l10n-tools qt6-translations-l10n qt6-image-formats-plugins libgl-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev libheif-dev
  libopenexr-dev libgif-dev libraw-dev liblcms2-dev libgs-common zlib1g-dev
  libpolyclipping-dev pngcheck libtiff-tools openexr libimagequant-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev clang-format fonts-dejavu-core fonts-wqy-microhei
  libfontconfig-dev liblzma-dev
  xvfb xauth x11-apps xdotool shared-mime-info libxkbcommon-dev xkb-data
  python3-psd-tools
  libopencv-dev python3-onnx
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
