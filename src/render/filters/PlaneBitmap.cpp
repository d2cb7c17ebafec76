/*
 * Builds a bitmap over memory from the plane pool and gives the image a hold, through which the
 * memory goes back to the pool once the last copy sharing the pixels is gone. Sizes and formats
 * the pool path cannot take go to makeBitmap.
 */
#include "render/filters/PlaneBitmap.h"

#include "kernels/planes/PlaneMemory.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <cstdint>
#include <limits>
#include <new>

namespace velmora {

namespace {

/// The memory of a plane bitmap, given back to the plane pool when the
/// bitmap goes.
struct PlaneBitmapHold {
  void* memory;
  std::size_t bytes;
};

void releasePlaneBitmap(void* hold) {
  const auto* plane = static_cast<PlaneBitmapHold*>(hold);
  freePlaneMemory(plane->memory, plane->bytes);
  delete plane;
}

} // namespace

QImage makePlaneBitmap(QSize size, QImage::Format format, bool* zeroed) {
  if (zeroed)
    *zeroed = false;
  const int bitsPerPixel = QImage::toPixelFormat(format).bitsPerPixel();
  if (size.isEmpty() || bitsPerPixel % 8 != 0 || bitsPerPixel == 0)
    return makeBitmap(size, format);
  // Rows start on 32-bit boundaries, as a bitmap's must.
  const std::size_t rowBytes =
      (std::size_t(size.width()) * std::size_t(bitsPerPixel / 8) + 3) / 4 * 4;
  // Five 3-byte pixels give (15 + 3) / 4 * 4 = 16 bytes a row. The sum is in size_t, so an
  // overlong row is seen here before it can overflow an int.
  if (rowBytes > std::size_t(std::numeric_limits<int>::max()))
    return makeBitmap(size, format);
  const std::size_t bytes = rowBytes * std::size_t(size.height());
  PlaneBitmapHold* hold = nullptr;
  try {
    hold = new PlaneBitmapHold{allocatePlaneMemory(bytes, zeroed), bytes};
  } catch (const std::bad_alloc&) {
    throw ExportError::render();
  }
  QImage bitmap(static_cast<uchar*>(hold->memory), size.width(), size.height(), qsizetype(rowBytes),
                format, releasePlaneBitmap, hold);
  // A null image has not taken over the hold, so it is released by hand before the throw.
  if (bitmap.isNull()) {
    releasePlaneBitmap(hold);
    throw ExportError::render();
  }
  return bitmap;
}

} // namespace velmora
