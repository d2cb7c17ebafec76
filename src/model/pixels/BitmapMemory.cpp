#include "model/pixels/BitmapMemory.h"

#include "model/export/ExportError.h"

#include "kernels/planes/RecycledPages.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace velmora {

namespace {

/// Smaller bitmaps stay in Qt's own memory, where rounding to whole huge
/// pages would waste a large share. Larger ones live in ranges of their own
/// on huge pages (a fresh 100 MB picture otherwise takes tens of thousands of
/// page faults to first touch), whose pages are recycled once let go.
constexpr std::size_t hugePageThreshold = std::size_t(8) << 20;

struct RecycledBitmapRange {
  void* range;
  std::size_t bytes;
};

void giveBackBitmapRange(void* info) {
  auto* held = static_cast<RecycledBitmapRange*>(info);
  RecycledPages::giveBack(held->range, held->bytes);
  delete held;
}

/// A bitmap over a range of its own, its pages moved from bitmaps let go
/// when `recycled`; null when it cannot be had.
QImage makeRangeBitmap(QSize size, QImage::Format format, qsizetype bytesPerLine, std::size_t bytes,
                       bool recycled) {
  void* range = nullptr;
  try {
    range = RecycledPages::reserve(bytes);
  } catch (const std::bad_alloc&) {
    return QImage();
  }
  auto* held = new (std::nothrow) RecycledBitmapRange{range, bytes};
  if (!held) {
    RecycledPages::giveBack(range, bytes);
    return QImage();
  }
  if (recycled)
    RecycledPages::moveInto(range, bytes);
  QImage bitmap(static_cast<uchar*>(range), size.width(), size.height(), bytesPerLine, format,
                giveBackBitmapRange, held);
  if (bitmap.isNull())
    giveBackBitmapRange(held);
  return bitmap;
}

QImage makeBitmapOn(QSize size, QImage::Format format, bool recycled) {
  if (size.width() > 0 && size.height() > 0 && format != QImage::Format_Invalid &&
      format != QImage::Format_Mono && format != QImage::Format_MonoLSB &&
      format != QImage::Format_Indexed8) {
    // Rows are padded to whole 32-bit words, as QImage pads its own.
    const std::uint64_t depth = std::uint64_t(QImage::toPixelFormat(format).bitsPerPixel());
    const std::uint64_t bytesPerLine = (std::uint64_t(size.width()) * depth + 31) / 32 * 4;
    const std::uint64_t bytes = bytesPerLine * std::uint64_t(size.height());
    if (bytes >= hugePageThreshold &&
        bytesPerLine <= std::uint64_t(std::numeric_limits<int>::max()) &&
        bytes <= std::uint64_t(std::numeric_limits<qsizetype>::max() / 2)) {
      QImage bitmap =
          makeRangeBitmap(size, format, qsizetype(bytesPerLine), std::size_t(bytes), recycled);
      if (bitmap.isNull())
        throw ExportError::render();
      return bitmap;
    }
  }
  QImage bitmap(size, format);
  if (bitmap.isNull())
    throw ExportError::render();
  return bitmap;
}

} // namespace

QImage makeBitmap(QSize size, QImage::Format format) {
  return makeBitmapOn(size, format, false);
}

QImage makeRecycledBitmap(QSize size, QImage::Format format) {
  return makeBitmapOn(size, format, true);
}

std::uint8_t* writablePixels(QImage& bitmap) {
  std::uint8_t* pixels = bitmap.bits();
  if (!pixels)
    throw ExportError::render();
  return pixels;
}

} // namespace velmora
