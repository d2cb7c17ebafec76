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

/// Along a side of `size` pixels reduced to `outSize` (1 ≤ outSize ≤ size),
/// thumbnail pixel i is the mean of the pixels [thumbnailBlockStart,
/// thumbnailBlockEnd): [i·size ÷ outSize, (i + 1)·size ÷ outSize); the blocks
/// cover the side without overlapping.
int thumbnailBlockStart(int i, int size, int outSize);
int thumbnailBlockEnd(int i, int size, int outSize);
/// The thumbnail pixel whose block holds pixel `p` of the side.
int thumbnailBlockOf(int p, int size, int outSize);

/// Rows [firstRow, endRow) of `thumbnail`, a bitmap of the size
/// `scaledThumbnail` makes from `image`, made as it makes them. They read
/// image rows below thumbnailSourceRows(endRow, …) and no further, so a
/// thumbnail can be made a few rows at a time while its image is decoded.
void scaleThumbnailRows(const QImage& image, QImage& thumbnail, int firstRow, int endRow);

/// The image rows that thumbnail rows [0, endRow) are averaged from, for an
/// image of `height` rows and a thumbnail of `thumbnailHeight`.
int thumbnailSourceRows(int endRow, int height, int thumbnailHeight);

} // namespace velmora
