// GreyPlane: single-channel planes of floats and their 8-bit grey images.
#pragma once

#include <QImage>

#include <vector>

namespace velmora {

/// width × height floats, row by row from the top, each row left to right
/// (pixel (x, y) at y × width + x). Nominally 0 (black, transparent) to 1
/// (white, opaque); intermediate values may leave that range. A plane carries
/// no size: every operation is given width and height with it.
using GreyPlane = std::vector<float>;

/// A plane of width × height values, all `value`. Throws ExportError::render
/// when the size is not positive or the memory cannot be had.
GreyPlane makeGreyPlane(int width, int height, float value = 0);

/// The image drawn, scaled to fill width × height with high-quality
/// interpolation, into an 8-bit grey bitmap that starts black; each byte b
/// becomes b / 255 (transparent parts read 0). Throws ExportError::render.
GreyPlane greyFloatPixels(const QImage& image, int width, int height);

/// An 8-bit grey image (Format_Grayscale8) with each value v written as
/// v × 255 + 0.5 clamped to 0 … 255 and truncated; NaN gives 0. Throws
/// ExportError::render when the plane is too short or the image cannot be made.
QImage greyImageFromFloats(const GreyPlane& plane, int width, int height);

} // namespace velmora
