#include "kernels/TransferCurves.h"

#include "kernels/RawRows.h"

#include <cmath>
#include <cstdint>

namespace velmora {

float encodeExtendedSRGB(float v) {
  if (std::isnan(v))
    return 0.0f;
  const float magnitude = std::fabs(v);
  const float encoded = magnitude <= 0.0031308f
                            ? 12.92f * magnitude
                            : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
  return v < 0 ? -encoded : encoded;
}

void encodeLinearRGBAFloat(float* pixels, std::size_t rowBytes, int width, int height,
                           bool premultiplied) {
  forEachRegionRow(width, height, [=](std::size_t y, std::size_t w) {
    float* p = rowAt(pixels, rowBytes, y);
    for (std::size_t x = 0; x < w; ++x, p += 4) {
      const float a = p[3];
      const float scale = !premultiplied ? 1.0f : a > 0 ? 1.0f / a : 0.0f;
      for (int c = 0; c < 3; ++c)
        p[c] = encodeExtendedSRGB(p[c] * scale);
    }
  });
}

} // namespace velmora
