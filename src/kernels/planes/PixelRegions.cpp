/*
 * Works on rectangular regions of pixels in place or between buffers: converting between 8-bit,
 * 16-bit and half-float RGBA, clearing, inverting, and taking out or combining 8-bit coverage.
 * Each public function splits the region into rows and handles each row independently, choosing
 * the arithmetic by layout. Buffers are stepped through as bytes, because strides are in bytes,
 * and a row is then viewed as 16-bit values where the layout needs it. Integer division adds half
 * the divisor first, so results round to nearest.
 */
#include "kernels/planes/PixelRegions.h"

#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

// Every layout other than rgba8 is taken to have four 16-bit channels.
std::size_t pixelBytes(ResampleLayout layout) {
  return layout == ResampleLayout::rgba8 ? 4 : 8;
}

// The factor 257 is 65535 / 255, so the widening is exact: 255 becomes 65535 and 128 becomes
// 32896. The length counts channel values, four per pixel, not pixels.
VELMORA_KERNEL_ROW void widen8To16(const std::uint8_t* __restrict from,
                                   std::uint16_t* __restrict to, std::size_t values) {
  for (std::size_t i = 0; i < values; ++i)
    to[i] = std::uint16_t(from[i] * 257u);
}

VELMORA_KERNEL_ROW void widen8ToHalf(const std::uint8_t* __restrict from,
                                     std::uint16_t* __restrict to, std::size_t values) {
  for (std::size_t i = 0; i < values; ++i)
    to[i] = floatToHalf(float(from[i]) / 255.0f);
}

VELMORA_KERNEL_ROW void widen16ToHalf(const std::uint16_t* __restrict from,
                                      std::uint16_t* __restrict to, std::size_t values) {
  for (std::size_t i = 0; i < values; ++i)
    to[i] = floatToHalf(float(from[i]) / 65535.0f);
}

// The largest sum, 65535 × 255 + 32767, fits in 32 bits. Values made by widen8To16 come back
// unchanged, for example 32896 to 128.
VELMORA_KERNEL_ROW void narrow16To8(const std::uint16_t* __restrict from,
                                    std::uint8_t* __restrict to, std::size_t values) {
  for (std::size_t i = 0; i < values; ++i)
    to[i] = std::uint8_t((std::uint32_t(from[i]) * 255u + 32767u) / 65535u);
}

/// Half floats to integers of `maximum`, alpha first, colour at most alpha.
template <typename Sample>
VELMORA_KERNEL_ROW void narrowHalf(const std::uint16_t* __restrict from, Sample* __restrict to,
                                   std::size_t pixels, float maximum) {
  for (std::size_t x = 0; x < pixels; ++x) {
    // Alpha is converted before colour because its rounded integer is the cap for the three colour
    // channels.
    const float a = std::clamp(halfToFloat(from[4 * x + 3]), 0.0f, 1.0f);
    const int alpha = roundHalfAway(a * maximum);
    to[4 * x + 3] = Sample(alpha);
    for (int c = 0; c < 3; ++c) {
      const float v = std::clamp(halfToFloat(from[4 * x + c]), 0.0f, 1.0f);
      // Half-float colour may exceed its alpha, which integer premultiplied pixels must not. With
      // maximum 255, alpha 0.5 rounds to 128, and a colour of 0.8 would give 204 but is stored as
      // 128.
      to[4 * x + c] = Sample(std::min(roundHalfAway(v * maximum), alpha));
    }
  }
}

// Coverage 255 in the factor keeps a value and 0 clears it; 128 by 128 gives (16384 + 127) / 255 =
// 64.
VELMORA_KERNEL_ROW void multiplyRow(std::uint8_t* __restrict coverage,
                                    const std::uint8_t* __restrict factor, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x)
    coverage[x] = std::uint8_t((std::uint32_t(coverage[x]) * factor[x] + 127u) / 255u);
}

} // namespace

void convertPixelRegion(ResampleLayout from, const void* source, std::size_t sourceRowBytes,
                        ResampleLayout to, void* target, std::size_t targetRowBytes, int width,
                        int height) {
  assertRowBytes(sourceRowBytes, width, pixelBytes(from));
  assertRowBytes(targetRowBytes, width, pixelBytes(to));
  const auto* in = static_cast<const std::uint8_t*>(source);
  auto* out = static_cast<std::uint8_t*>(target);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const std::uint8_t* s = rowAt(in, sourceRowBytes, y);
    std::uint8_t* t = rowAt(out, targetRowBytes, y);
    const auto* s16 = reinterpret_cast<const std::uint16_t*>(s);
    auto* t16 = reinterpret_cast<std::uint16_t*>(t);
    // Equal layouts are copied bit for bit, so half floats outside 0 to 1 survive here, though
    // they are clamped on the way to integers.
    if (from == to) {
      std::memcpy(t, s, w * pixelBytes(from));
    } else if (from == ResampleLayout::rgba8) {
      if (to == ResampleLayout::rgba16)
        widen8To16(s, t16, 4 * w);
      else
        widen8ToHalf(s, t16, 4 * w);
    } else if (from == ResampleLayout::rgba16) {
      if (to == ResampleLayout::rgba8)
        narrow16To8(s16, t, 4 * w);
      else
        widen16ToHalf(s16, t16, 4 * w);
    } else if (to == ResampleLayout::rgba8) {
      narrowHalf(s16, t, w, 255.0f);
    } else {
      narrowHalf(s16, t16, w, 65535.0f);
    }
  });
}

// The row length is in bytes, not pixels, so no layout is needed; bytes between it and the stride
// keep their values.
void clearRegion(void* pixels, std::size_t rowBytes, std::size_t rowLength, int height) {
  auto* base = static_cast<std::uint8_t*>(pixels);
  // The height must be tested before the cast below, which would turn a negative one into a huge
  // row count.
  if (rowLength == 0 || height <= 0)
    return;
  forEachRow(std::size_t(height),
             [&](std::size_t y) { std::memset(rowAt(base, rowBytes, y), 0, rowLength); });
}

void multiplyCoverage(std::uint8_t* coverage, std::size_t rowBytes, const std::uint8_t* factor,
                      std::size_t factorRowBytes, int width, int height) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    multiplyRow(rowAt(coverage, rowBytes, y), rowAt(factor, factorRowBytes, y), w);
  });
}

void extractCoverage(ResampleLayout layout, const void* pixels, std::size_t rowBytes,
                     std::uint8_t* coverage, std::size_t coverageRowBytes, int width, int height) {
  const auto* base = static_cast<const std::uint8_t*>(pixels);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const std::uint8_t* row = rowAt(base, rowBytes, y);
    std::uint8_t* out = rowAt(coverage, coverageRowBytes, y);
    const auto* row16 = reinterpret_cast<const std::uint16_t*>(row);
    for (std::size_t x = 0; x < w; ++x) {
      switch (layout) {
      case ResampleLayout::rgba8:
        out[x] = row[4 * x + 3];
        break;
      case ResampleLayout::rgba16:
        // This is the rounding of narrow16To8, so the coverage equals the alpha that a conversion
        // to rgba8 would give.
        out[x] = std::uint8_t((std::uint32_t(row16[4 * x + 3]) * 255u + 32767u) / 65535u);
        break;
      default:
        // Clamping and rounding match the alpha step of narrowHalf.
        out[x] = std::uint8_t(
            roundHalfAway(std::clamp(halfToFloat(row16[4 * x + 3]), 0.0f, 1.0f) * 255.0f));
      }
    }
  });
}

// Inverting premultiplied colour means subtracting it from alpha rather than from the maximum,
// since A - A × c = A × (1 - c). Alpha 200 with colour 50 gives 150, and a transparent pixel stays
// 0.
void invertPixelRegion(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                       int height) {
  auto* base = static_cast<std::uint8_t*>(pixels);
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = rowAt(base, rowBytes, y);
    auto* row16 = reinterpret_cast<std::uint16_t*>(row);
    for (std::size_t x = 0; x < w; ++x) {
      // Only the colour channels are written, so the alpha read for each of them is still the
      // original one.
      for (int c = 0; c < 3; ++c) {
        switch (layout) {
        case ResampleLayout::rgba8:
          row[4 * x + c] = std::uint8_t(std::max(int(row[4 * x + 3]) - row[4 * x + c], 0));
          break;
        case ResampleLayout::rgba16:
          row16[4 * x + c] = std::uint16_t(std::max(int(row16[4 * x + 3]) - row16[4 * x + c], 0));
          break;
        default:
          // Colour above alpha would come out negative, so it becomes 0, as in the integer
          // layouts.
          row16[4 * x + c] = floatToHalf(
              std::max(halfToFloat(row16[4 * x + 3]) - halfToFloat(row16[4 * x + c]), 0.0f));
        }
      }
    }
  });
}

} // namespace velmora
