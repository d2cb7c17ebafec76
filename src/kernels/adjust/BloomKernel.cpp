/*
 * Adds a glow by blurring a private copy of the pixels and screening it back over the originals.
 * The copy has to be finished before the blur, and the blur before the combining, because the last
 * step reads both images. One templated loop serves the layouts, with a load and a store function
 * converting each channel to and from float.
 */
#include "kernels/adjust/BloomKernel.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/PremultipliedBlur.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace velmora {

namespace {

/// Screens one channel of 0 … 1 (half floats beyond 1 are only kept) with
/// the scaled glow.
inline float screened(float c, float glow, float intensity) {
  // Capping the glow at 1 keeps the screen from passing white: c = 0.6 with g = 0.5 gives 0.6 +
  // 0.5 × 0.4 = 0.8. Where c is above 1 the second factor is 0 and c stays.
  const float g = std::min(glow * intensity, 1.0f);
  return c + g * std::max(1.0f - c, 0.0f);
}

template <typename T, typename Load, typename Store>
void combineRows(void* pixels, std::size_t rowBytes, const std::uint8_t* glow,
                 std::size_t glowRowBytes, int width, int height, float intensity, const Load& load,
                 const Store& store) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    auto* row = reinterpret_cast<T*>(static_cast<std::uint8_t*>(pixels) + y * rowBytes);
    const auto* glowRow = reinterpret_cast<const T*>(glow + y * glowRowBytes);
    // Alpha is screened like the colours. For values in 0 … 1 the formula rises with both inputs,
    // so a colour no greater than its alpha stays so.
    for (std::size_t i = 0; i < 4 * w; ++i)
      row[i] = store(screened(load(row[i]), load(glowRow[i]), intensity));
  });
}

} // namespace

// Combining works pixel by pixel, so only the blur spreads colour.
int bloomReach(double radius) {
  return gaussianBlurReach(radius);
}

void bloomPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width, int height,
                 double radius, double intensity) {
  // The negated comparisons and finite checks leave the pixels untouched for zero, negative, NaN
  // or infinite settings.
  if (width <= 0 || height <= 0 || !std::isfinite(radius) || !(radius > 0) ||
      !std::isfinite(intensity) || !(intensity > 0))
    return;
  const std::size_t pixelBytes = layout == ResampleLayout::rgba8 ? 4 : 8;
  // The copy is tightly packed, so its row stride can differ from `rowBytes`.
  const std::size_t glowRowBytes = pixelBytes * std::size_t(width);
  std::vector<std::uint8_t> glow;
  try {
    glow.resize(glowRowBytes * std::size_t(height));
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  }
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t) {
    std::copy_n(static_cast<const std::uint8_t*>(pixels) + y * rowBytes, glowRowBytes,
                glow.data() + y * glowRowBytes);
  });
  gaussianBlurPixels(layout, glow.data(), glowRowBytes, width, height, radius);
  const auto k = float(intensity);
  switch (layout) {
  case ResampleLayout::rgba16:
    combineRows<std::uint16_t>(
        pixels, rowBytes, glow.data(), glowRowBytes, width, height, k,
        [](std::uint16_t v) { return float(v) / 65535.0f; },
        [](float v) { return std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f)); });
    break;
  case ResampleLayout::rgbaHalf:
    combineRows<std::uint16_t>(
        pixels, rowBytes, glow.data(), glowRowBytes, width, height, k,
        [](std::uint16_t v) { return halfToFloat(v); }, [](float v) { return floatToHalf(v); });
    break;
  default:
    combineRows<std::uint8_t>(
        pixels, rowBytes, glow.data(), glowRowBytes, width, height, k,
        [](std::uint8_t v) { return float(v) / 255.0f; },
        [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); });
    break;
  }
}

} // namespace velmora
