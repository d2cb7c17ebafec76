/*
 * Turns an image into a mask of one byte per pixel, 1 on the requested side of 128 and 0
 * elsewhere, and hands it to traceMaskPath for the outline. The image is first converted to a
 * format in which the tested byte has a known place.
 */
#include "model/selection/ThresholdOutlinePath.h"

#include "model/selection/MagicWandFailure.h"
#include "model/selection/TraceMaskPath.h"

#include <cstdint>
#include <new>
#include <vector>

namespace velmora {

std::optional<QPainterPath> thresholdOutlinePath(const QImage& image, ThresholdSide side) {
  if (image.isNull())
    return std::nullopt;
  std::vector<std::uint8_t> mask;
  int width = 0;
  int height = 0;
  try {
    width = image.width();
    height = image.height();
    const QImage source = side == ThresholdSide::opaqueAlpha
                              ? image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                              : image.convertToFormat(QImage::Format_Grayscale8);
    if (source.isNull())
      return std::nullopt;
    mask.resize(std::size_t(width) * std::size_t(height));
    bool any = false;
    // Image rows are padded to multiples of 4 bytes while the mask is packed, so each has its own
    // row start: a grey row 5 pixels wide takes 8 bytes in the image and 5 in the mask.
    for (int y = 0; y < height; ++y) {
      const std::uint8_t* row = source.constScanLine(y);
      std::uint8_t* out = mask.data() + std::size_t(y) * std::size_t(width);
      if (side == ThresholdSide::opaqueAlpha) {
        // The inner assignment stores 0 or 1: alpha 127 gives 0 and 128 gives 1.
        for (int x = 0; x < width; ++x)
          any |= bool(out[x] = row[4 * x + 3] >= 128);
      } else {
        for (int x = 0; x < width; ++x)
          any |= bool(out[x] = row[x] < 128);
      }
    }
    // traceMaskPath returns nothing for a mask without pixels, so the empty path has to be
    // produced here.
    if (!any)
      return QPainterPath();
  } catch (const std::bad_alloc&) {
    throw MagicWandFailure::memory();
  }
  return traceMaskPath(mask, width, height);
}

} // namespace velmora
