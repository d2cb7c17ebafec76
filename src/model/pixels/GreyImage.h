// GreyImage: 8-bit grey images read into and written from float planes, and the
// guided-filter refinement of a grey mask.
#pragma once

#include "kernels/planes/GreyPlane.h"

#include <QImage>

namespace velmora {

/// The image drawn, scaled to fill width × height with high-quality
/// interpolation, into an 8-bit grey bitmap that starts black; each byte b
/// becomes b / 255 (transparent parts read 0). Throws ExportError::render.
GreyPlane greyFloatPixels(const QImage& image, int width, int height);

/// An 8-bit grey image (Format_Grayscale8) with each value v written as
/// v × 255 + 0.5 clamped to 0 … 255 and truncated; NaN gives 0. Throws
/// ExportError::render when the plane is too short or the image cannot be made.
QImage greyImageFromFloats(const GreyPlane& plane, int width, int height);

/// Refines a grey mask so its edges follow the guide photograph: both are
/// filtered at a working size whose longer side is at most `maximumSide`
/// (never enlarged) with the radius scaled alike (each at least 1) and
/// ε = 0.0001, and the result is scaled back to the mask's pixel size.
QImage guidedFilterMask(const QImage& mask, const QImage& guide, double radius, double maximumSide);

} // namespace velmora
