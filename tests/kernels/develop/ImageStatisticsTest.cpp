/*
 * Checks measureBrightness, accumulateScopes and showClippingOverlay against plain pixel-by-pixel
 * versions of the same rules and against values worked out by hand. The brightness and scope
 * references undo the premultiplication with straight, weight each pixel by its alpha over 255 and
 * leave out alpha 0; brightness is also averaged in linear light and encoded again at the end. The
 * first two functions run with several band counts, since splitting the rows must not change the
 * outcome. The pictures have padded rows, so a row is longer than four bytes times the width.
 */
#include "kernels/develop/ImageStatistics.h"

#include "DevelopPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

using namespace velmora;
using velmora::test::DevelopPicture;
using velmora::test::Pixel;

namespace {

// The alpha must not be 0, so callers skip such pixels first. The cap holds a channel above its
// alpha at 1: 130 over 128 gives 1, not 1.016.
double straight(std::uint8_t c, std::uint8_t a) {
  return std::min(double(c) / double(a), 1.0);
}

double decodeStatistic(double x) {
  return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

// Values outside 0 … 1 are clamped before the curve, so a tiny negative left by taking the log
// offset off again becomes 0.
double encodeStatistic(double x) {
  if (x <= 0)
    return 0;
  if (x >= 1)
    return 1;
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

/// The brightness measurement, pixel by pixel in one pass.
std::array<double, 3> directBrightness(const DevelopPicture& picture) {
  double t = 0, l = 0, g = 0, weight = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const Pixel p = picture.pixel(x, y);
      if (p[3] == 0)
        continue;
      const double w = p[3] / 255.0;
      const double r = decodeStatistic(straight(p[0], p[3]));
      const double gr = decodeStatistic(straight(p[1], p[3]));
      const double b = decodeStatistic(straight(p[2], p[3]));
      // The largest channel feeds two of the three results: its plain mean and its mean of logs.
      const double top = std::max({r, gr, b});
      t += w * top;
      l += w * (0.2126 * r + 0.7152 * gr + 0.0722 * b);
      // The offset keeps the logarithm finite for black, where top is 0, and is subtracted again
      // after the exponential.
      g += w * std::log(top + 0.0003);
      weight += w;
    }
  // With no visible pixel there is nothing to divide by, and all three results fall back to 0.5.
  if (weight <= 0)
    return {0.5, 0.5, 0.5};
  return {encodeStatistic(t / weight), encodeStatistic(l / weight),
          encodeStatistic(std::exp(g / weight) - 0.0003)};
}

struct Scopes {
  // Three runs of 256 bins, one for each channel: channel k starts at 256 * k.
  std::vector<double> histograms = std::vector<double>(768, 0.0);
  std::vector<double> vectorscope;
  explicit Scopes(int size) : vectorscope(std::size_t(size * size), 0.0) {}
};

/// The scopes, pixel by pixel in one pass.
Scopes directScopes(const DevelopPicture& picture, int stride, int size) {
  Scopes s(size);
  for (int y = 0; y < picture.height; y += stride)
    for (int x = 0; x < picture.width; x += stride) {
      const Pixel p = picture.pixel(x, y);
      if (p[3] == 0)
        continue;
      const double w = p[3] / 255.0;
      double c[3];
      for (int k = 0; k < 3; ++k) {
        c[k] = straight(p[std::size_t(k)], p[3]);
        // A straight value of 100 / 255 in green lands in bin 256 + 100 = 356. The bin grows by
        // the alpha weight, not by 1.
        s.histograms[std::size_t(256 * k + int(std::round(c[k] * 255)))] += w;
      }
      const double top = std::max({c[0], c[1], c[2]});
      const double d = top - std::min({c[0], c[1], c[2]});
      // Grey has no hue and black no saturation; leaving them out also avoids dividing by d or top
      // when they are 0. Their histogram entries are already made.
      if (top <= 0.0001 || d <= 0.0001)
        continue;
      // Hue in sixths of a turn: −1 … 1 around red, 1 … 3 around green, 3 … 5 around blue. On a
      // tie for the largest channel red goes before green, and green before blue.
      double h = top == c[0]   ? (c[1] - c[2]) / d
                 : top == c[1] ? (c[2] - c[0]) / d + 2
                               : (c[0] - c[1]) / d + 4;
      h /= 6;
      // Hues on the magenta side of red come out negative and are moved up by a whole turn: −1/6
      // becomes 5/6.
      if (h < 0)
        h += 1;
      const double theta = 2 * std::numbers::pi * h;
      const double sat = d / top;
      // The radius of 0.48 keeps full saturation just inside the square: at size 64 the largest
      // coordinate is 0.98 * 64 = 62.72, cell 62.
      const int cx = std::clamp(int((sat * std::cos(theta) * 0.48 + 0.5) * size), 0, size - 1);
      const int cy = std::clamp(int((sat * std::sin(theta) * 0.48 + 0.5) * size), 0, size - 1);
      s.vectorscope[std::size_t(cy * size + cx)] += w;
    }
  return s;
}

} // namespace

TEST(ImageStatisticsTest, BrightnessEqualsADirectMeasureForAnyBandCount) {
  // 67 rows: bands of 3 and 34 rows, and 32 bands with the last ones empty.
  const DevelopPicture picture(29, 67);
  const std::array<double, 3> direct = directBrightness(picture);
  for (int bands : {1, 2, 32}) {
    SCOPED_TRACE(bands);
    double result[3] = {};
    measureBrightness(picture.bytes.data(), picture.width, picture.height, picture.rowBytes, result,
                      bands);
    // The tolerance leaves room for sums that are added up in another order than the reference's.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(result[k], direct[std::size_t(k)], 1e-12) << k;
  }
}

TEST(ImageStatisticsTest, BrightnessOfUniformAndEmptyImages) {
  struct Case {
    const char* name;
    Pixel pixel;
    int width, height;
  } cases[] = {
      {"transparent", {9, 9, 9, 0}, 8, 8},
      {"no pixels", {128, 128, 128, 255}, 0, 5},
      {"mid grey", {128, 128, 128, 255}, 8, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The picture is at least one pixel wide even where the case's width is 0, so the buffer holds
    // grey pixels that the measurement must not count: they would give 128 / 255, not exactly 0.5.
    const DevelopPicture picture = DevelopPicture::filled(std::max(c.width, 1), c.height, c.pixel);
    double result[3] = {};
    measureBrightness(picture.bytes.data(), c.width, c.height, picture.rowBytes, result);
    if (c.pixel[3] == 0 || c.width == 0) {
      EXPECT_EQ(result[0], 0.5);
      EXPECT_EQ(result[1], 0.5);
      EXPECT_EQ(result[2], 0.5);
      continue;
    }
    EXPECT_NEAR(result[0], 128.0 / 255.0, 1e-12);
    EXPECT_NEAR(result[1], 128.0 / 255.0, 1e-9); // the luma weights sum to 1
    // The offset is taken off again after the mean of the logs.
    EXPECT_NEAR(result[2], result[0], 1e-12);
  }
}

TEST(ImageStatisticsTest, ScopesEqualADirectCountForAnyBandCount) {
  const DevelopPicture picture(41, 75, 777);
  // Stride 4 takes columns 0, 4 … 40 and rows 0, 4 … 72 of the 41 × 75 picture, so the sampled
  // rows must stay the same wherever a band begins.
  for (int stride : {1, 4}) {
    const Scopes direct = directScopes(picture, stride, 64);
    std::vector<Scopes> results;
    for (int bands : {1, 2, 16, 32}) {
      SCOPED_TRACE(::testing::Message() << "stride " << stride << ", bands " << bands);
      Scopes s(64);
      accumulateScopes(picture.bytes.data(), picture.width, picture.height, picture.rowBytes,
                       stride, s.histograms.data(), s.vectorscope.data(), 64, bands);
      for (std::size_t i = 0; i < 768; ++i)
        ASSERT_NEAR(s.histograms[i], direct.histograms[i], 1e-9) << i;
      for (std::size_t i = 0; i < s.vectorscope.size(); ++i)
        ASSERT_NEAR(s.vectorscope[i], direct.vectorscope[i], 1e-9) << i;
      // Against the reference a small difference is allowed, but between band counts the sums must
      // be equal to the last bit.
      if (!results.empty()) {
        EXPECT_EQ(s.histograms, results.front().histograms);
        EXPECT_EQ(s.vectorscope, results.front().vectorscope);
      }
      results.push_back(std::move(s));
    }
  }
}

TEST(ImageStatisticsTest, ScopesAddToTheCallersArraysAndLeaveGreyOutOfTheVectorscope) {
  DevelopPicture picture = DevelopPicture::filled(2, 1, {100, 100, 100, 255});
  picture.set(1, 0, {0, 0, 128, 128}); // straight pure blue at half weight
  Scopes s(8);
  s.histograms[100] = 1; // what an earlier call left
  accumulateScopes(picture.bytes.data(), 2, 1, picture.rowBytes, 1, s.histograms.data(),
                   s.vectorscope.data(), 8);
  // The grey pixel adds 1 to bin 100 of each channel (100, 356, 612), on top of the 1 already in
  // the first. The blue one adds 128 / 255 to bin 0 of red and green and to bin 255 of blue, which
  // is 512 + 255 = 767.
  EXPECT_DOUBLE_EQ(s.histograms[100], 2);
  EXPECT_DOUBLE_EQ(s.histograms[356], 1);
  EXPECT_DOUBLE_EQ(s.histograms[612], 1);
  EXPECT_DOUBLE_EQ(s.histograms[0], 128 / 255.0);
  EXPECT_DOUBLE_EQ(s.histograms[256], 128 / 255.0);
  EXPECT_DOUBLE_EQ(s.histograms[767], 128 / 255.0);
  // Blue: hue 2/3, full saturation: cos = −0.5, sin = −√3/2.
  const int x = int((-0.5 * 0.48 + 0.5) * 8), y = int((-std::sqrt(3.0) / 2 * 0.48 + 0.5) * 8);
  // x is int(2.08) = 2 and y is int(0.67) = 0, so cell 2 alone is filled.
  for (int i = 0; i < 64; ++i)
    EXPECT_DOUBLE_EQ(s.vectorscope[std::size_t(i)], i == y * 8 + x ? 128 / 255.0 : 0.0) << i;
}

TEST(ImageStatisticsTest, ClippingOverlayFollowsItsRule) {
  const DevelopPicture original(23, 70, 99);
  for (const auto& [shadows, highlights] : {std::pair{true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(::testing::Message() << "shadows " << shadows << ", highlights " << highlights);
    DevelopPicture picture = original;
    showClippingOverlay(picture.bytes.data(), picture.width, picture.height, picture.rowBytes,
                        shadows, highlights);
    EXPECT_TRUE(picture.paddingIntact());
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const Pixel in = original.pixel(x, y);
        Pixel expected = in;
        if (in[3] != 0) {
          double c[3];
          for (int k = 0; k < 3; ++k)
            c[k] = straight(in[std::size_t(k)], in[3]);
          // One channel that rounds to byte 0 is enough. The limit is half a byte step, so in an
          // opaque pixel 0 passes and 1 does not.
          if (shadows && std::min({c[0], c[1], c[2]}) <= 0.5 / 255) {
            c[0] *= 0.35;
            c[1] *= 0.35;
            c[2] = c[2] * 0.35 + 0.65;
          }
          // This test reads the colour after the shadow tint, so the order of the two steps
          // matters: a pixel tinted blue can still count as a highlight.
          if (highlights && std::max({c[0], c[1], c[2]}) >= 254.5 / 255) {
            c[0] = c[0] * 0.35 + 0.65;
            c[1] *= 0.35;
            c[2] *= 0.35;
          }
          // The result is premultiplied again and held to 0 … alpha, which keeps the pixel a valid
          // premultiplied one.
          for (int k = 0; k < 3; ++k)
            expected[std::size_t(k)] =
                std::uint8_t(std::clamp(std::round(c[k] * in[3]), 0.0, double(in[3])));
        }
        ASSERT_EQ(picture.pixel(x, y), expected) << x << ", " << y;
      }
  }
}

// Expected bytes worked by hand. Pure blue with both flags: the shadow tint leaves blue at 0.35 +
// 0.65 = 1, then the highlight tint gives red 0.65 * 255 = 165.75, stored as 166, and blue 0.35 *
// 255 = 89.25, stored as 89.
TEST(ImageStatisticsTest, ClippingOverlayCases) {
  struct Case {
    const char* name;
    bool shadows, highlights;
    Pixel in, out;
  } cases[] = {
      {"blue clips both ways", true, true, {0, 0, 255, 255}, {166, 0, 89, 255}},
      {"shadows only", true, false, {0, 128, 200, 255}, {0, 45, 236, 255}},
      {"highlights only", false, true, {255, 20, 20, 255}, {255, 7, 7, 255}},
      {"both off", false, false, {0, 0, 255, 255}, {0, 0, 255, 255}},
      {"transparent", true, true, {7, 0, 255, 0}, {7, 0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevelopPicture picture = DevelopPicture::filled(1, 1, c.in);
    showClippingOverlay(picture.bytes.data(), 1, 1, picture.rowBytes, c.shadows, c.highlights);
    EXPECT_EQ(picture.pixel(0, 0), c.out);
  }
}
