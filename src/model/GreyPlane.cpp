/*
 * Converts between images and packed planes of floats, where 0 to 1 spans the 8-bit grey range.
 * Reading an image scales it to the requested size through an 8-bit grey bitmap, and writing goes
 * back to such a bitmap. Empty sizes and failed allocations end in a render error.
 */
#include "model/GreyPlane.h"

#include "io/ExportError.h"
#include "kernels/RowBands.h"
#include "model/BitmapMemory.h"

#include <QPainter>

#include <algorithm>
#include <new>

namespace velmora {

GreyPlane makeGreyPlane(int width, int height, float value) {
  if (width <= 0 || height <= 0)
    throw ExportError::render();
  // A huge size can fail as a refused allocation or as a length beyond the vector's limit; both
  // become the same error.
  try {
    return GreyPlane(std::size_t(width) * std::size_t(height), value);
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  } catch (const std::length_error&) {
    throw ExportError::render();
  }
}

GreyPlane greyFloatPixels(const QImage& image, int width, int height) {
  if (image.isNull() || width <= 0 || height <= 0)
    throw ExportError::render();
  QImage grey = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  // A new QImage holds uninitialised pixels, so it is cleared to black, which then shows through
  // transparent parts of the source.
  grey.fill(0);
  {
    // The inner scope ends the painter before the bitmap's bytes are read.
    QPainter painter(&grey);
    if (!painter.isActive())
      throw ExportError::render();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width, height), image);
  }
  GreyPlane plane = makeGreyPlane(width, height);
  const std::size_t w = std::size_t(width);
  const std::uint8_t* bytes = grey.constBits();
  const std::size_t rowBytes = std::size_t(grey.bytesPerLine());
  float* out = plane.data();
  forEachRow(std::size_t(height), [=](std::size_t y) {
    const std::uint8_t* row = bytes + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x)
      out[y * w + x] = float(row[x]) / 255.0f;
  });
  return plane;
}

QImage greyImageFromFloats(const GreyPlane& plane, int width, int height) {
  // Dividing the plane's size avoids multiplying width by height, which could overflow; 12 values
  // at width 4 allow up to 3 rows.
  if (width <= 0 || height <= 0 || plane.size() / std::size_t(width) < std::size_t(height))
    throw ExportError::render();
  QImage grey = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  const std::size_t w = std::size_t(width);
  std::uint8_t* bytes = writablePixels(grey);
  const std::size_t rowBytes = std::size_t(grey.bytesPerLine());
  const float* in = plane.data();
  forEachRow(std::size_t(height), [=](std::size_t y) {
    std::uint8_t* row = bytes + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      // The added 0.5 makes the truncating cast round to nearest: 0.5 gives 128, while 1.0 gives
      // 255.5 and is held to 255.
      const float scaled = in[y * w + x] * 255.0f + 0.5f;
      // max(0, ·) first turns NaN into 0.
      row[x] = std::uint8_t(std::min(std::max(0.0f, scaled), 255.0f));
    }
  });
  return grey;
}

} // namespace velmora
