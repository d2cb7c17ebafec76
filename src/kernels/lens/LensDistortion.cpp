#include "kernels/lens/LensDistortion.h"

#include "kernels/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

/// Pixels of a row whose taps are found at a time.
constexpr std::size_t lensPiece = 256;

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
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* out = destination + y * rowBytes;
      const double dy = double(y) + 0.5 - g.b;
      for (std::size_t x = 0; x < std::size_t(width); x += lensPiece) {
        const std::size_t count = std::min(lensPiece, std::size_t(width) - x);
        findTaps(g, dy, x, count, taps);
        sampleTaps(source, rowBytes, width, height, taps, count, out + 4 * x);
      }
    }
  });
}

} // namespace velmora
