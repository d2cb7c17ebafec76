#include "model/pixels/BitmapMemory.h"

#include "model/export/ExportError.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace velmora {

namespace {

/// Large bitmaps live in memory that the kernel may back with 2 MiB pages: a
/// fresh 100 MB picture otherwise takes tens of thousands of page faults to
/// first touch, which can cost more than decoding it.
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
/// Smaller bitmaps stay in Qt's own memory, where rounding to whole huge
/// pages would waste a large share.
constexpr std::size_t hugePageThreshold = std::size_t(8) << 20;

void releaseHugePageBitmap(void* pixels) {
  std::free(pixels);
}

/// A bitmap over memory aligned to huge pages; null when it cannot be had.
QImage makeHugePageBitmap(QSize size, QImage::Format format, qsizetype bytesPerLine,
                          std::size_t bytes) {
  const std::size_t rounded = (bytes + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
  void* pixels = nullptr;
  if (posix_memalign(&pixels, hugePageBytes, rounded) != 0 || !pixels)
    return QImage();
  madvise(pixels, rounded, MADV_HUGEPAGE);
  QImage bitmap(static_cast<uchar*>(pixels), size.width(), size.height(), bytesPerLine, format,
                releaseHugePageBitmap, pixels);
  if (bitmap.isNull())
    std::free(pixels);
  return bitmap;
}

} // namespace

QImage makeBitmap(QSize size, QImage::Format format) {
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
      QImage bitmap = makeHugePageBitmap(size, format, qsizetype(bytesPerLine), std::size_t(bytes));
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

std::uint8_t* writablePixels(QImage& bitmap) {
  std::uint8_t* pixels = bitmap.bits();
  if (!pixels)
    throw ExportError::render();
  return pixels;
}

} // namespace velmora
