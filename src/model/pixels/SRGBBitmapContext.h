// SRGBBitmapContext: the 8-bit bitmap that pixel edits draw an image into.
#pragma once

#include <QImage>

namespace velmora {

/// A new 8-bit sRGB bitmap (Format_RGBA8888_Premultiplied: bytes R, G, B, A,
/// 4 × width bytes a row) holding `image`, its own pixels to write. Throws
/// ExportError::render when the image is empty or the bitmap cannot be made.
QImage makeSRGBBitmapContext(const QImage& image);

} // namespace velmora
