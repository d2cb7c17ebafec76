#include "kernels/lens/LensDistortion.h"

#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

/// Pixels of a row whose taps are found at a time.
constexpr std::size_t lensPiece = 256;

/// Rows of a tile (see correctLensDistortion).
constexpr std::size_t lensTileRows = 16;

/// Where the pixels of one piece of a row read: the top-left tap and the
/// four tap weights, in the rule's double precision.
struct LensTaps {
  std::int32_t x[lensPiece];
  std::int32_t y[lensPiece];
  double weight[4][lensPiece];
};

using Double4 [[gnu::vector_size(32)]] = double;
using Bytes4 [[gnu::vector_size(4)]] = std::uint8_t;
using Int4 [[gnu::vector_size(16)]] = std::int32_t;

struct LensGeometry {
  double a, b, r2, k;
  double right, bottom; // width + 1, height + 1
};

/// The taps of pixels [first, first + count) of the row whose centre lies dy
/// from the middle: plain arithmetic on arrays, so the loop vectorises, each
/// lane computing exactly what the rule computes for its pixel.
VELMORA_KERNEL_ROW void findTaps(const LensGeometry& g, double dy, std::size_t first,
                                 std::size_t count, LensTaps& taps) {
  const double a = g.a, b = g.b, r2 = g.r2, k = g.k, right = g.right, bottom = g.bottom;
  for (std::size_t i = 0; i < count; ++i) {
    const double dx = double(first + i) + 0.5 - a;
    const double scale = 1.0 - k * (dx * dx + dy * dy) / r2;
    // Positions past the border by more than a pixel read nothing; held
    // there so they stay within integer range.
    double sx = dx * scale + a - 0.5;
    double sy = dy * scale + b - 0.5;
    sx = sx < -2.0 ? -2.0 : sx > right ? right : sx;
    sy = sy < -2.0 ? -2.0 : sy > bottom ? bottom : sy;
    const double x0 = std::floor(sx);
    const double y0 = std::floor(sy);
    const double fx = sx - x0;
    const double fy = sy - y0;
    taps.x[i] = std::int32_t(x0);
    taps.y[i] = std::int32_t(y0);
    taps.weight[0][i] = (1 - fx) * (1 - fy);
    taps.weight[1][i] = fx * (1 - fy);
    taps.weight[2][i] = (1 - fx) * fy;
    taps.weight[3][i] = fx * fy;
  }
}

/// Adds `weight` times the four channels of `pixel` to `sum`.
[[gnu::always_inline]] inline void addTap(Double4& sum, double weight, const std::uint8_t* pixel) {
  Bytes4 bytes;
  std::memcpy(&bytes, pixel, 4);
  // Bytes to 32-bit integers to doubles: two vector conversions.
  sum += weight * __builtin_convertvector(__builtin_convertvector(bytes, Int4), Double4);
}

/// Writes the pixels of one piece: the four channels of a pixel side by side
/// in one vector, its taps added in the rule's order (a tap of weight 0 adds
/// 0 and changes nothing). Pixels whose taps all lie inside the source read
/// them directly; the others skip what lies outside, as the rule does.
VELMORA_KERNEL_ROW void sampleTaps(const std::uint8_t* source, std::size_t rowBytes, int width,
                                   int height, const LensTaps& taps, std::size_t count,
                                   std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t x0 = taps.x[i];
    const std::int32_t y0 = taps.y[i];
    const double w[4] = {taps.weight[0][i], taps.weight[1][i], taps.weight[2][i],
                         taps.weight[3][i]};
    Double4 sum = {0, 0, 0, 0};
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
      const std::uint8_t* top = source + std::size_t(y0) * rowBytes + 4 * std::size_t(x0);
      const std::uint8_t* bottom = top + rowBytes;
      addTap(sum, w[0], top);
      addTap(sum, w[1], top + 4);
      addTap(sum, w[2], bottom);
      addTap(sum, w[3], bottom + 4);
    } else {
      for (int t = 0; t < 4; ++t) {
        const std::int32_t x = x0 + (t & 1);
        const std::int32_t y = y0 + (t >> 1);
        if (w[t] == 0 || x < 0 || y < 0 || x >= width || y >= height)
          continue;
        addTap(sum, w[t], source + std::size_t(y) * rowBytes + 4 * std::size_t(x));
      }
    }
    // The sums are never negative: rounding half away from zero is the
    // truncation of sum + ½.
    const Int4 rounded = __builtin_convertvector(sum + 0.5, Int4);
    const Int4 held = rounded > 255 ? Int4{255, 255, 255, 255} : rounded;
    const Bytes4 bytes = __builtin_convertvector(held, Bytes4);
    std::memcpy(out + 4 * i, &bytes, 4);
  }
}

/// The fast form of a piece: the same bilinear read in single precision,
/// eight or sixteen pixels a step, channel by channel. With u = 2⁻²⁴, each
/// single-precision weight lies within 5u of the rule's, each product with a
/// byte within 6 · 255u, and the sum plus ½ within 4 · 6 · 255u + 4 · 256u
/// ≈ 4.3e-4 of the rule's (whose own error, and that of the positions worked
/// out with a product in place of the division, are below 1e-9). So where
/// the fast sum plus ½ lies farther than `nearHalf` from a whole number both
/// round alike; the pixels that lie nearer, and those whose taps leave the
/// source, are marked and worked out by the rule.
constexpr float nearHalf = 1.0f / 1024.0f;

struct LensFast {
  float fx[lensPiece], fy[lensPiece];
  std::int32_t x[lensPiece], y[lensPiece];
  // The four taps of each pixel as stored (RGBA bytes in one word).
  std::uint32_t tap[4][lensPiece];
  std::int32_t exact[lensPiece]; ///< nonzero where the rule must decide
};

/// The positions of pixels [first, first + count) of the row whose centre
/// lies dy from the middle, in double precision with the division by R²
/// turned into a product (within a few units of the last place of the rule's).
VELMORA_WIDE_KERNEL_ROW void findFastTaps(const LensGeometry& g, double dy, double scaleStep,
                                          std::size_t first, std::size_t count, LensFast& f) {
  const double a = g.a, b = g.b, right = g.right, bottom = g.bottom;
  const double dySquare = dy * dy;
  for (std::size_t i = 0; i < count; ++i) {
    const double dx = double(std::int32_t(first + i)) + 0.5 - a;
    const double scale = 1.0 - scaleStep * (dx * dx + dySquare);
    double sx = dx * scale + a - 0.5;
    double sy = dy * scale + b - 0.5;
    sx = sx < -2.0 ? -2.0 : sx > right ? right : sx;
    sy = sy < -2.0 ? -2.0 : sy > bottom ? bottom : sy;
    const double x0 = std::floor(sx);
    const double y0 = std::floor(sy);
    const auto ix = std::int32_t(x0);
    const auto iy = std::int32_t(y0);
    f.fx[i] = float(sx - x0);
    f.fy[i] = float(sy - y0);
    f.x[i] = ix;
    f.y[i] = iy;
  }
}

/// Writes the pixels of one piece by the fast form and marks those the rule
/// must decide; true when it marked any. The source holds at least 2 × 2
/// pixels.
VELMORA_WIDE_KERNEL_ROW bool sampleFast(const std::uint8_t* source, std::size_t rowBytes, int width,
                                        int height, LensFast& f, std::size_t count,
                                        std::uint8_t* out) {
  // The taps, read where they lie inside the source; pixels with taps
  // outside read the nearest inside and are then left to the rule.
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t x = std::clamp(f.x[i], 0, width - 2);
    const std::int32_t y = std::clamp(f.y[i], 0, height - 2);
    const std::uint8_t* top = source + std::size_t(y) * rowBytes + 4 * std::size_t(x);
    std::uint32_t taps[4];
    std::memcpy(taps, top, 8);
    std::memcpy(taps + 2, top + rowBytes, 8);
    for (int t = 0; t < 4; ++t)
      f.tap[t][i] = taps[t];
  }
  std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(out);
  std::int32_t anyExact = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const float fx = f.fx[i], fy = f.fy[i];
    const float w0 = (1 - fx) * (1 - fy), w1 = fx * (1 - fy), w2 = (1 - fx) * fy, w3 = fx * fy;
    const std::uint32_t t0 = f.tap[0][i], t1 = f.tap[1][i], t2 = f.tap[2][i], t3 = f.tap[3][i];
    std::int32_t near = 0;
    // One channel's rounded sum, and whether it lies near a rounding edge.
    const auto channel = [&](int shift) {
      const auto value = [shift](std::uint32_t tap) { return float((tap >> shift) & 0xffu); };
      const float sum = w0 * value(t0) + w1 * value(t1) + w2 * value(t2) + w3 * value(t3);
      const float held = sum + 0.5f;
      const float whole = std::trunc(held);
      const float part = held - whole;
      near |= std::int32_t(part < nearHalf) | std::int32_t(part > 1.0f - nearHalf);
      return std::uint32_t(std::int32_t(std::min(whole, 255.0f))) << shift;
    };
    const std::int32_t x = f.x[i], y = f.y[i];
    const std::int32_t inside = std::int32_t(x >= 0) & std::int32_t(y >= 0) &
                                std::int32_t(x < width - 1) & std::int32_t(y < height - 1);
    // Wholly outside (the point more than a pixel off the source; within
    // rounding the rule's taps read nothing there either, or weigh next to
    // nothing): transparent black, as the rule gives.
    const std::int32_t outside = std::int32_t(x < -1) | std::int32_t(y < -1) |
                                 std::int32_t(x >= width) | std::int32_t(y >= height);
    const std::uint32_t packed = outside ? 0u : channel(0) | channel(8) | channel(16) | channel(24);
    std::memcpy(pixels + i, &packed, 4);
    f.exact[i] = (near | (inside ^ 1)) & (outside ^ 1);
    anyExact |= f.exact[i];
  }
  return anyExact != 0;
}

} // namespace

void correctLensDistortion(const std::uint8_t* source, std::uint8_t* destination, int width,
                           int height, std::size_t rowBytes, double k) {
  assertRowBytes(rowBytes, width, 4);
  if (!std::isfinite(k))
    k = 0;
  LensGeometry g;
  g.a = width / 2.0;
  g.b = height / 2.0;
  g.r2 = g.a * g.a + g.b * g.b;
  g.k = k;
  g.right = double(width) + 1.0;
  g.bottom = double(height) + 1.0;
  forEachRowBand(std::size_t(std::max(height, 0)), [&](std::size_t first, std::size_t end) {
    if (width <= 0)
      return;
    LensTaps taps;
    LensFast fast;
    const double scaleStep = g.k / g.r2;
    // Tiles of lensTileRows rows and a piece across, so the source lines one
    // row reads are still in the nearest cache for the next: the map bends
    // a row across many source rows.
    for (std::size_t top = first; top < end; top += lensTileRows) {
      const std::size_t bottom = std::min(end, top + lensTileRows);
      for (std::size_t x = 0; x < std::size_t(width); x += lensPiece) {
        const std::size_t count = std::min(lensPiece, std::size_t(width) - x);
        for (std::size_t y = top; y < bottom; ++y) {
          std::uint8_t* out = destination + y * rowBytes;
          const double dy = double(y) + 0.5 - g.b;
          if (width < 2 || height < 2) {
            // No pixel has all its taps inside: the rule for all.
            findTaps(g, dy, x, count, taps);
            sampleTaps(source, rowBytes, width, height, taps, count, out + 4 * x);
            continue;
          }
          findFastTaps(g, dy, scaleStep, x, count, fast);
          if (!sampleFast(source, rowBytes, width, height, fast, count, out + 4 * x))
            continue;
          // The pixels the fast form cannot vouch for, by the rule.
          for (std::size_t i = 0; i < count; ++i) {
            if (!fast.exact[i])
              continue;
            findTaps(g, dy, x + i, 1, taps);
            sampleTaps(source, rowBytes, width, height, taps, 1, out + 4 * (x + i));
          }
        }
      }
    }
  });
}

} // namespace velmora
