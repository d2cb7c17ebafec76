// Thumbnail: the small picture of an image shown in the layer and asset lists.
#pragma once

#include <QImage>

namespace velmora {

/// The longest side of a thumbnail, in pixels.
inline constexpr int thumbnailSide = 96;

/// `image` scaled by min(96 / longer side, 1), each side rounded and at least
/// one pixel, without interpolation, as an 8-bit sRGB premultiplied RGBA image.
/// Throws ExportError::render when the image is empty or a bitmap cannot be made.
QImage makeThumbnail(const QImage& image);
/// The same thumbnail of an image whose rows outside `firstRow` …
/// `endRow` − 1 are all zero bytes, made without reading those rows: a large
/// picture of little ink (a text box) maps no more of its pages for it than
/// its ink holds.
QImage makeThumbnail(const QImage& image, int firstRow, int endRow);

} // namespace velmora
