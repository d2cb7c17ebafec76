#include "kernels/develop/CameraRawLookup.h"

#include "kernels/RawRows.h"
#include "kernels/develop/ColorCubeKernels.h"
#include "kernels/library/KernelFamily.h"

#include <cmath>
#include <limits>
#include <memory>

namespace velmora {

namespace {

/// The single-precision lookup of one row in place; pixels too close to a
/// rounding boundary are recomputed in double precision.
/// The cells and fractions of the channel bytes of opaque pixels.
struct OpaqueCells {
  std::uint32_t cell[256];
  float fraction[256];
};

VELMORA_KERNEL_ROW void lookupRow(std::uint8_t* row, std::size_t width, const float* table,
                                  std::uint32_t grid, const OpaqueCells& opaque) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* pixel = row + 4 * x;
    const std::uint32_t alpha = pixel[3];
    if (alpha == 0)
      continue;
    std::uint32_t cell[3];
    float fraction[3];
    for (int k = 0; k < 3; ++k) {
      if (alpha == 255) {
        cell[k] = opaque.cell[pixel[k]];
        fraction[k] = opaque.fraction[pixel[k]];
        continue;
      }
      const std::uint32_t numerator = std::min<std::uint32_t>(pixel[k], alpha) * (grid - 1);
      cell[k] = std::min(numerator / alpha, grid - 2);
      fraction[k] = float(numerator - cell[k] * alpha) / float(alpha);
    }
    float colour[3] = {0, 0, 0};
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
      const std::uint32_t step[3] = {(corner >> 2) & 1, (corner >> 1) & 1, corner & 1};
      const float weight = (step[0] != 0 ? fraction[0] : 1.0f - fraction[0]) *
                           (step[1] != 0 ? fraction[1] : 1.0f - fraction[1]) *
                           (step[2] != 0 ? fraction[2] : 1.0f - fraction[2]);
      if (weight == 0.0f)
        continue;
      const std::size_t node =
          ((std::size_t(cell[0] + step[0]) * grid + (cell[1] + step[1])) * grid +
           (cell[2] + step[2])) *
          3;
      for (int k = 0; k < 3; ++k)
        colour[k] += weight * table[node + std::size_t(k)];
    }
    bool uncertain = false;
    std::uint8_t bytes[3];
    for (int k = 0; k < 3; ++k) {
      const float c = colour[k] > 0.0f ? (colour[k] < 1.0f ? colour[k] : 1.0f) : 0.0f;
      const float scaled = c * float(alpha);
      uncertain = uncertain || std::fabs(scaled - (std::floor(scaled) + 0.5f)) <= 0.01f;
      const float rounded = std::floor(scaled + 0.5f);
      bytes[k] = std::uint8_t(rounded < float(alpha) ? rounded : float(alpha));
    }
    if (uncertain)
      colorCubePixel(pixel, table, int(grid), bytes);
    pixel[0] = bytes[0];
    pixel[1] = bytes[1];
    pixel[2] = bytes[2];
  }
}

bool fitsIn32Bits(std::size_t v) {
  return v <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

const CameraRawLookup* CameraRawLookup::shared() {
  static auto& slot = *new KernelFamilySlot<CameraRawLookup>;
  return slot.get([] { return std::unique_ptr<CameraRawLookup>(new CameraRawLookup); });
}

bool CameraRawLookup::apply(const float* table, std::size_t tableFloats, std::uint8_t* pixels,
                            std::size_t byteCount, int width, int height, std::size_t rowBytes,
                            int grid) {
  if (shared() == nullptr || table == nullptr || pixels == nullptr)
    return false;
  if (grid < 2 || grid > 256 || width < 1 || height < 1)
    return false;
  const std::size_t nodes = std::size_t(grid) * std::size_t(grid) * std::size_t(grid);
  const std::size_t w = std::size_t(width);
  const std::size_t rows = std::size_t(height);
  if (tableFloats != nodes * 3 || rowBytes < 4 * w || !fitsIn32Bits(rowBytes) ||
      !fitsIn32Bits(w * rows) || rowBytes > byteCount / rows || !fitsIn32Bits(rowBytes * rows))
    return false;
  const CameraRawLookupParameters record{std::uint32_t(width), std::uint32_t(height),
                                         std::uint32_t(rowBytes), std::uint32_t(grid)};
  // The same integer cells and fractions as a pixel of alpha 255 works out.
  OpaqueCells opaque;
  for (std::uint32_t b = 0; b < 256; ++b) {
    const std::uint32_t numerator = b * (record.grid - 1);
    opaque.cell[b] = std::min(numerator / 255, record.grid - 2);
    opaque.fraction[b] = float(numerator - opaque.cell[b] * 255) / float(255);
  }
  forEachRow(rows, [&](std::size_t y) {
    lookupRow(pixels + y * record.rowBytes, record.width, table, record.grid, opaque);
  });
  return true;
}

} // namespace velmora
