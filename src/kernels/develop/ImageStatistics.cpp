/*
 * Measures an image and tints its clipped pixels. Both measurements take the same path:
 * forEachBand hands a range of rows to a lambda that fills the slot of its own band, and a plain
 * loop afterwards joins the slots, so no two bands write the same memory. Brightness is averaged
 * in linear light through byte tables, while the histograms, the vectorscope and the clipping
 * tests use the encoded straight channels. The overlay rewrites the pixels in place, so a
 * measurement taken after it counts the tint as image colour.
 */
#include "kernels/develop/ImageStatistics.h"

#include "kernels/develop/DevelopPixel.h"
#include "kernels/rows/RawRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace velmora {

namespace {

/// ln(linear(byte) + 0.0003) for every byte: the log term of opaque pixels.
const std::array<double, 256>& logBrightestOfByte() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    // The offset keeps the logarithm finite for black: byte 0 gives ln(0.0003), about −8.11,
    // instead of minus infinity.
    for (int i = 0; i < 256; ++i)
      t[std::size_t(i)] = std::log(develop::linearOfByte()[std::size_t(i)] + 0.0003);
    return t;
  }();
  return table;
}

/// One band's weighted sums: brightest, luminance, log brightest, weight.
using BrightnessSums = std::array<double, 4>;

void addBrightnessRow(const std::uint8_t* row, std::size_t width, BrightnessSums& sums) {
  const double* linear = develop::linearOfByte();
  const auto& logOf = logBrightestOfByte();
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* p = row + 4 * x;
    const std::uint8_t alpha = p[3];
    if (alpha == 0)
      continue;
    // The transfer rises with the byte, so the largest byte also has the largest linear value, and
    // an opaque pixel needs table reads alone, without a power or a logarithm.
    if (alpha == 255) {
      const std::uint8_t top = std::max({p[0], p[1], p[2]});
      sums[0] += linear[top];
      sums[1] += 0.2126 * linear[p[0]] + 0.7152 * linear[p[1]] + 0.0722 * linear[p[2]];
      sums[2] += logOf[top];
      sums[3] += 1.0;
      continue;
    }
    // Each term is scaled by the same weight that is added to sums[3], so the later division gives
    // a true weighted mean; alpha 51 counts as 0.2 of a pixel.
    const double w = double(alpha) / 255.0;
    const double r = develop::linearChannel(p[0], alpha);
    const double g = develop::linearChannel(p[1], alpha);
    const double b = develop::linearChannel(p[2], alpha);
    const double t = std::max({r, g, b});
    sums[0] += w * t;
    sums[1] += w * (0.2126 * r + 0.7152 * g + 0.0722 * b);
    sums[2] += w * std::log(t + 0.0003);
    sums[3] += w;
  }
}

/// The bin round(c × 255) of a straight channel.
inline int binOf(std::uint8_t byte, std::uint8_t alpha) {
  if (alpha == 255)
    return byte;
  // Byte 64 under alpha 128 is 0.5, and floor(127.5 + 0.5) puts it in bin 128. A byte above alpha
  // is capped at 1 and lands in bin 255, so the index stays within its 256 bins.
  return int(std::floor(develop::unpremultiplied(byte, double(alpha)) * 255.0 + 0.5));
}

/// The vectorscope cell of a straight colour, or −1 for a colour without
/// hue.
int vectorscopeCell(double r, double g, double b, int size) {
  const double top = std::max({r, g, b});
  const double bottom = std::min({r, g, b});
  const double d = top - bottom;
  // Both later divisions depend on this test: d divides the hue and top divides the saturation.
  if (!(top > 0.0001 && d > 0.0001))
    return -1;
  double h;
  if (top == r)
    h = (g - b) / d;
  else if (top == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h /= 6;
  // Only the red sector can be negative: (1, 0, 0.5) gives −0.5 / 6, which wraps to about 0.917.
  if (h < 0)
    h += 1;
  const double theta = 2 * std::numbers::pi * h;
  const double s = d / top;
  // Pure red at size 256 has angle 0 and saturation 1, so x = int(0.98 × 256) = 250 and y = 128.
  const int x = std::clamp(int((s * std::cos(theta) * 0.48 + 0.5) * size), 0, size - 1);
  const int y = std::clamp(int((s * std::sin(theta) * 0.48 + 0.5) * size), 0, size - 1);
  return y * size + x;
}

} // namespace

void measureBrightness(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                       double* result, int bandCount) {
  assert(bandCount >= 1 && "at least one band");
  assertRowBytes(bytesPerRow, width, 4);
  std::array<BrightnessSums, 64> fixedSlots{};
  std::vector<BrightnessSums> moreSlots;
  BrightnessSums* slots = fixedSlots.data();
  // Up to 64 bands use the fixed array, so the default split allocates nothing here.
  if (bandCount > int(fixedSlots.size())) {
    moreSlots.assign(std::size_t(bandCount), BrightnessSums{});
    slots = moreSlots.data();
  }
  if (hasPixels(width, height)) {
    const std::size_t w = std::size_t(width);
    forEachBand(std::size_t(height), bandCount, [&](int band, std::size_t first, std::size_t end) {
      BrightnessSums sums{};
      for (std::size_t y = first; y < end; ++y)
        addBrightnessRow(pixels + y * bytesPerRow, w, sums);
      slots[band] = sums;
    });
  }
  // Floating-point sums depend on their order, so the slots are added by band index and not as the
  // bands finish.
  BrightnessSums total{};
  for (int band = 0; band < bandCount; ++band)
    for (int k = 0; k < 4; ++k)
      total[std::size_t(k)] += slots[band][std::size_t(k)];
  if (total[3] <= 0) {
    result[0] = result[1] = result[2] = 0.5;
    return;
  }
  result[0] = develop::linearToSrgb(total[0] / total[3]);
  result[1] = develop::linearToSrgb(total[1] / total[3]);
  // Takes the offset out again after the mean of logarithms. Rounding can leave a tiny negative
  // for a black image, which linearToSrgb turns into 0.
  result[2] = develop::linearToSrgb(std::exp(total[2] / total[3]) - 0.0003);
}

void accumulateScopes(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                      int stride, double* histograms, double* vectorscope, int size,
                      int bandCount) {
  assert(bandCount >= 1 && "at least one band");
  assertRowBytes(bytesPerRow, width, 4);
  if (!hasPixels(width, height))
    return;
  const std::size_t step = std::size_t(std::max(stride, 1));
  const std::size_t cells = size > 0 ? std::size_t(size) * std::size_t(size) : 0;
  // Each band's slot holds the 768 histogram bins first and the vectorscope cells after them.
  const std::size_t slotLength = 768 + cells;
  // Alpha sums per bin: exact integers, so the join does not depend on the
  // split.
  std::vector<std::uint64_t> slots;
  try {
    slots.assign(slotLength * std::size_t(bandCount), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  const std::size_t w = std::size_t(width);
  forEachBand(std::size_t(height), bandCount, [&](int band, std::size_t first, std::size_t end) {
    std::uint64_t* bins = slots.data() + slotLength * std::size_t(band);
    std::uint64_t* scope = bins + 768;
    // Starts at the first multiple of step in the band, so the sampled rows are the same for any
    // split: first = 10 with step 4 starts at row 12.
    for (std::size_t y = (first + step - 1) / step * step; y < end; y += step) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      for (std::size_t x = 0; x < w; x += step) {
        const std::uint8_t* p = row + 4 * x;
        const std::uint8_t alpha = p[3];
        if (alpha == 0)
          continue;
        bins[binOf(p[0], alpha)] += alpha;
        bins[256 + binOf(p[1], alpha)] += alpha;
        bins[512 + binOf(p[2], alpha)] += alpha;
        if (cells == 0)
          continue;
        const int cell = vectorscopeCell(develop::unpremultiplied(p[0], double(alpha)),
                                         develop::unpremultiplied(p[1], double(alpha)),
                                         develop::unpremultiplied(p[2], double(alpha)), size);
        if (cell >= 0)
          scope[cell] += alpha;
      }
    }
  });
  for (std::size_t i = 0; i < slotLength; ++i) {
    std::uint64_t sum = 0;
    for (int band = 0; band < bandCount; ++band)
      sum += slots[slotLength * std::size_t(band) + i];
    // With a size below 1 the slot ends at 768, so vectorscope is never indexed.
    if (sum == 0)
      continue;
    // Alpha counts become pixel weights only after the exact join: alphas 255 and 51 in one bin
    // add 306 / 255 = 1.2.
    if (i < 768)
      histograms[i] += double(sum) / 255.0;
    else
      vectorscope[i - 768] += double(sum) / 255.0;
  }
}

void showClippingOverlay(std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                         bool shadows, bool highlights) {
  assertRowBytes(bytesPerRow, width, 4);
  if (!shadows && !highlights)
    return;
  forEachRegionRow(width, height, [&](std::size_t y, std::size_t w) {
    std::uint8_t* row = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = row + 4 * x;
      const std::uint8_t alpha = p[3];
      if (alpha == 0)
        continue;
      // A straight channel is at most 0.5 / 255 only when its byte is 0, and
      // reaches 254.5 / 255 before tinting only when its byte is alpha or
      // more; a pixel with neither, and no byte above alpha, stores its own
      // bytes again.
      const bool dark = p[0] == 0 || p[1] == 0 || p[2] == 0;
      const bool full = p[0] >= alpha || p[1] >= alpha || p[2] >= alpha;
      // full counts even with highlights off, because a byte above alpha must still be stored
      // again as alpha.
      if (!(shadows && dark) && !full)
        continue;
      double c[3] = {develop::unpremultiplied(p[0], double(alpha)),
                     develop::unpremultiplied(p[1], double(alpha)),
                     develop::unpremultiplied(p[2], double(alpha))};
      if (shadows && (c[0] <= 0.00196078431372549 || c[1] <= 0.00196078431372549 ||
                      c[2] <= 0.00196078431372549)) {
        c[0] *= 0.35;
        c[1] *= 0.35;
        c[2] = c[2] * 0.35 + 0.65;
      }
      // Tests the colour after the blue tint, so the order matters. With both switches on, pure
      // blue stays at 1 in blue and is tinted again to (0.65, 0, 0.35), while pure red has dropped
      // to 0.35 and keeps the blue tint (0.35, 0, 0.65).
      if (highlights && (c[0] >= 0.9980392156862745 || c[1] >= 0.9980392156862745 ||
                         c[2] >= 0.9980392156862745)) {
        c[0] = c[0] * 0.35 + 0.65;
        c[1] *= 0.35;
        c[2] *= 0.35;
      }
      for (int k = 0; k < 3; ++k)
        p[k] = develop::premultipliedByte(c[k], alpha);
    }
  });
}

} // namespace velmora
