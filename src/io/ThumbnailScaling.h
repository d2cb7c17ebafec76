// Box-filtered reduction of a picture to a thumbnail.
#pragma once

#include <QImage>

namespace velmora {

/// `image` (Format_RGBA8888_Premultiplied) reduced to fit `side` × `side`:
/// each side times min(side ÷ longer side, 1), truncated and at least 1. Each
/// thumbnail pixel is the mean of the premultiplied pixels it covers. Throws
/// ExportError::render when the bitmap cannot be made.
QImage scaledThumbnail(const QImage& image, int side);

/// `image` (Format_RGBA8888_Premultiplied) reduced to exactly `size` (each
/// side between 1 and the image's), each pixel the mean of the premultiplied
/// pixels it covers. Throws ExportError::render when the bitmap cannot be
/// made.
QImage scaledThumbnail(const QImage& image, QSize size);

} // namespace velmora
