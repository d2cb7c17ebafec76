/*
 * Composites premultiplied RGBA rows in place. The entry point checks layout, pointers and row
 * lengths once, then gives each row to integer or half-float arithmetic according to the layout.
 * Alpha goes through the same formula as the colours.
 */
#include "kernels/blend/SourceOver.h"

#include "kernels/KernelError.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

template <typename Sample>
VELMORA_KERNEL_ROW void overIntegerRow(const Sample* __restrict top, Sample* __restrict bottom,
                                       int width) {
  constexpr std::uint32_t maximum = (1u << (8 * sizeof(Sample))) - 1u;
  for (int x = 0; x < width; ++x) {
    const std::uint32_t keep = maximum - top[4 * x + 3];
    for (int c = 0; c < 4; ++c) {
      // Two 16-bit products need more than 32 bits, hence the 64-bit sum.
      const std::uint64_t value =
          std::uint64_t(top[4 * x + c]) * maximum + std::uint64_t(bottom[4 * x + c]) * keep;
      // Half the maximum is added to round to nearest. In 8 bits, top 100 with alpha 128 over 200
      // gives (25500 + 25400 + 127) / 255 = 200. The cap matters when a colour exceeds its alpha.
      bottom[4 * x + c] = Sample(std::min<std::uint64_t>((value + maximum / 2) / maximum, maximum));
    }
  }
}

void overHalfRow(const std::uint16_t* top, std::uint16_t* bottom, int width) {
  for (int x = 0; x < width; ++x) {
    const float keep = 1.0f - halfToFloat(top[4 * x + 3]);
    // Nothing is clamped here, so half-float results may lie above 1.
    for (int c = 0; c < 4; ++c)
      bottom[4 * x + c] =
          floatToHalf(halfToFloat(top[4 * x + c]) + halfToFloat(bottom[4 * x + c]) * keep);
  }
}

} // namespace

void compositeSourceOver(ResampleLayout layout, const void* top, std::size_t topRowBytes,
                         void* bottom, std::size_t bottomRowBytes, int width, int height) {
  // This comes before the checks, so an image without pixels returns even with null pointers.
  if (!hasPixels(width, height))
    return;
  const std::size_t pixelBytes = layout == ResampleLayout::rgba8 ? 4 : 8;
  if ((layout != ResampleLayout::rgba8 && layout != ResampleLayout::rgba16 &&
       layout != ResampleLayout::rgbaHalf) ||
      !top || !bottom || topRowBytes < pixelBytes * std::size_t(width) ||
      bottomRowBytes < pixelBytes * std::size_t(width))
    throw KernelError::invalidInput();
  forEachRow(std::size_t(height), [&](std::size_t y) {
    const void* from = rowAt(static_cast<const std::uint8_t*>(top), topRowBytes, y);
    void* to = rowAt(static_cast<std::uint8_t*>(bottom), bottomRowBytes, y);
    switch (layout) {
    case ResampleLayout::rgba8:
      overIntegerRow(static_cast<const std::uint8_t*>(from), static_cast<std::uint8_t*>(to), width);
      break;
    case ResampleLayout::rgba16:
      overIntegerRow(static_cast<const std::uint16_t*>(from), static_cast<std::uint16_t*>(to),
                     width);
      break;
    // Only rgbaHalf gets here, as the check above threw for other layouts.
    default:
      overHalfRow(static_cast<const std::uint16_t*>(from), static_cast<std::uint16_t*>(to), width);
      break;
    }
  });
}

} // namespace velmora
