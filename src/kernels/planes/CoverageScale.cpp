/*
 * Fades premultiplied pixels in place by the inverse of an 8-bit coverage plane, with one row
 * routine per pixel layout chosen inside the parallel row loop. Colour and alpha get the same
 * factor and the same rounding, so colour that was at most alpha remains so.
 */
#include "kernels/planes/CoverageScale.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

namespace velmora {

namespace {

VELMORA_KERNEL_ROW void scaleRow8(std::uint8_t* __restrict p, const std::uint8_t* __restrict c,
                                  std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint32_t keep = 255u - c[x];
    // Adding 127 before dividing rounds to nearest: with coverage 55, keep is 200 and a value of
    // 100 becomes (20000 + 127) / 255 = 78.
    for (std::size_t k = 0; k < 4; ++k)
      p[4 * x + k] = std::uint8_t((p[4 * x + k] * keep + 127u) / 255u);
  }
}

// The divisor stays 255 because the coverage is still 8-bit. The largest sum, 65535 × 255 + 127,
// fits in 32 bits.
VELMORA_KERNEL_ROW void scaleRow16(std::uint16_t* __restrict p, const std::uint8_t* __restrict c,
                                   std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint32_t keep = 255u - c[x];
    for (std::size_t k = 0; k < 4; ++k)
      p[4 * x + k] = std::uint16_t((p[4 * x + k] * keep + 127u) / 255u);
  }
}

void scaleRowHalf(std::uint16_t* p, const std::uint8_t* c, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    // Uncovered pixels skip the trip through float, so their bits are untouched.
    if (c[x] == 0)
      continue;
    const float keep = float(255 - c[x]) / 255.0f;
    for (std::size_t k = 0; k < 4; ++k)
      p[4 * x + k] = floatToHalf(halfToFloat(p[4 * x + k]) * keep);
  }
}

} // namespace

void scaleOutCoverage(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, const std::uint8_t* coverage, std::size_t coverageRowBytes) {
  if (!pixels || !coverage)
    return;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    // Coverage has its own row stride, separate from that of the pixels.
    const std::uint8_t* c = coverage + y * coverageRowBytes;
    switch (layout) {
    case ResampleLayout::rgba8:
      scaleRow8(rowAt(static_cast<std::uint8_t*>(pixels), rowBytes, y), c, w);
      break;
    case ResampleLayout::rgba16:
      scaleRow16(rowAt(static_cast<std::uint16_t*>(pixels), rowBytes, y), c, w);
      break;
    case ResampleLayout::rgbaHalf:
      scaleRowHalf(rowAt(static_cast<std::uint16_t*>(pixels), rowBytes, y), c, w);
      break;
    default:
      break;
    }
  });
}

} // namespace velmora
