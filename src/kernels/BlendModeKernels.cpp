// Stand-in until the blend kernels arrive: every mode draws as source-over.
#include "kernels/BlendModeKernels.h"

#include "kernels/HalfFloat.h"
#include "kernels/RawRows.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// `i` counts channels, not pixels. Integer layouts come out in 0 … 1; half floats keep whatever
// range they hold.
static float loadChannel(ResampleLayout layout, const void* row, int i) {
  switch (layout) {
  case ResampleLayout::rgba8:
    return static_cast<const std::uint8_t*>(row)[i] / 255.0f;
  case ResampleLayout::rgba16:
    return static_cast<const std::uint16_t*>(row)[i] / 65535.0f;
  default:
    return halfToFloat(static_cast<const std::uint16_t*>(row)[i]);
  }
}

// Integer layouts are clamped before rounding, so a sum above 1 saturates instead of wrapping;
// half floats are stored unclamped.
static void storeChannel(ResampleLayout layout, void* row, int i, float v) {
  switch (layout) {
  case ResampleLayout::rgba8:
    static_cast<std::uint8_t*>(row)[i] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    break;
  case ResampleLayout::rgba16:
    static_cast<std::uint16_t*>(row)[i] =
        std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535));
    break;
  default:
    static_cast<std::uint16_t*>(row)[i] = floatToHalf(v);
  }
}

void blendRow(BlendKernelMode, ResampleLayout layout, const void* source, void* backdrop, int width,
              float opacity, const std::uint8_t* coverage) {
  for (int x = 0; x < width; ++x) {
    // Null coverage counts as full. Opacity 0.5 with coverage 128 gives about 0.251.
    const float k = opacity * (coverage ? coverage[x] / 255.0f : 1.0f);
    // Premultiplied pixels fade by scaling all four channels by the same factor, alpha included.
    const float sa = loadChannel(layout, source, 4 * x + 3) * k;
    for (int c = 0; c < 4; ++c) {
      const float s = loadChannel(layout, source, 4 * x + c) * k;
      const float b = loadChannel(layout, backdrop, 4 * x + c);
      // Alpha follows the same formula as colour. With s = 0.2, sa = 0.25 and b = 0.8 the result
      // is 0.2 + 0.8 × 0.75 = 0.8.
      storeChannel(layout, backdrop, 4 * x + c, s + b * (1 - sa));
    }
  }
}

void blendRegion(BlendKernelMode mode, ResampleLayout layout, const void* source,
                 std::size_t sourceRowBytes, void* backdrop, std::size_t backdropRowBytes,
                 int width, int height, float opacity, const std::uint8_t* coverage,
                 std::size_t coverageRowBytes) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t) {
    // Source, backdrop and coverage each advance by their own stride; absent coverage is passed on
    // as null for every row, which `blendRow` reads as full.
    blendRow(mode, layout, rowAt(static_cast<const std::uint8_t*>(source), sourceRowBytes, y),
             rowAt(static_cast<std::uint8_t*>(backdrop), backdropRowBytes, y), width, opacity,
             coverage ? rowAt(coverage, coverageRowBytes, y) : nullptr);
  });
}

} // namespace velmora
