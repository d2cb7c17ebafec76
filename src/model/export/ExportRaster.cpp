/*
 * Holds exports to the raster limits: one path refuses an unfit size by throwing, the other bends
 * the requested scale until the result fits.
 */
#include "model/export/ExportRaster.h"

#include "model/export/ExportError.h"

#include <algorithm>
#include <cmath>

namespace velmora {

void ExportRaster::checkSize(std::int64_t width, std::int64_t height) {
  if (!sizeFits(width, height))
    throw ExportError::tooLarge();
}

QSize ExportRaster::scaledSize(int width, int height, double scale) {
  const double w = std::max(width, 1);
  const double h = std::max(height, 1);
  // The area gives a square-root bound, the longer side a linear one: 20000 × 20000 allows
  // min(0.7071, 1.5), so scale 1 yields 14142 × 14142.
  const double largest = std::min(std::sqrt(double(maxPixels) / (w * h)), maxSide / std::max(w, h));
  if (!std::isfinite(scale))
    scale = 1;
  scale = std::min(std::max(scale, 0.01), largest);
  const auto side = [](double v) { return std::max<std::int64_t>(1, std::llround(v)); };
  std::int64_t outWidth = side(scale * w);
  std::int64_t outHeight = side(scale * h);
  if (!sizeFits(outWidth, outHeight)) {
    outWidth = std::max(std::int64_t(1), std::int64_t(std::floor(scale * w)));
    outHeight = std::max(std::int64_t(1), std::int64_t(std::floor(scale * h)));
  }
  return {int(outWidth), int(outHeight)};
}

} // namespace velmora
