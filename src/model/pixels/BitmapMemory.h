// BitmapMemory: making bitmaps and reaching their pixels, with the engine's one
// way of reporting that the memory could not be had.
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

namespace velmora {

/// A new bitmap of `size` in `format`, its pixels not yet written. Throws
/// ExportError::render when it cannot be made (an empty or impossible size,
/// or no memory).
QImage makeBitmap(QSize size, QImage::Format format);

/// The writable pixels of a bitmap, detached from any other holder; throws
/// ExportError::render when they cannot be reached.
std::uint8_t* writablePixels(QImage& bitmap);

} // namespace velmora
