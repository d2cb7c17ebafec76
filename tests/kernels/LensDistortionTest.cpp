/*
 * Compares correctLensDistortion byte for byte with lensRule, a plain bilinear version in doubles.
 * Rows are mostly wider than the image, and both outputs start from the same filler, so comparing
 * whole buffers also shows a write into the row padding. Sizes and amounts range from single
 * columns to images of several hundred pixels a side.
 */
#include "kernels/lens/LensDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pattern(int width, int height, std::size_t rowBytes) {
  Bytes pixels(rowBytes * std::size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t(y) * rowBytes + 4 * std::size_t(x)];
      // The | binds last, so alpha is at least 64 and no pixel is fully transparent; the colours
      // are fractions of alpha and never exceed it. Pixel 1,0 has alpha 31 | 64 = 95 and red 95 *
      // 7 / 9 = 73.
      const auto a = std::uint8_t((x * 31 + y * 17) % 256 | 0x40);
      p[0] = std::uint8_t(a * ((x * 7) % 10) / 9);
      p[1] = std::uint8_t(a * ((y * 3) % 10) / 9);
      p[2] = std::uint8_t(a / 2);
      p[3] = a;
    }
  return pixels;
}

/// The rule, pixel by pixel.
void lensRule(const Bytes& src, Bytes& dst, int width, int height, std::size_t rowBytes, double k) {
  // r2 is the squared distance from centre to corner, so k is the relative shift at the corner:
  // 0.35 reads from 0.65 of the way out, -0.2 from 1.2 times, beyond the edge.
  const double a = width / 2.0, b = height / 2.0, r2 = a * a + b * b;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = x + 0.5 - a, dy = y + 0.5 - b;
      const double g = 1 - k * (dx * dx + dy * dy) / r2;
      // Distances are taken between pixel centres; subtracting 0.5 turns the position back into an
      // index. With k = 0 it is x exactly and one tap has the full weight.
      const double sx = dx * g + a - 0.5, sy = dy * g + b - 0.5;
      const double x0 = std::floor(sx), y0 = std::floor(sy), fx = sx - x0, fy = sy - y0;
      double sum[4] = {};
      const struct {
        double x, y, w;
      } taps[4] = {{x0, y0, (1 - fx) * (1 - fy)},
                   {x0 + 1, y0, fx * (1 - fy)},
                   {x0, y0 + 1, (1 - fx) * fy},
                   {x0 + 1, y0 + 1, fx * fy}};
      for (const auto& t : taps) {
        // Taps outside the image add nothing and the other weights are not scaled up, so edges
        // fade to transparent. The test must precede the indexing, where a negative coordinate
        // would become a huge offset.
        if (t.w == 0 || t.x < 0 || t.y < 0 || t.x >= width || t.y >= height)
          continue;
        for (int c = 0; c < 4; ++c)
          sum[c] += t.w * src[std::size_t(t.y) * rowBytes + 4 * std::size_t(t.x) + std::size_t(c)];
      }
      // Halves round up, and the kernel has to agree, since the outputs are compared exactly.
      for (int c = 0; c < 4; ++c)
        dst[std::size_t(y) * rowBytes + 4 * std::size_t(x) + std::size_t(c)] =
            std::uint8_t(std::floor(sum[c] + 0.5));
    }
}

} // namespace

TEST(LensDistortionTest, FollowsTheRule) {
  for (double k : {0.0, 0.35, -0.2, 0.07}) {
    for (auto [width, height] : {std::pair{33, 21}, std::pair{8, 70}, std::pair{530, 9}}) {
      SCOPED_TRACE(::testing::Message() << k << " " << width << "x" << height);
      const std::size_t rowBytes = 4 * std::size_t(width) + 8;
      const Bytes source = pattern(width, height, rowBytes);
      Bytes out(source.size(), 0xCD);
      Bytes expected(source.size(), 0xCD);
      correctLensDistortion(source.data(), out.data(), width, height, rowBytes, k);
      lensRule(source, expected, width, height, rowBytes, k);
      EXPECT_EQ(out, expected);
      // Compared row by row because the padding differs: 0 in the source, 0xCD in the output.
      if (k == 0) {
        for (int y = 0; y < height; ++y)
          EXPECT_TRUE(std::equal(
              out.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes),
              out.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes + 4 * std::size_t(width)),
              source.begin() + std::ptrdiff_t(std::size_t(y) * rowBytes)));
      }
    }
  }
}

// The centre of an odd image maps onto itself; strong pull-in leaves the
// corners transparent; a k that is not a number copies.
TEST(LensDistortionTest, CentreCornersAndBadAmounts) {
  const int width = 31, height = 21;
  const std::size_t rowBytes = 4 * std::size_t(width);
  const Bytes source = pattern(width, height, rowBytes);
  Bytes out(source.size());
  correctLensDistortion(source.data(), out.data(), width, height, rowBytes, -0.9);
  // Width 31 and height 21 put the centre at 15.5, 10.5, which is the middle of pixel 15,10; its
  // distance is 0 for any finite k.
  const std::size_t centre = 10 * rowBytes + 4 * 15;
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(out[centre + std::size_t(c)], source[centre + std::size_t(c)]);
  // The top left pixel is scaled by about 1.83 and reads near x = -12.5, where no tap lies inside.
  EXPECT_EQ(out[3], 0);
  // The huge amount and the zero width only have to return; the copy made for NaN overwrites the
  // pixels in between.
  correctLensDistortion(source.data(), out.data(), width, height, rowBytes, 1e300);
  correctLensDistortion(source.data(), out.data(), width, height, rowBytes, std::nan(""));
  EXPECT_EQ(out, source);
  correctLensDistortion(source.data(), out.data(), 0, height, rowBytes, 0.3);
}

// Larger images, whose pixels run through the fast single-precision reads, the
// rows in tiles, and the sums near a rounding edge that the rule decides; the
// smallest sizes leave no pixel all of whose taps lie inside.
TEST(LensDistortionTest, LargeAndTinyImagesFollowTheRule) {
  struct Case {
    int width, height;
    double k;
  };
  const Case cases[] = {{617, 410, 0.2}, {617, 410, -0.3}, {400, 301, 0.9}, {290, 77, -1.5},
                        {1, 40, 0.4},    {40, 1, -0.4},    {2, 2, 0.25},    {3, 65, 0.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.k << " " << c.width << "x" << c.height);
    const std::size_t rowBytes = 4 * std::size_t(c.width) + 4;
    Bytes source(rowBytes * std::size_t(c.height));
    // The scattered bytes also fill the row padding, so a tap read past the right edge would
    // change the result. Colours may exceed alpha here, which the rule allows as it treats
    // channels alike.
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = std::uint8_t((i * 2654435761u) >> 13);
    Bytes out(source.size(), 0xCD);
    Bytes expected(source.size(), 0xCD);
    correctLensDistortion(source.data(), out.data(), c.width, c.height, rowBytes, c.k);
    lensRule(source, expected, c.width, c.height, rowBytes, c.k);
    EXPECT_EQ(out, expected);
  }
}
