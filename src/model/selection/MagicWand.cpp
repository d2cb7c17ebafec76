/*
 * Runs one wand click: it checks the point, obtains premultiplied RGBA bytes, has the kernel fill
 * a mask of one byte a pixel, and traces that mask into a path. Selecting nothing is a normal
 * outcome and returns an empty optional, while failures are thrown, with memory shortage kept
 * apart from other kernel errors.
 */
#include "model/selection/MagicWand.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/MagicWand.h"
#include "model/export/ExportError.h"
#include "model/selection/MagicWandFailure.h"
#include "model/selection/TraceMaskPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace velmora {

std::optional<QPainterPath> MagicWand::select(const QImage& image, int tolerance, int sampleRadius,
                                              bool contiguous, double x, double y) {
  const int width = image.width();
  const int height = image.height();
  // Written so that a coordinate that is not a number is outside too.
  if (image.isNull() || !(x >= 0 && x < width && y >= 0 && y < height))
    return std::nullopt;
  const QImage pixels = image.format() == QImage::Format_RGBA8888_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    throw ExportError::render();
  std::vector<std::uint8_t> mask;
  try {
    // The sizes are widened before multiplying, because 50000 × 50000 pixels would overflow a
    // 32-bit int.
    mask.resize(std::size_t(width) * std::size_t(height));
  } catch (const std::bad_alloc&) {
    throw MagicWandFailure::memory();
  }
  MagicWandQuery query;
  query.x = int(std::floor(x));
  query.y = int(std::floor(y));
  // A radius of 0 samples the clicked pixel alone and 2 a 5 × 5 square; larger requests are
  // treated as 2.
  query.radius = std::clamp(sampleRadius, 0, 2);
  query.tolerance = std::clamp(tolerance, 0, 255);
  query.contiguous = contiguous;
  std::int64_t selected = 0;
  try {
    selected = magicWandMask(pixels.constBits(), width, height, std::size_t(pixels.bytesPerLine()),
                             query, mask.data());
  } catch (const KernelError& error) {
    if (error.errorCase() == KernelError::Case::outOfMemory)
      throw MagicWandFailure::memory();
    throw ExportError::render();
  } catch (const std::bad_alloc&) {
    throw MagicWandFailure::memory();
  }
  if (selected <= 0)
    return std::nullopt;
  return traceMaskPath(mask, width, height);
}

} // namespace velmora
