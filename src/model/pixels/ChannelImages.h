// ChannelImages: the red, green, blue and alpha channels of a picture as four grey pictures.
#pragma once

#include <QImage>

#include <array>

namespace velmora {

/// Four opaque grey pictures the size of `image`, in the order red, green,
/// blue, alpha: each pixel is (v, v, v, 255), v being that channel of the
/// picture's pixel as 8-bit straight (not premultiplied) RGBA; for alpha, the
/// alpha. They are Format_RGBX8888 with rows of exactly width × 4 bytes.
/// Throws ExportError::render for an empty picture or when a bitmap cannot
/// be made.
std::array<QImage, 4> extractChannelImages(const QImage& image);

} // namespace velmora
