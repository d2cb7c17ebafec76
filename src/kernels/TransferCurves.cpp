/*
 * Encodes linear colour row by row in place, undoing premultiplication first because the curve is
 * not linear.
 */
#include "kernels/TransferCurves.h"

#include "kernels/RawRows.h"

#include <cmath>
#include <cstdint>

namespace velmora {

void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    float* p = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x, p += 4) {
      const float a = p[3];
      const float scale = !premultiplied ? 1.0f : a > 0 ? 1.0f / a : 0.0f;
      for (int c = 0; c < 3; ++c) {
        const float linear = p[c] * scale;
        // A tiny alpha can make `scale` infinite, and 0 × infinity is NaN; such colours are stored
        // as 0.
        p[c] = std::isnan(linear) ? 0.0f : encodeExtendedSRGB(linear);
      }
    }
  });
}

} // namespace velmora
