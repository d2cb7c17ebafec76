#include "kernels/retouch/ScanlineFilter.h"

#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

struct ScanlineImage {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  ScanlineImage(int w, int h, std::uint8_t grey, std::uint8_t alpha = 255)
      : width(w), height(h), pixels(std::size_t(w) * h * 4) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = pixels[i + 1] = pixels[i + 2] = std::uint8_t(grey * alpha / 255);
      pixels[i + 3] = alpha;
    }
  }
  std::uint8_t* at(int x, int y) { return pixels.data() + 4 * (std::size_t(y) * width + x); }
  void render(const ScanlineParams& p) {
    renderScanlines(pixels.data(), width, height, 4 * std::size_t(width), p);
  }
};

} // namespace

TEST(ScanlineFilterTest, StraightLinesFollowTheScalarRule) {
  // Without displacement, dots, threshold or wobble, every line is a band
  // centred on its period: row r of a flat tone l gets coverage
  // clamp(h − |r + 0.5 − centre| + 0.5, 0, 1) of colour l, h = (0.29 +
  // 0.71 √l) × P / 2 × thickness, written as 1.35 × colour × coverage.
  for (const int grey : {0, 40, 128, 255}) {
    for (const int spacing : {4, 7}) {
      SCOPED_TRACE(::testing::Message() << "grey " << grey << " spacing " << spacing);
      ScanlineImage image(70, 30, std::uint8_t(grey));
      ScanlineParams p;
      p.lineSpacing = spacing;
      p.thickness = 0.8f;
      image.render(p);
      const float l = float(grey) / 255.0f;
      const float half = (0.29f + 0.71f * std::sqrt(l)) * (float(spacing) / 2.0f) * 0.8f;
      for (int y = 0; y < 30; ++y) {
        float best = 0;
        // The nearest line wins; neighbours may reach over the period edge.
        for (int j = std::max(y / spacing - 1, 0); j <= y / spacing + 1; ++j) {
          const float c = float(j) * float(spacing) + float(spacing) / 2.0f;
          if (c > 30.0f + float(spacing))
            continue;
          best =
              std::max(best, std::clamp(half - std::fabs(float(y) + 0.5f - c) + 0.5f, 0.0f, 1.0f));
        }
        const int expected = int(std::round(std::clamp(1.35f * l * best, 0.0f, 1.0f) * 255.0f));
        for (int x = 0; x < 70; x += 23)
          ASSERT_NEAR(image.at(x, y)[0], expected, 1) << x << "," << y;
      }
    }
  }
}

TEST(ScanlineFilterTest, SpacingBelowTwoActsAsTwo) {
  ScanlineImage reference(65, 20, 90);
  ScanlineParams p;
  p.lineSpacing = 2;
  reference.render(p);
  for (const int spacing : {0, 1, -5}) {
    ScanlineImage image(65, 20, 90);
    p.lineSpacing = spacing;
    image.render(p);
    EXPECT_EQ(image.pixels, reference.pixels) << spacing;
  }
}

TEST(ScanlineFilterTest, ThresholdDotsAndColours) {
  ScanlineParams p;
  p.lineSpacing = 8;
  // A line at or below the threshold vanishes: only the dark ground is left.
  ScanlineImage dim(40, 16, 60);
  p.threshold = 60.0f / 255.0f + 0.001f;
  p.dark[1] = 50;
  dim.render(p);
  for (std::size_t i = 0; i < dim.pixels.size(); i += 4)
    ASSERT_EQ(dim.pixels[i + 1], 50);
  // Dots: a dark line breaks into one dot per period-wide cell, full at the
  // cell's centre and gone at its edge.
  ScanlineImage dots(64, 8, 80);
  p = ScanlineParams{};
  p.lineSpacing = 8;
  p.dots = 1;
  dots.render(p);
  EXPECT_GT(dots.at(3, 4)[0], 0);
  EXPECT_EQ(dots.at(7, 4)[0], 0);
  EXPECT_EQ(dots.at(3, 4)[0], dots.at(11, 4)[0]);
  // Source colours: the ground is black whatever the dark colour.
  ScanlineImage red(16, 16, 0);
  for (std::size_t i = 0; i < red.pixels.size(); i += 4)
    red.pixels[i] = 255;
  p = ScanlineParams{};
  p.lineSpacing = 8;
  p.sourceColors = true;
  p.dark[0] = p.dark[1] = p.dark[2] = 99;
  red.render(p);
  EXPECT_EQ(red.at(5, 0)[1], 0);
  EXPECT_EQ(red.at(5, 4)[0], 255);
}

TEST(ScanlineFilterTest, DisplacementMovesLinesByTheirBrightness) {
  // A bright lower half pushes its lines up by `displace` × brightness.
  ScanlineImage image(64, 64, 0);
  for (int y = 32; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c)
        image.at(x, y)[c] = 255;
  ScanlineImage flat = image;
  ScanlineParams p;
  p.lineSpacing = 8;
  p.thickness = 0.5f; // bright lines cover rows centre − 2 … centre + 2
  flat.render(p);
  p.displace = 4;
  image.render(p);
  // The line of rows 40–47 (centre 44) now centres on row 40.
  EXPECT_EQ(flat.at(10, 39)[0], 0);
  EXPECT_EQ(image.at(10, 39)[0], 255);
  EXPECT_EQ(flat.at(10, 44)[0], 255);
  EXPECT_EQ(image.at(10, 44)[0], 0);
  // The dark upper half stays where it was.
  EXPECT_EQ(std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.begin() + 4 * 64 * 24),
            std::vector<std::uint8_t>(flat.pixels.begin(), flat.pixels.begin() + 4 * 64 * 24));
  // Transparent pixels stay as they are.
  ScanlineImage clear(64, 64, 0, 0);
  clear.render(p);
  EXPECT_EQ(clear.pixels, std::vector<std::uint8_t>(clear.pixels.size(), 0));
}

TEST(ScanlineFilterTest, SplitMovesRedLeftAndBlueRight) {
  ScanlineImage image(10, 2, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) {
      image.at(x, y)[0] = std::uint8_t(10 * x);
      image.at(x, y)[2] = std::uint8_t(100 + 10 * x);
    }
  ScanlineParams p;
  p.lineSpacing = 2;
  p.thickness = 0; // lines of 0.5 coverage at most: keep colours readable
  p.sourceColors = true;
  ScanlineImage plain = image;
  plain.render(p);
  p.split = 2.4f; // rounds to 2
  image.render(p);
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(image.at(x, 0)[0], x >= 2 ? plain.at(x - 2, 0)[0] : 0) << x;
    EXPECT_EQ(image.at(x, 0)[2], x + 2 < 10 ? plain.at(x + 2, 0)[2] : 0) << x;
    EXPECT_EQ(image.at(x, 0)[1], plain.at(x, 0)[1]);
  }
}

TEST(ScanlineFilterTest, GlowStaysBelowAlphaAndAddsNothingWhereTheGlowIsBlack) {
  std::uint8_t pixels[12] = {10, 20, 30, 128, 0, 0, 0, 255, 100, 100, 100, 100};
  const std::uint8_t glow[12] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 255, 255};
  applyScanlineGlow(pixels, glow, 3, 1, 12, 2.5f);
  // Pixel 0: headroom (128 − 10) × 0.7 = 82.6; strength 2.5 × 255 × 128 / 255 = 320.
  EXPECT_EQ(pixels[0], std::uint8_t(std::lround(10 + 82.6 * (1 - std::exp(-320 / 82.6)))));
  EXPECT_LE(pixels[2], 128);
  EXPECT_EQ(pixels[4], 0);   // a black glow adds nothing
  EXPECT_EQ(pixels[8], 100); // no headroom at full colour
  EXPECT_EQ(pixels[11], 100);
}

TEST(ScanlineFilterTest, BadParametersAreRefused) {
  ScanlineImage image(4, 4, 100);
  const std::vector<std::uint8_t> before = image.pixels;
  ScanlineParams p;
  p.displace = NAN;
  EXPECT_THROW(image.render(p), KernelError);
  p = ScanlineParams{};
  p.wobble = INFINITY;
  EXPECT_THROW(image.render(p), KernelError);
  EXPECT_THROW(renderScanlines(image.pixels.data(), 4, 4, 15, {}), KernelError);
  EXPECT_EQ(image.pixels, before);
  renderScanlines(nullptr, 0, 3, 0, {});
}
