/*
 * Builds a 0 or 255 selection mask by comparing each pixel's straight colour with sampled colours,
 * and counts the selected pixels. After the checks, a lookup table replaces the per-channel
 * division, and bands of rows then read that table while writing separate mask rows and separate
 * counters. The counters are summed once the bands are done.
 */
#include "kernels/retouch/ColorRangeMask.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/RetouchBuffers.h"
#include "kernels/rows/RawRows.h"
#include "kernels/rows/RowBands.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace velmora {

namespace {

// Tests a cube around each sample, not a distance: all three channels must pass against the same
// sample. An empty set gives false, so an empty exclude list removes nothing.
bool nearSome(const ColorSamples& samples, int r, int g, int b, int tolerance) {
  for (int i = 0; i < samples.count; ++i) {
    const std::uint8_t* s = samples.rgb + 3 * i;
    if (std::abs(r - s[0]) <= tolerance && std::abs(g - s[1]) <= tolerance &&
        std::abs(b - s[2]) <= tolerance)
      return true;
  }
  return false;
}

/// The integer unpremultiplication (A div 2 + c × 255) div A of every alpha
/// A > 0 and stored value c, at [A × 256 + c].
std::vector<std::uint16_t> straightTable() {
  // Alpha 128 with stored 64 gives (64 + 16320) / 128 = 128. A stored value above its alpha can
  // exceed 255, at most 65025 for alpha 1, which still fits 16 bits. Row 0 stays zero and is not
  // read.
  std::vector<std::uint16_t> table(256 * 256, 0);
  for (int a = 1; a < 256; ++a)
    for (int c = 0; c < 256; ++c)
      table[std::size_t(a) * 256 + std::size_t(c)] = std::uint16_t((a / 2 + c * 255) / a);
  return table;
}

bool validSamples(const ColorSamples& samples) {
  return samples.count >= 0 && (samples.count == 0 || samples.rgb != nullptr);
}

} // namespace

std::int64_t colorRangeMask(const std::uint8_t* pixels, int width, int height, std::size_t rowBytes,
                            ColorSamples include, ColorSamples exclude, int tolerance, bool invert,
                            std::uint8_t* mask) {
  retouch::checkImage(pixels, width, height, rowBytes);
  retouch::checkMask(mask, width, height, std::size_t(width));
  if (!validSamples(include) || !validSamples(exclude) || tolerance < 0)
    throw KernelError::invalidInput();
  if (width == 0 || height == 0)
    return 0;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  // Same result as the loop would give with nothing matched, without building the table.
  if (include.count == 0) {
    std::memset(mask, invert ? 255 : 0, w * h);
    return invert ? std::int64_t(w * h) : 0;
  }
  const std::vector<std::uint16_t> table =
      retouch::withKernelMemory([] { return straightTable(); });
  constexpr int bands = 32;
  // One slot per band, so bands do not write to a shared total. Below 64 rows only one band is
  // asked for and the unused slots stay 0.
  std::array<std::int64_t, bands> counts{};
  forEachBand(h, h >= 64 ? bands : 1, [&](int band, std::size_t first, std::size_t end) {
    std::int64_t count = 0;
    for (std::size_t y = first; y < end; ++y) {
      const std::uint8_t* row = rowAt(pixels, rowBytes, y);
      std::uint8_t* out = mask + y * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t* p = row + 4 * x;
        const int a = p[3];
        bool matched = false;
        if (a > 0) {
          const std::uint16_t* straight = table.data() + std::size_t(a) * 256;
          const int r = straight[p[0]];
          const int g = straight[p[1]];
          const int b = straight[p[2]];
          matched = nearSome(include, r, g, b, tolerance) && !nearSome(exclude, r, g, b, tolerance);
        }
        // The inversion comes after the alpha test, so fully transparent pixels are selected when
        // invert is set.
        const bool selected = matched != invert;
        out[x] = selected ? 255 : 0;
        count += selected;
      }
    }
    counts[std::size_t(band)] = count;
  });
  std::int64_t total = 0;
  for (const std::int64_t c : counts)
    total += c;
  return total;
}

} // namespace velmora
