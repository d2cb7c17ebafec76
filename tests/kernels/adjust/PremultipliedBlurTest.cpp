/*
 * Checks Gaussian blur and unsharp masking of premultiplied pictures in 8 and 16 bits. The main
 * test rebuilds the kernel's result with a slow, plainly written box cascade and demands equal
 * bytes; the others check properties such as symmetry, kept mass, the reach of the blur and the
 * match between depths. Pictures come from generators with fixed seeds. The kernels work in place,
 * so tests that need the input again keep a copy of it first.
 */
#include "kernels/adjust/PremultipliedBlur.h"

#include "kernels/adjust/GaussianBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace velmora;

namespace {

/// A w × h rgba8 picture of premultiplied noise with a hard edge.
std::vector<std::uint8_t> noisyBlurPicture(int w, int h) {
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
  // A fixed start value and a simple multiplicative generator give the same picture on each run;
  // the high bits are used below because the low bits of such a generator repeat quickly.
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    state = state * 1664525u + 1013904223u;
    const int x = int((i / 4) % std::size_t(w));
    // The shift leaves seven bits, 0 to 127, so alpha lies in 128…255 right of the hard edge and
    // is 0 left of it.
    const std::uint8_t a = x < w / 3 ? 0 : std::uint8_t(128 + (state >> 25));
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      // The remainder by alpha + 1 keeps each colour at or below alpha; for alpha 0 it leaves only
      // 0. The unsigned 1 makes the sum 256 at alpha 255 rather than wrapping to 0.
      pixels[i + std::size_t(k)] = std::uint8_t((state >> 24) % (a + 1u));
    }
    pixels[i + 3] = a;
  }
  return pixels;
}

/// A w × h picture of premultiplied noise in 8 or 16 bits (`Channel`),
/// its left third transparent, as bytes.
template <typename Channel> std::vector<std::uint8_t> noisyLevelPicture(int w, int h) {
  // The complement is computed as an int, so the outer cast is what brings it back to 255 or
  // 65535.
  constexpr std::uint32_t top = Channel(~Channel(0));
  std::vector<Channel> values(std::size_t(w) * std::size_t(h) * 4);
  std::uint32_t state = 7;
  const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (std::size_t i = 0; i < values.size(); i += 4) {
    const int x = int((i / 4) % std::size_t(w));
    // In 8 bits this gives 127 + 0…127, so the visible part has alphas of 127 to 254.
    const std::uint32_t a = x < w / 3 ? 0 : top / 2 + (next() >> 8) % (top / 2 + 1);
    for (std::size_t k = 0; k < 3; ++k)
      values[i + k] = Channel((next() >> 8) % (a + 1));
    values[i + 3] = Channel(a);
  }
  std::vector<std::uint8_t> bytes(values.size() * sizeof(Channel));
  // Both depths are handed on as bytes, so the test can hold either in the same vector type; the
  // values keep the machine's byte order.
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

/// The box cascade of an integer layout as a plain rule: three box passes
/// along the rows, then three down the columns, each in doubles, its sums
/// divided by the box width and rounded to whole levels, transparent beyond
/// the picture; stored with colour at most alpha, or sharpened by `intensity`.
template <typename Channel>
std::vector<std::uint8_t> boxCascadeByRule(const std::vector<std::uint8_t>& bytes, int w, int h,
                                           double sigma, double intensity) {
  std::vector<Channel> pixels(bytes.size() / sizeof(Channel));
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  std::vector<double> plane(pixels.begin(), pixels.end());
  const auto at = [w](int x, int y, int c) {
    return (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c);
  };
  const std::array<int, 3> widths = gaussianBoxWidths(sigma);
  for (int pass = 0; pass < 6; ++pass) {
    // The three widths are used in the same order for the rows and then for the columns. A width
    // of 5 gives r = 2 and five samples.
    const int r = widths[std::size_t(pass % 3)] / 2;
    std::vector<double> next(plane.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          double sum = 0;
          for (int k = -r; k <= r; ++k) {
            const int sx = pass < 3 ? x + k : x, sy = pass < 3 ? y : y + k;
            // Samples off the picture add nothing, yet the divisor below stays the full window.
            // That is what makes the picture fade towards its borders.
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
              sum += plane[at(sx, sy, c)];
          }
          // Rounding after every pass is part of the rule: rounding only at the end would give
          // other bytes. In the default rounding mode halves go to the even level, so 2.5 becomes
          // 2.
          next[at(x, y, c)] = std::nearbyint(sum / (2 * r + 1));
        }
    // The pass writes to a separate plane and swaps it in when complete, so no window mixes old
    // and new values.
    plane = std::move(next);
  }
  const float top = float(Channel(~Channel(0)));
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    float v[4];
    for (std::size_t c = 0; c < 4; ++c) {
      const float original = float(pixels[i + c]), b = float(plane[i + c]);
      // Sharpening adds the scaled difference from the blur: original 200, blurred 180 and
      // intensity 0.7 give 214. An intensity of 0 means a plain blur here.
      v[c] = intensity > 0 ? original + (original - b) * float(intensity) : b;
    }
    // Alpha is rounded first because the colours are then capped by the stored alpha. Sharpening
    // can push a colour beyond its alpha, which the cap brings back.
    const float alpha = std::nearbyint(std::clamp(v[3], 0.0f, top));
    for (std::size_t c = 0; c < 3; ++c)
      pixels[i + c] = Channel(std::min(std::nearbyint(std::clamp(v[c], 0.0f, top)), alpha));
    pixels[i + 3] = Channel(alpha);
  }
  std::vector<std::uint8_t> result(bytes.size());
  std::memcpy(result.data(), pixels.data(), result.size());
  return result;
}

} // namespace

TEST(PremultipliedBlurTest, IntegerPixelsFollowTheBoxCascadeBitForBit) {
  struct Case {
    const char* name;
    ResampleLayout layout;
    int width, height;
    double sigma, intensity;
  };
  // The sizes cover pictures narrower than the boxes, a single pixel and both orientations, where
  // the window's handling of borders matters most.
  const Case cases[] = {
      {"8-bit, small sigma", ResampleLayout::rgba8, 37, 29, 2.0, 0},
      {"8-bit, wide and flat", ResampleLayout::rgba8, 130, 7, 6.8, 0},
      {"8-bit, tall and thin", ResampleLayout::rgba8, 3, 90, 4.5, 0},
      {"8-bit, one pixel", ResampleLayout::rgba8, 1, 1, 3.0, 0},
      {"8-bit, boxes wider than the picture", ResampleLayout::rgba8, 9, 5, 40, 0},
      {"8-bit, sharpened", ResampleLayout::rgba8, 41, 33, 3.3, 0.7},
      {"16-bit", ResampleLayout::rgba16, 45, 31, 5.2, 0},
      {"16-bit, boxes wider than the picture", ResampleLayout::rgba16, 6, 11, 25, 0},
      {"16-bit, sharpened", ResampleLayout::rgba16, 33, 20, 2.5, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool eight = c.layout == ResampleLayout::rgba8;
    // Rows are packed without padding: four channels of one byte or of two.
    const std::size_t rowBytes = std::size_t(c.width) * (eight ? 4 : 8);
    const std::vector<std::uint8_t> original =
        eight ? noisyLevelPicture<std::uint8_t>(c.width, c.height)
              : noisyLevelPicture<std::uint16_t>(c.width, c.height);
    std::vector<std::uint8_t> pixels = original;
    // The intensity picks the kernel, in the same way as it picks the formula in boxCascadeByRule.
    if (c.intensity > 0)
      unsharpMaskPixels(c.layout, pixels.data(), rowBytes, c.width, c.height, c.sigma, c.intensity);
    else
      gaussianBlurPixels(c.layout, pixels.data(), rowBytes, c.width, c.height, c.sigma);
    const std::vector<std::uint8_t> expected =
        eight ? boxCascadeByRule<std::uint8_t>(original, c.width, c.height, c.sigma, c.intensity)
              : boxCascadeByRule<std::uint16_t>(original, c.width, c.height, c.sigma, c.intensity);
    EXPECT_EQ(pixels, expected);
  }
}

TEST(PremultipliedBlurTest, SpreadsAPointSymmetricallyAndKeepsItsMass) {
  for (const double sigma : {0.8, 3.0, 7.5}) {
    SCOPED_TRACE(sigma);
    constexpr int side = 61;
    // The side is odd, so pixel 30 is the exact centre and mirrored positions can be compared for
    // equality.
    std::vector<std::uint8_t> pixels(side * side * 4, 0);
    for (int k = 0; k < 4; ++k)
      pixels[std::size_t((30 * side + 30) * 4 + k)] = 255;
    // A bright 3 × 3 block keeps the spread above the rounding.
    for (int y = 29; y <= 31; ++y)
      for (int x = 29; x <= 31; ++x)
        for (int k = 0; k < 4; ++k)
          pixels[std::size_t((y * side + x) * 4 + k)] = 255;
    gaussianBlurPixels(ResampleLayout::rgba8, pixels.data(), side * 4, side, side, sigma);
    double mass = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::uint8_t a = pixels[std::size_t((y * side + x) * 4 + 3)];
        mass += a;
        ASSERT_EQ(a, pixels[std::size_t(((side - 1 - y) * side + x) * 4 + 3)]);
        ASSERT_EQ(a, pixels[std::size_t((y * side + (side - 1 - x)) * 4 + 3)]);
        ASSERT_EQ(a, pixels[std::size_t((y * side + x) * 4)]); // white stays white
      }
    // Nine opaque pixels give a mass of 2295. Rounding to whole levels in the tails may change it
    // by up to 6 percent, about 138.
    EXPECT_NEAR(mass, 9 * 255, 9 * 255 * 0.06);
    const int reach = gaussianBlurReach(sigma);
    EXPECT_GE(reach, int(2.5 * sigma));
    // The bright block starts at row 29, so its spread may reach up to row 29 − reach. This row is
    // the next one above it and must be empty; the index needs a reach of at most 28.
    EXPECT_EQ(pixels[std::size_t(((30 - reach - 2) * side + 30) * 4 + 3)], 0)
        << "nothing beyond the reach";
  }
}

TEST(PremultipliedBlurTest, SmallSigmasFollowTheSampledGaussian) {
  constexpr int w = 9, h = 7;
  std::vector<std::uint8_t> pixels = noisyBlurPicture(w, h);
  const std::vector<std::uint8_t> original = pixels;
  const double sigma = 1.2;
  gaussianBlurPixels(ResampleLayout::rgba8, pixels.data(), w * 4, w, h, sigma);
  // For sigma 1.2 the window is 3.6 rounded up, so 4 pixels on each side.
  const int r = int(std::ceil(3 * sigma));
  double total = 0;
  for (int k = -r; k <= r; ++k)
    total += std::exp(-k * k / (2 * sigma * sigma));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            // Skipped samples count as transparent: total still covers the full window, so the
            // weights near a border sum to less than 1.
            if (x + dx < 0 || x + dx >= w || y + dy < 0 || y + dy >= h)
              continue;
            // The two-dimensional weight is the product of two one-dimensional ones, hence the
            // division by total squared.
            sum += std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma)) / (total * total) *
                   original[std::size_t(((y + dy) * w + x + dx) * 4 + c)];
          }
        // One level of slack allows for the kernel's own rounding against this sum in doubles.
        ASSERT_NEAR(pixels[std::size_t((y * w + x) * 4 + c)], sum, 1.0) << x << "," << y;
      }
}

TEST(PremultipliedBlurTest, AnyPartGrownByTheReachComesOutAsInTheWhole) {
  constexpr int w = 130, h = 110;
  for (const double sigma : {1.5, 4.0, 11.0}) {
    SCOPED_TRACE(sigma);
    const std::vector<std::uint8_t> original = noisyBlurPicture(w, h);
    std::vector<std::uint8_t> whole = original;
    gaussianBlurPixels(ResampleLayout::rgba8, whole.data(), w * 4, w, h, sigma);
    const int reach = gaussianBlurReach(sigma);
    // The part (50 … 70) × (45 … 60), grown by the reach, blurred alone.
    const int left = 50 - reach, top = 45 - reach, pw = 20 + 2 * reach, ph = 15 + 2 * reach;
    ASSERT_GE(left, 0);
    // This also covers the other two sides: a reach of at most 45 ends at column 115 of 130 and
    // row 105 of 110.
    ASSERT_GE(top, 0);
    std::vector<std::uint8_t> part(std::size_t(pw) * std::size_t(ph) * 4);
    for (int y = 0; y < ph; ++y)
      std::copy_n(original.data() + ((top + y) * w + left) * 4, pw * 4, part.data() + y * pw * 4);
    gaussianBlurPixels(ResampleLayout::rgba8, part.data(), std::size_t(pw) * 4, pw, ph, sigma);
    // Only the inner 20 × 15 pixels are compared. The ring around them lacks neighbours that the
    // whole picture has, so its values may differ.
    for (int y = 45; y < 60; ++y)
      for (int x = 50; x < 70; ++x)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(part[std::size_t(((y - top) * pw + x - left) * 4 + c)],
                    whole[std::size_t((y * w + x) * 4 + c)]);
  }
}

TEST(PremultipliedBlurTest, DeepPixelsBlurLikeEightBit) {
  constexpr int w = 40, h = 30;
  const std::vector<std::uint8_t> eight = noisyBlurPicture(w, h);
  std::vector<std::uint16_t> sixteen(eight.size());
  // Multiplying by 257 maps 0…255 exactly onto 0…65535, and dividing by it below brings both
  // results to one scale.
  for (std::size_t i = 0; i < eight.size(); ++i)
    sixteen[i] = std::uint16_t(eight[i] * 257);
  std::vector<std::uint8_t> blurred = eight;
  gaussianBlurPixels(ResampleLayout::rgba8, blurred.data(), w * 4, w, h, 3);
  gaussianBlurPixels(ResampleLayout::rgba16, sixteen.data(), w * 8, w, h, 3);
  for (std::size_t i = 0; i < eight.size(); ++i) {
    ASSERT_NEAR(sixteen[i] / 257.0, blurred[i], 1.0);
    // For a colour sample, i − i % 4 + 3 is the index of its own pixel's alpha, which it must not
    // exceed.
    if (i % 4 != 3) {
      ASSERT_LE(sixteen[i], sixteen[i - i % 4 + 3]);
    }
  }
}

TEST(PremultipliedBlurTest, UnsharpMaskKeepsFlatAreasAndSteepensEdges) {
  constexpr int w = 64, h = 40;
  std::vector<std::uint8_t> pixels(w * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t v = x < 32 ? 60 : 180;
      std::uint8_t* p = pixels.data() + (y * w + x) * 4;
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  std::vector<std::uint8_t> none = pixels;
  // Intensity 0 must leave the pixels byte for byte as they are.
  unsharpMaskPixels(ResampleLayout::rgba8, none.data(), w * 4, w, h, 2, 0);
  EXPECT_EQ(none, pixels);
  unsharpMaskPixels(ResampleLayout::rgba8, pixels.data(), w * 4, w, h, 2, 1);
  // Reads red in the middle row, far enough from the top and bottom that the transparent
  // surroundings do not reach it.
  const auto at = [&](int x) { return pixels[std::size_t((20 * w + x) * 4)]; };
  EXPECT_EQ(at(16), 60);  // flat, far from the edge and the borders
  EXPECT_EQ(at(48), 180); // flat
  EXPECT_LT(at(31), 60);  // undershoot before the edge
  EXPECT_GT(at(32), 180); // overshoot after it
  EXPECT_EQ(pixels[std::size_t((20 * w + 32) * 4 + 3)], 255);
}
