/*
 * Blurs premultiplied pixels in place, either along a line or by an amount that follows a
 * gradient. The motion blur builds a sparse list of weighted taps once, copies the pixels into a
 * float plane and convolves each row from that plane, so rows already written do not feed later
 * ones. The gradient blur keeps a packed copy of the original, blurs it afresh at evenly spaced
 * deviations and mixes neighbouring levels pixel by pixel. Both end in storePixel, which restores
 * the layout's limits. The reach functions must follow the same sigma cap and tap spacing as the
 * blurs.
 */
#include "kernels/adjust/DirectionalBlurs.h"

#include "kernels/KernelError.h"
#include "kernels/adjust/PremultipliedBlur.h"
#include "kernels/deep/HalfFloat.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace velmora {

namespace {

/// Sigmas are kept below this (pixels).
constexpr double largestDirectionalSigma = 2048;
/// Taps on each side of a motion blur's centre before they spread apart.
constexpr int mostSideTaps = 192;
/// The most deviations a gradient blur is made at.
constexpr int mostLevels = 8;

// A vector throws length_error rather than bad_alloc when its size exceeds what it could ever
// hold, so both are turned into the kernel's out-of-memory error.
template <typename Body> void withPlaneMemory(const Body& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    throw KernelError::outOfMemory();
  } catch (const std::length_error&) {
    throw KernelError::outOfMemory();
  }
}

// Here i counts channel values along the row, not pixels or bytes: alpha of pixel 2 is i = 11.
float valueAt(ResampleLayout layout, const std::uint8_t* row, std::size_t i) {
  if (layout == ResampleLayout::rgba8)
    return float(row[i]);
  const std::uint16_t v = reinterpret_cast<const std::uint16_t*>(row)[i];
  return layout == ResampleLayout::rgba16 ? float(v) : halfToFloat(v);
}

/// The pixels as floats: 8- and 16-bit values as their integers, half floats
/// as their values.
void loadDirectionalPlane(ResampleLayout layout, const void* pixels, std::size_t rowBytes,
                          int width, int height, float* plane) {
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    const auto* row = static_cast<const std::uint8_t*>(pixels) + y * rowBytes;
    float* out = plane + y * w * 4;
    for (std::size_t i = 0; i < 4 * w; ++i)
      out[i] = valueAt(layout, row, i);
  });
}

/// Stores one pixel `v` (the layout's units).
void storePixel(ResampleLayout layout, std::uint8_t* row, std::size_t x, const float* v) {
  // Half floats may carry colour above 1, so colour loses just its negatives and is not held to
  // alpha.
  if (layout == ResampleLayout::rgbaHalf) {
    auto* out = reinterpret_cast<std::uint16_t*>(row) + 4 * x;
    for (int c = 0; c < 3; ++c)
      out[c] = floatToHalf(std::max(v[c], 0.0f));
    out[3] = floatToHalf(std::clamp(v[3], 0.0f, 1.0f));
    return;
  }
  const float top = layout == ResampleLayout::rgba8 ? 255.0f : 65535.0f;
  // Alpha is rounded first and colour is limited to the rounded value. Colour 100.6 with alpha
  // 100.4 would otherwise store 101 over 100 and break the premultiplied rule.
  const float alpha = std::nearbyint(std::clamp(v[3], 0.0f, top));
  float stored[4];
  for (int c = 0; c < 3; ++c)
    stored[c] = std::min(std::nearbyint(std::clamp(v[c], 0.0f, top)), alpha);
  stored[3] = alpha;
  for (int c = 0; c < 4; ++c) {
    if (layout == ResampleLayout::rgba8)
      row[4 * x + std::size_t(c)] = std::uint8_t(stored[c]);
    else
      reinterpret_cast<std::uint16_t*>(row)[4 * x + std::size_t(c)] = std::uint16_t(stored[c]);
  }
}

/// One tap of a sparse convolution: the pixel (dx, dy) away, weighted.
struct Tap {
  int dx = 0, dy = 0;
  float weight = 0;
};

/// The Gaussian of `sigma` along (cx, cy), each tap split bilinearly over
/// the four pixels around it; taps at whole-pixel offsets when they fit,
/// spread apart beyond. Sorted by row, then column.
std::vector<Tap> lineStencil(double sigma, double cx, double cy) {
  const double reach = 3 * sigma;
  // Up to sigma 64 the three-sigma reach fits in 192 taps a side and the step is 1. Sigma 128
  // reaches 384, so the step becomes 2 with 192 taps a side, 385 in all.
  const double step = std::max(1.0, reach / mostSideTaps);
  const int side = int(std::ceil(reach / step));
  // Keyed by (row, column), so taps that share a pixel add up in one entry and iteration gives the
  // row order.
  std::map<std::pair<int, int>, double> weights;
  double total = 0;
  for (int i = -side; i <= side; ++i) {
    const double t = i * step;
    const double g = std::exp(-t * t / (2 * sigma * sigma));
    total += g;
    const double x = t * cx, y = t * cy;
    // Floor, not truncation, keeps the fractions in 0 … 1 for negative offsets. At (0.6, −0.8) the
    // base pixel is (0, −1) with fractions 0.6 and 0.2, and the shares are 0.32, 0.48, 0.08 and
    // 0.12, which sum to 1.
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    const int ix = int(fx), iy = int(fy);
    weights[{iy, ix}] += g * (1 - ax) * (1 - ay);
    weights[{iy, ix + 1}] += g * ax * (1 - ay);
    weights[{iy + 1, ix}] += g * (1 - ax) * ay;
    weights[{iy + 1, ix + 1}] += g * ax * ay;
  }
  std::vector<Tap> taps;
  // Dividing by the total makes the weights sum to 1 up to rounding, so the Gaussian needs no
  // constant factor. Zero weights, such as the second row of a horizontal line, are dropped.
  for (const auto& [at, weight] : weights)
    if (weight > 0)
      taps.push_back({at.second, at.first, float(weight / total)});
  return taps;
}

/// Row `y` of the sparse convolution of `plane` with `taps` into `sum`
/// (width × 4 floats).
VELMORA_KERNEL_ROW void convolveRow(const float* plane, float* sum, long width, long height, long y,
                                    const Tap* taps, std::size_t count) {
  std::fill(sum, sum + 4 * width, 0.0f);
  for (std::size_t k = 0; k < count; ++k) {
    // A tap outside the plane is skipped without rescaling the others, which is what makes the
    // surroundings count as transparent and the edges fade.
    const long row = y + taps[k].dy;
    if (row < 0 || row >= height)
      continue;
    const long dx = taps[k].dx;
    // The x for which x + dx stays inside the row: with width 10, dx = 3 gives 0 … 6 and dx = −4
    // gives 4 … 9. A dx of width or more leaves an empty range.
    const long first = std::max(0L, -dx), end = std::min(width, width - dx);
    if (first >= end)
      continue;
    const float w = taps[k].weight;
    const float* in = plane + (std::size_t(row) * std::size_t(width) + std::size_t(first + dx)) * 4;
    float* out = sum + std::size_t(first) * 4;
    const std::size_t n = std::size_t(end - first) * 4;
    for (std::size_t i = 0; i < n; ++i)
      out[i] += w * in[i];
  }
}

/// Copies a region of pixels into a packed buffer of the same layout.
std::vector<std::uint8_t> packed(ResampleLayout layout, const void* pixels, std::size_t rowBytes,
                                 int width, int height) {
  const std::size_t packedRow = resampleBytesPerPixel(layout) * std::size_t(width);
  std::vector<std::uint8_t> copy(packedRow * std::size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(copy.data() + std::size_t(y) * packedRow,
                static_cast<const std::uint8_t*>(pixels) + std::size_t(y) * rowBytes, packedRow);
  return copy;
}

} // namespace

int motionBlurReach(double sigma) {
  if (!(sigma > 0) || !std::isfinite(sigma))
    return 0;
  sigma = std::min(sigma, largestDirectionalSigma);
  // Repeats the spacing of lineStencil and must change with it. The farthest tap lies side × step
  // away, and the extra 1 covers its bilinear neighbour: sigma 100 gives step 1.5625, 192 taps and
  // a reach of 301.
  const double step = std::max(1.0, 3 * sigma / mostSideTaps);
  return int(std::ceil(std::ceil(3 * sigma / step) * step)) + 1;
}

void motionBlurPixels(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                      int height, double sigma, double angle) {
  if (!hasPixels(width, height) || !(sigma > 0) || !std::isfinite(sigma) || !std::isfinite(angle))
    return;
  sigma = std::min(sigma, largestDirectionalSigma);
  // The sine is negated because rows grow downwards.
  const std::vector<Tap> taps = lineStencil(sigma, std::cos(angle), -std::sin(angle));
  withPlaneMemory([&] {
    std::vector<float> plane(std::size_t(width) * std::size_t(height) * 4);
    loadDirectionalPlane(layout, pixels, rowBytes, width, height, plane.data());
    forEachRowBand(std::size_t(height), [&](std::size_t first, std::size_t end) {
      // One sum row per band, reused for its rows; convolveRow clears it first.
      std::vector<float> sum(std::size_t(width) * 4);
      for (std::size_t y = first; y < end; ++y) {
        convolveRow(plane.data(), sum.data(), width, height, long(y), taps.data(), taps.size());
        auto* row = static_cast<std::uint8_t*>(pixels) + y * rowBytes;
        for (std::size_t x = 0; x < std::size_t(width); ++x)
          storePixel(layout, row, x, sum.data() + 4 * x);
      }
    });
  });
}

int gradientBlurReach(double largest) {
  if (!(largest > 0) || !std::isfinite(largest))
    return 0;
  // No level is blurred by more than the largest deviation, so its reach covers the others too.
  return gaussianBlurReach(std::min(largest, largestDirectionalSigma));
}

void blurPixelsAlongGradient(ResampleLayout layout, void* pixels, std::size_t rowBytes, int width,
                             int height, std::int64_t originX, std::int64_t originY,
                             const BlurGradient& gradient, double largest) {
  if (!hasPixels(width, height) || !(largest > 0) || !std::isfinite(largest))
    return;
  largest = std::min(largest, largestDirectionalSigma);
  // About one level for every 2 pixels of deviation, from 1 to 8: a largest of 5 gives three
  // levels, at 1.67, 3.33 and 5, and a largest of 20 gives eight, 2.5 apart.
  const int levels = std::clamp(int(std::ceil(largest / 2)), 1, mostLevels);
  const double dx = gradient.endX - gradient.startX, dy = gradient.endY - gradient.startY;
  const double lengthSquared = dx * dx + dy * dy;
  const double radius = std::sqrt(lengthSquared);
  // Each pixel's position on the ramp, in units of the level spacing.
  const auto ramp = [&](std::int64_t x, std::int64_t y) {
    const double px = double(originX + x) + 0.5 - gradient.startX;
    const double py = double(originY + y) + 0.5 - gradient.startY;
    double t = 0;
    // When start and end coincide there is no length to divide by: a radial ramp then takes
    // endLevel everywhere, a linear one startLevel.
    if (gradient.radial)
      t = radius > 0 ? std::sqrt(px * px + py * py) / radius : 1;
    else
      t = lengthSquared > 0 ? (px * dx + py * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double level = gradient.startLevel + (gradient.endLevel - gradient.startLevel) * t;
    return std::clamp(level, 0.0, 1.0) * levels;
  };
  const std::size_t pixelBytes = resampleBytesPerPixel(layout);
  const std::size_t packedRow = pixelBytes * std::size_t(width);
  withPlaneMemory([&] {
    const std::vector<std::uint8_t> original = packed(layout, pixels, rowBytes, width, height);
    // Level 0 is the unblurred picture. The copy is needed because pixels is overwritten while
    // later levels still have to be made.
    std::vector<std::uint8_t> lower = original, upper;
    for (int k = 1; k <= levels; ++k) {
      // Starts again from the original, since blurring the previous level further would compound
      // the deviations.
      upper = original;
      gaussianBlurPixels(layout, upper.data(), packedRow, width, height, largest * k / levels);
      // The pixels whose deviation lies between levels k − 1 and k.
      forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
        auto* row = static_cast<std::uint8_t*>(pixels) + y * rowBytes;
        const std::uint8_t* a = lower.data() + y * packedRow;
        const std::uint8_t* b = upper.data() + y * packedRow;
        for (std::size_t x = 0; x < w; ++x) {
          const double position = ramp(std::int64_t(x), std::int64_t(y));
          // Pass k takes positions above k − 1 up to k, and the first pass also takes 0, so a
          // pixel is written in one pass alone. Position 1.5 is handled at k = 2 with f = 0.5,
          // halfway between levels 1 and 2.
          if (position > k || (position <= k - 1 && k > 1))
            continue;
          const float f = float(position - (k - 1));
          float v[4];
          for (std::size_t c = 0; c < 4; ++c) {
            const float from = valueAt(layout, a, 4 * x + c);
            v[c] = from + (valueAt(layout, b, 4 * x + c) - from) * f;
          }
          storePixel(layout, row, x, v);
        }
      });
      // This pass's upper level is the next one's lower; the buffer swapped into upper is refilled
      // from the original.
      std::swap(lower, upper);
    }
  });
}

} // namespace velmora
