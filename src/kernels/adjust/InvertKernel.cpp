/*
 * Inverts pixels in place, row by row, and blends each new value with the old one by a coverage
 * byte. The premultiplied variants subtract a colour from its pixel's alpha, while the grey one
 * subtracts from 255. Byte pixels blend through one shared integer helper; the 16-bit and
 * half-float loops blend inline in their own arithmetic. Each row finds its pointers from its
 * index alone, so rows may run in any order as long as the stride keeps them from overlapping.
 */
#include "kernels/adjust/InvertKernel.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>

namespace velmora {

namespace {

/// `from` moved toward `to` by `amount` / 255, rounded.
inline std::uint8_t mix(unsigned from, unsigned to, unsigned amount) {
  // The weights sum to 255, and adding 127 before the division rounds to nearest: mix(200, 55,
  // 128) is (25400 + 7040 + 127) / 255 = 127. An amount above 255 would wrap the unsigned
  // subtraction.
  return std::uint8_t((from * (255 - amount) + to * amount + 127) / 255);
}

} // namespace

void invertPremultipliedRGBA(std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                             const std::uint8_t* coverage, std::ptrdiff_t coverageStride) {
  if (!pixels || width <= 0 || height <= 0)
    return;
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::uint8_t* p = pixels + std::ptrdiff_t(y) * stride;
    const std::uint8_t* m = coverage ? coverage + std::ptrdiff_t(y) * coverageStride : nullptr;
    for (int x = 0; x < width; ++x, p += 4) {
      const unsigned a = p[3];
      if (!m) {
        // Capping the colour at alpha first stops the unsigned subtraction from wrapping: alpha
        // 100 with colour 120 gives 0, with colour 30 gives 70.
        p[0] = std::uint8_t(a - std::min<unsigned>(p[0], a));
        p[1] = std::uint8_t(a - std::min<unsigned>(p[1], a));
        p[2] = std::uint8_t(a - std::min<unsigned>(p[2], a));
        continue;
      }
      const unsigned amount = m[x];
      if (amount == 0)
        continue;
      for (int c = 0; c < 3; ++c)
        p[c] = mix(p[c], a - std::min<unsigned>(p[c], a), amount);
    }
  });
}

void invertGrey(std::uint8_t* pixels, std::ptrdiff_t stride, int width, int height,
                const std::uint8_t* coverage, std::ptrdiff_t coverageStride) {
  if (!pixels || width <= 0 || height <= 0)
    return;
  forEachRow(std::size_t(height), [&](std::size_t y) {
    std::uint8_t* p = pixels + std::ptrdiff_t(y) * stride;
    const std::uint8_t* m = coverage ? coverage + std::ptrdiff_t(y) * coverageStride : nullptr;
    for (int x = 0; x < width; ++x)
      p[x] = m ? mix(p[x], 255u - p[x], m[x]) : std::uint8_t(255 - p[x]);
  });
}

void invertPremultipliedRGBA64(std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
                               const std::uint8_t* coverage, std::ptrdiff_t coverageStride) {
  if (!pixels || width <= 0 || height <= 0)
    return;
  auto* base = reinterpret_cast<std::uint8_t*>(pixels);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    // The stride counts bytes, so the offset is applied to the byte pointer before the cast back
    // to 16-bit channels.
    auto* p = reinterpret_cast<std::uint16_t*>(base + std::ptrdiff_t(y) * stride);
    const std::uint8_t* m = coverage ? coverage + std::ptrdiff_t(y) * coverageStride : nullptr;
    for (int x = 0; x < width; ++x, p += 4) {
      const std::uint32_t amount = m ? m[x] : 255;
      if (amount == 0)
        continue;
      const std::uint32_t a = p[3];
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t inverted = a - std::min<std::uint32_t>(p[c], a);
        // The sum peaks near 65535 × 255, about 16.7 million, so 32 bits hold it. Amount 255
        // yields the inverted value exactly.
        p[c] = std::uint16_t((p[c] * (255 - amount) + inverted * amount + 127) / 255);
      }
    }
  });
}

void invertPremultipliedHalf(std::uint16_t* pixels, std::ptrdiff_t stride, int width, int height,
                             const std::uint8_t* coverage, std::ptrdiff_t coverageStride) {
  if (!pixels || width <= 0 || height <= 0)
    return;
  auto* base = reinterpret_cast<std::uint8_t*>(pixels);
  forEachRow(std::size_t(height), [&](std::size_t y) {
    auto* p = reinterpret_cast<std::uint16_t*>(base + std::ptrdiff_t(y) * stride);
    const std::uint8_t* m = coverage ? coverage + std::ptrdiff_t(y) * coverageStride : nullptr;
    for (int x = 0; x < width; ++x, p += 4) {
      const float amount = m ? m[x] / 255.0f : 1.0f;
      if (amount == 0)
        continue;
      const float a = halfToFloat(p[3]);
      for (int c = 0; c < 3; ++c) {
        const float value = halfToFloat(p[c]);
        const float inverted = std::max(a - value, 0.0f);
        // There is no upper clamp: alpha 1, colour 3 and amount 0.5 give 1.5, still above alpha.
        p[c] = floatToHalf(value + (inverted - value) * amount);
      }
    }
  });
}

} // namespace velmora
