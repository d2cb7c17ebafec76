/*
 * Writes a picture into a rectangle of a grey or premultiplied RGBA bitmap, or exposes a rectangle
 * of a picture without copying it. Copying trims the rectangle to what may change, brings the
 * picture to the target's format, then moves whole rows at equal size or picks nearest pixels
 * otherwise. The two halves share no state.
 */
#include "render/paint/RasterCopy.h"

#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <algorithm>
#include <cstring>

namespace velmora {

void copyImageInto(QImage& target, const QImage& image, const QRect& rect, const QRect& clip) {
  if (image.isNull() || rect.isEmpty() || target.isNull())
    return;
  // Trimming decides only which pixels are written; the mapping below still starts from `rect`, so
  // a clipped copy matches the same part of a full one.
  const QRect area = rect.intersected(clip).intersected(target.rect());
  if (area.isEmpty())
    return;
  const QImage::Format format = target.format();
  if (format != QImage::Format_Grayscale8 && format != QImage::Format_RGBA8888_Premultiplied)
    throw ExportError::render();
  const QImage converted = image.format() == format ? image : image.convertToFormat(format);
  if (converted.isNull())
    throw ExportError::render();
  const std::size_t pixelBytes = format == QImage::Format_Grayscale8 ? 1 : 4;
  std::uint8_t* bits = writablePixels(target);
  const std::size_t targetRow = std::size_t(target.bytesPerLine());
  const std::uint8_t* from = converted.constBits();
  const std::size_t fromRow = std::size_t(converted.bytesPerLine());
  const int w = converted.width();
  const int h = converted.height();
  if (w == rect.width() && h == rect.height()) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      std::memcpy(bits + std::size_t(y) * targetRow + std::size_t(area.left()) * pixelBytes,
                  from + std::size_t(y - rect.top()) * fromRow +
                      std::size_t(area.left() - rect.left()) * pixelBytes,
                  std::size_t(area.width()) * pixelBytes);
    return;
  }
  const double sx = double(w) / rect.width();
  const double sy = double(h) / rect.height();
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Adding 0.5 samples at pixel centres: 2 rows stretched over 4 give 0.25, 0.75, 1.25, 1.75,
    // hence rows 0, 0, 1, 1.
    const int iy = std::clamp(int((y - rect.top() + 0.5) * sy), 0, h - 1);
    std::uint8_t* out = bits + std::size_t(y) * targetRow;
    const std::uint8_t* in = from + std::size_t(iy) * fromRow;
    for (int x = area.left(); x <= area.right(); ++x) {
      const int ix = std::clamp(int((x - rect.left() + 0.5) * sx), 0, w - 1);
      std::memcpy(out + std::size_t(x) * pixelBytes, in + std::size_t(ix) * pixelBytes, pixelBytes);
    }
  }
}

QImage imageRegionView(const QImage& image, const QRect& rect) {
  if (image.isNull() || rect.isEmpty() || !image.rect().contains(rect))
    return {};
  const std::size_t pixelBits = std::size_t(image.depth());
  // Formats under 8 bits per pixel are refused because a rectangle could then start in the middle
  // of a byte.
  if (pixelBits % 8 != 0)
    return {};
  const std::uint8_t* bits = image.constBits() +
                             std::size_t(rect.top()) * std::size_t(image.bytesPerLine()) +
                             std::size_t(rect.left()) * (pixelBits / 8);
  // The view's cleanup lets go of a shallow copy that keeps the bytes alive.
  auto* keeper = new QImage(image);
  // Rows keep the whole image's stride, so each step down lands on the same column of the next
  // source row.
  QImage view(
      bits, rect.width(), rect.height(), image.bytesPerLine(), image.format(),
      [](void* kept) { delete static_cast<QImage*>(kept); }, keeper);
  if (view.isNull()) {
    delete keeper;
    return {};
  }
  return view;
}

} // namespace velmora
