// GIFDecoder: turns GIF files into shared sources and renders their frames.
#pragma once

#include "model/gif/GIFAnimation.h"
#include "model/gif/GIFSource.h"
#include "model/pixels/ImportedImage.h"

#include <QByteArray>

#include <cstdint>
#include <limits>
#include <memory>
#include <stop_token>

namespace velmora {

/// Largest GIF file the decoder reads: 512 MiB.
inline constexpr qsizetype gifMaximumFileBytes = qsizetype(1) << 29;

/// How many bytes the import asks to read of a GIF file it measured at
/// `measuredBytes` (1 … gifMaximumFileBytes): one more than the file held,
/// so that one which grew since is noticed; the read's buffer is sized from
/// the file, not from the limit.
constexpr qsizetype gifFileReadBytes(qint64 measuredBytes) {
  return qsizetype(measuredBytes < gifMaximumFileBytes ? measuredBytes : gifMaximumFileBytes) + 1;
}

/// Side S of the frame thumbnails of a file of `frameCount` frames:
/// min(max(floor(√(16,000,000 ÷ n)), 1), 96), so one file's thumbnails hold at
/// most 16,000,000 pixels.
int gifThumbnailSide(int frameCount);

/// A new source for the bytes of a GIF file, listing every frame with its
/// thumbnail (longer side at most `gifThumbnailSide`) and display time.
/// Everything that bounds the work is checked before any pixel is
/// decompressed: the data size (empty or above 512 MiB: tooLarge), the type
/// and structure (unreadable), the frame count (none: unreadable, above 4,096:
/// tooManyFrames), the screen size (a side below 1: unreadable; above 30,000
/// pixels a side or 200,000,000 in all: tooLarge) and the screen against
/// `pixelBudget`, the pixels the caller can still take (above it: tooLarge).
/// Throws ImageImportError, ExportError::render when a bitmap cannot be made,
/// and CancellationError when `stop` is requested, tested before every frame.
/// With `firstPicture`, a file of one frame gives the picture the thumbnail
/// was made from there, so that a large screen is cleared and drawn once.
std::shared_ptr<const GIFSource>
decodeGIF(const QByteArray& data,
          std::int64_t pixelBudget = std::numeric_limits<std::int64_t>::max(),
          std::stop_token stop = {}, QImage* firstPicture = nullptr);

/// A composed frame `picture` as the layer asset named `name` that
/// renderGIFFrame gives for it.
ImportedImage gifFrameAsset(QImage picture, const QString& name);

/// The pixels of the frame with timeline index `index` of `animation`, as a
/// layer asset named `name` without raster or deep image. An edited frame
/// (`framePixels`) comes back exactly as stored, its own name included.
/// Otherwise the file frame the index shows is composed from the source (the
/// source's reader is made by the first render that needs it and then kept;
/// its lock is held only while the reader works) and drawn through the
/// animation's geometry, or copied at its own size without one. Throws
/// ImageImportError::unreadable for an index that shows no file frame, an
/// invalid geometry or undecodable data, ImageImportError::tooLarge for a
/// screen over the limits, ExportError::render when a bitmap cannot be made.
ImportedImage renderGIFFrame(const GIFAnimation& animation, int index, const QString& name);

} // namespace velmora
