// Box-filtered reduction of a picture to a thumbnail.
#pragma once

#include <QImage>
#include <QRect>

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

/// Brings `thumbnail`, made by `scaledThumbnail` from an image of the same
/// size as `image`, up to date after `changed` (in image pixels) changed:
/// only the thumbnail pixels whose blocks meet `changed` are averaged again,
/// so the cost follows the changed area, not the whole image.
void updateThumbnail(const QImage& image, QImage& thumbnail, const QRect& changed);

/// Rows [firstRow, endRow) of `thumbnail`, a bitmap of the size
/// `scaledThumbnail` makes from `image`, made as it makes them. They read
/// image rows below thumbnailSourceRows(endRow, …) and no further, so a
/// thumbnail can be made a few rows at a time while its image is decoded.
void scaleThumbnailRows(const QImage& image, QImage& thumbnail, int firstRow, int endRow);

/// The image rows that thumbnail rows [0, endRow) are averaged from, for an
/// image of `height` rows and a thumbnail of `thumbnailHeight`.
int thumbnailSourceRows(int endRow, int height, int thumbnailHeight);

} // namespace velmora
