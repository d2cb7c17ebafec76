/*
 * Converts pixel rows between linear light and extended sRGB, working on straight colour because
 * the curves are not linear and would give other results on premultiplied values.
 */
#include "kernels/deep/TransferCurves.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <cmath>
#include <cstdint>

namespace velmora {

void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    float* p = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x, p += 4) {
      const float a = p[3];
      // A premultiplied 0.25 at alpha 0.5 is scaled by 2 to 0.5; an alpha of 0 or NaN fails the
      // comparison and gives 0.
      const float scale = !premultiplied ? 1.0f : a > 0 ? 1.0f / a : 0.0f;
      for (int c = 0; c < 3; ++c) {
        const float linear = p[c] * scale;
        p[c] = std::isnan(linear) ? 0.0f : encodeExtendedSRGB(linear);
      }
    }
  });
}

void linearRowFromExtendedSRGBHalf(const std::uint16_t* source, std::uint16_t* destination,
                                   std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t* in = source + 4 * x;
    std::uint16_t* out = destination + 4 * x;
    const float a = halfToFloat(in[3]);
    const bool divides = a > 0.0f;
    for (int c = 0; c < 3; ++c) {
      const float v = halfToFloat(in[c]);
      out[c] = floatToHalf(divides ? decodeExtendedSRGB(v / a) * a : decodeExtendedSRGB(v));
    }
    // Copying the stored half keeps alpha's exact bits.
    out[3] = in[3];
  }
}

} // namespace velmora
