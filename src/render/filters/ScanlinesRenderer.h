// ScanlinesRenderer: the Scanlines filter over a picture: its lines drawn by the scanline kernel
// and the phosphor glow around them.
#pragma once

#include "model/adjustments/ScanlinesSettings.h"

#include <QImage>

namespace velmora {

/// How the glow is blurred for a line spacing s: at a scale reduced by
/// max(⌊(3s + 3) / 4⌋, 1) with a Gaussian of that scale's (3s + 3) / scale.
struct ScanlineGlowBlur {
  int downscale = 1;
  double sigma = 1;
};
ScanlineGlowBlur scanlineGlowBlur(double lineSpacing);

/// `source` drawn as scan lines as `settings` say (clamped first), 8-bit
/// premultiplied and the source's size; a glow above 0 then adds the glow.
/// Throws ExportError::render when a buffer cannot be had or a kernel fails.
QImage renderScanlines(const QImage& source, const ScanlinesSettings& settings);

/// `lines` (8-bit premultiplied) brightened by its own blur (edge pixels
/// repeating beyond the picture) with strength glow / 100 × 2.5 of the
/// clamped `settings`. Throws as renderScanlines.
QImage addScanlineGlow(const QImage& lines, const ScanlinesSettings& settings);

} // namespace velmora
