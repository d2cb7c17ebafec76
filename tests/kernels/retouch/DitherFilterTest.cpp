#include "kernels/retouch/DitherFilter.h"

#include "kernels/KernelError.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

struct Image {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  Image(int w, int h, std::uint8_t grey, std::uint8_t alpha = 255)
      : width(w), height(h), pixels(std::size_t(w) * h * 4) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const std::uint8_t c = std::uint8_t(std::lround(grey * alpha / 255.0));
      pixels[i] = pixels[i + 1] = pixels[i + 2] = c;
      pixels[i + 3] = alpha;
    }
  }
  const std::uint8_t* at(int x, int y) const {
    return pixels.data() + 4 * (std::size_t(y) * width + x);
  }
  void dither(const DitherParams& p) { ditherImage(pixels.data(), width, height, 4 * width, p); }
};

DitherParams styled(DitherStyle style) {
  DitherParams p;
  p.style = style;
  return p;
}

/// Whether pixel (x, y) is black (ink) after a two-tone dither.
bool dark(const Image& image, int x, int y) {
  return image.at(x, y)[0] == 0;
}

} // namespace

TEST(DitherFilterTest, BayerMatricesGiveTheirThresholdOrder) {
  // A flat tone v at two levels lights the cells whose index m satisfies
  // v + (m + 0.5) / n² ≥ 1, so tone k / n² lights exactly the k cells of
  // highest index: the matrix order shows.
  struct Case {
    DitherStyle style;
    int order;
    std::vector<int> matrix;
  };
  const Case cases[] = {
      {DitherStyle::bayer2, 2, {0, 2, 3, 1}},
      {DitherStyle::bayer4, 4, {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5}},
      {DitherStyle::bayer8, 8, {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    const int cells = c.order * c.order;
    for (int lit = 0; lit <= cells; ++lit) {
      // Grey g whose tone is lit / cells within a quarter step.
      Image image(c.order, c.order, std::uint8_t(std::lround(255.0 * lit / cells)));
      image.dither(styled(c.style));
      for (int y = 0; y < c.order; ++y)
        for (int x = 0; x < c.order; ++x) {
          const int m = c.matrix[std::size_t(y * c.order + x)];
          const double v = std::lround(255.0 * lit / cells) / 255.0;
          const bool expectLight = std::floor(v * 1 + (m + 0.5) / cells) >= 1;
          ASSERT_EQ(!dark(image, x, y), expectLight) << "cell " << x << "," << y << " lit " << lit;
        }
    }
  }
}

TEST(DitherFilterTest, PatternsFollowTheirTable) {
  // Darkness δ = 1 − grey picks pattern round(δ × 16); ink where a bit is set.
  const std::uint8_t rows[3][8] = {
      {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00}, // 1
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // 11
      {0x7f, 0xff, 0xff, 0xff, 0xf7, 0xff, 0xff, 0xff}, // 15
  };
  const int indices[3] = {1, 11, 15};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(indices[k]);
    Image image(16, 9, std::uint8_t(std::lround(255.0 * (1.0 - indices[k] / 16.0))));
    image.dither(styled(DitherStyle::patterns));
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(dark(image, x, y), ((rows[k][y % 8] >> (7 - x % 8)) & 1) != 0) << x << "," << y;
  }
  Image black(8, 8, 0);
  black.dither(styled(DitherStyle::patterns));
  Image white(8, 8, 255);
  white.dither(styled(DitherStyle::patterns));
  for (int i = 0; i < 64; ++i) {
    EXPECT_TRUE(dark(black, i % 8, i / 8)) << "pattern 16 is all ink";
    EXPECT_FALSE(dark(white, i % 8, i / 8)) << "pattern 0 has none";
  }
}

TEST(DitherFilterTest, ErrorDiffusionFollowsTheTone) {
  // Floyd–Steinberg passes on all of the error, so the share of light pixels
  // over a flat grey is the grey; Atkinson passes on 6/8 and pushes light and
  // dark apart, but stays in order. Diffusion 0 rounds every pixel to the
  // nearest level.
  for (const DitherStyle style : {DitherStyle::atkinson, DitherStyle::floydSteinberg}) {
    double previous = -1;
    for (const int grey : {64, 128, 191}) {
      Image image(64, 64, std::uint8_t(grey));
      image.dither(styled(style));
      int light = 0;
      for (int i = 0; i < 64 * 64; ++i)
        light += !dark(image, i % 64, i / 64);
      const double share = light / 4096.0;
      if (style == DitherStyle::floydSteinberg) {
        EXPECT_NEAR(share, grey / 255.0, 0.02) << "grey " << grey;
      }
      EXPECT_GT(share, previous);
      previous = share;
    }
    Image image(10, 10, 140);
    DitherParams p = styled(style);
    p.diffusion = 0;
    p.levels = 1; // below 2 behaves as 2
    image.dither(p);
    for (int i = 0; i < 100; ++i)
      ASSERT_FALSE(dark(image, i % 10, i / 10));
  }
}

TEST(DitherFilterTest, FloydSteinbergPassesItsErrorOnByTheTable) {
  // One row of 3 pixels at tone t and 2 levels: only the right neighbour
  // exists, and it receives 7/16 of each error. At t = 0.251 the pixels hold
  // 0.251, 0.361, 0.409 and all round to 0; at 0.302 they hold up to 0.492,
  // still 0; at 0.353 the second holds 0.507 and becomes light, and its
  // negative error leaves the third at 0.137, dark.
  struct Case {
    std::uint8_t grey;
    std::array<bool, 3> light;
  };
  const Case cases[] = {
      {64, {false, false, false}}, {77, {false, false, false}}, {90, {false, true, false}}};
  for (const Case& c : cases) {
    Image image(3, 1, c.grey);
    image.dither(styled(DitherStyle::floydSteinberg));
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(!dark(image, x, 0), c.light[std::size_t(x)]) << int(c.grey) << " at " << x;
  }
}

TEST(DitherFilterTest, ToneAndColourRules) {
  struct Case {
    const char* name;
    DitherParams params;
    std::uint8_t grey;
    std::uint8_t alpha;
    std::array<std::uint8_t, 3> expected;
  };
  DitherParams flat = styled(DitherStyle::bayer2);
  flat.levels = 16;
  DitherParams lowContrast = flat;
  lowContrast.contrast = -1; // every tone 0.5 → level round 7.5 + m… of 15
  DitherParams twoColours = styled(DitherStyle::bayer2);
  twoColours.dark[0] = 200;
  twoColours.light[2] = 100;
  twoColours.lightOnDark = true; // no effect on the tone styles
  DitherParams source = styled(DitherStyle::floydSteinberg);
  source.sourceColors = true;
  source.levels = 16;
  source.diffusion = 0;
  const Case cases[] = {
      {"16 levels of grey 255", flat, 255, 255, {255, 255, 255}},
      {"half transparent keeps its alpha", flat, 255, 128, {128, 128, 128}},
      {"dark and light colours", twoColours, 0, 255, {200, 0, 0}},
      {"light colour", twoColours, 255, 255, {255, 255, 100}},
      {"source colours at 16 levels", source, 17, 255, {17, 17, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(1, 1, c.grey, c.alpha);
    image.dither(c.params);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(image.at(0, 0)[k], c.expected[std::size_t(k)]) << k;
    EXPECT_EQ(image.at(0, 0)[3], c.alpha);
  }
  Image image(2, 2, 10);
  image.dither(lowContrast);
  // Tone 0.5 × 15 = 7.5 plus the Bayer offsets (m + 0.5) / 4 floors to 7 or 8.
  EXPECT_EQ(image.at(0, 0)[0], std::uint8_t(std::lround(255.0 * 7 / 15)));
  EXPECT_EQ(image.at(1, 0)[0], std::uint8_t(std::lround(255.0 * 8 / 15)));
}

TEST(DitherFilterTest, HalftoneScreens) {
  // Darkness 1 inks every pixel of every screen; darkness 0 none. A dot
  // screen at mid grey inks the cell centres and leaves the corners.
  for (const DitherStyle style : {DitherStyle::dots, DitherStyle::lines, DitherStyle::diamonds}) {
    for (const int grey : {0, 255}) {
      Image image(12, 12, std::uint8_t(grey));
      DitherParams p = styled(style);
      p.cellSize = 1; // behaves as 2
      image.dither(p);
      for (int i = 0; i < 144; ++i)
        ASSERT_EQ(dark(image, i % 12, i / 12), grey == 0) << int(style);
    }
  }
  Image image(16, 16, 128);
  DitherParams p = styled(DitherStyle::dots);
  p.cellSize = 8;
  image.dither(p);
  EXPECT_TRUE(dark(image, 4, 4));
  EXPECT_FALSE(dark(image, 0, 0));
  // Light on dark swaps ground and ink.
  p.lightOnDark = true;
  Image swapped(16, 16, 128);
  swapped.dither(p);
  EXPECT_FALSE(dark(swapped, 4, 4));
  EXPECT_TRUE(dark(swapped, 0, 0));
}

TEST(DitherFilterTest, GlyphMosaicPicksTheGlyphOfEachCellsBrightness) {
  // Three 2 × 2 glyphs of coverage 0, 0.5 and 1.
  const std::uint8_t bitmaps[12] = {0, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255};
  const float coverages[3] = {0.0f, 0.5f, 1.0f};
  DitherParams p = styled(DitherStyle::ascii);
  p.glyphs = {2, 2, bitmaps, coverages, 3};
  Image image(6, 2, 255);
  for (int x = 2; x < 4; ++x)
    for (int y = 0; y < 2; ++y)
      for (int c = 0; c < 3; ++c)
        image.pixels[4 * (std::size_t(y) * 6 + x) + c] = 128;
  for (int y = 0; y < 2; ++y)
    for (int c = 0; c < 4; ++c)
      image.pixels[4 * (std::size_t(y) * 6 + 5) + c] = 0; // the last cell's right column is clear
  for (int x = 4; x < 5; ++x)
    for (int y = 0; y < 2; ++y)
      for (int c = 0; c < 3; ++c)
        image.pixels[4 * (std::size_t(y) * 6 + x) + c] = 0;
  image.dither(p);
  const bool expected[2][6] = {{false, false, true, false, true, false},
                               {false, false, false, true, true, false}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(dark(image, x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(image.at(5, 0)[3], 0); // transparent pixels are never written
}

TEST(DitherFilterTest, DotPixelShapeRoundsTheCells) {
  Image image(4, 4, 255);
  const std::uint8_t background[3] = {0, 0, 255};
  applyDotPixelShape(image.pixels.data(), 4, 4, 16, 4, background);
  // 0.42 × 4 = 1.68: the corner pixel at distance 2.12 gets l = 0.06.
  const double l = 1.68 - std::sqrt(2 * 1.5 * 1.5) + 0.5;
  EXPECT_EQ(image.at(0, 0)[0], std::uint8_t(std::lround(255 * l)));
  EXPECT_EQ(image.at(0, 0)[2], 255);
  EXPECT_EQ(image.at(1, 1)[0], 255); // the centre stays
  Image unchanged(4, 4, 255);
  applyDotPixelShape(unchanged.pixels.data(), 4, 4, 16, 1, background);
  EXPECT_EQ(unchanged.at(0, 0)[0], 255);
}

TEST(DitherFilterTest, BadParametersAreRefused) {
  Image image(2, 2, 100);
  const std::vector<std::uint8_t> before = image.pixels;
  DitherParams unknown = styled(DitherStyle(10));
  EXPECT_THROW(image.dither(unknown), KernelError);
  DitherParams glyphs = styled(DitherStyle::ascii);
  glyphs.glyphs = {0, 2, nullptr, nullptr, 3};
  EXPECT_THROW(image.dither(glyphs), KernelError);
  EXPECT_THROW(ditherImage(image.pixels.data(), 2, 2, 7, {}), KernelError);
  EXPECT_EQ(image.pixels, before);
  ditherImage(nullptr, 0, 0, 0, {});
}
