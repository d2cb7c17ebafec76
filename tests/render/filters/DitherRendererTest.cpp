/*
 * Renders small synthetic pictures through renderDither and builds glyph sets through
 * makeGlyphAtlas, then checks properties of the pixels instead of comparing with stored reference
 * images. Several tests render the same source twice with one setting changed and expect equal
 * output, which pins down the settings a style must ignore. Others read chosen pixels or sum
 * brightness over a region. The settings a test does not touch stay at the defaults of
 * DitherSettings, so a changed default can move these results.
 */
#include "render/filters/DitherRenderer.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// A horizontal grey ramp, opaque.
QImage ramp(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The ramp reaches both ends: for w = 10 the values run 0, 28, 56 and so on up to 255. A
      // one-pixel width would divide by zero, so it gets mid grey instead.
      const int v = w > 1 ? x * 255 / (w - 1) : 128;
      image.setPixelColor(x, y, QColor(v, v, v));
    }
  return image;
}

// Naming the font keeps the glyph widths from following the application's default font; the atlas
// test's bounds of 6 to 12 pixels rest on it.
QFont pinnedFont() {
  return QFont(QStringLiteral("DejaVu Sans Mono"));
}

} // namespace

TEST(DitherRendererTest, APixelSizeDithersBlocksCutToTheImage) {
  struct Case {
    int size, pixelSize;
  };
  // 3 on 10 × 10: a 4 × 4 dither enlarged to 12 × 12 and cut back.
  for (const Case& c : {Case{10, 3}, Case{10, 2}, Case{11, 2}}) {
    SCOPED_TRACE(c.size * 100 + c.pixelSize);
    const QImage source = ramp(c.size, c.size);
    DitherSettings s;
    s.style = DitherStyle::bayer4;
    s.pixelSize = c.pixelSize;
    const QImage out = renderDither(source, s);
    ASSERT_EQ(out.size(), source.size());
    const int p = c.pixelSize;
    bool varies = false;
    for (int y = 0; y < c.size; ++y)
      for (int x = 0; x < c.size; ++x) {
        // Integer division rounds down to the first pixel of the block. With p = 3, x = 8 is
        // compared with x = 6, while x = 9 starts a last block that is cut to one pixel.
        ASSERT_EQ(out.pixel(x, y), out.pixel(x / p * p, y / p * p)) << x << "," << y;
        // A single flat colour would pass the block check as well, so at least one pixel has to
        // differ from the first.
        varies |= out.pixel(x, y) != out.pixel(0, 0);
      }
    EXPECT_TRUE(varies);
  }
}

TEST(DitherRendererTest, PixelSizeOneAndCharacterArtIgnoreTheDotShape) {
  const QImage source = ramp(24, 16);
  for (DitherStyle style : {DitherStyle::atkinson, DitherStyle::ascii}) {
    DitherSettings square;
    square.style = style;
    // Atkinson gets size 1, where a block is a single pixel and has no room for a shape.
    square.pixelSize = style == DitherStyle::ascii ? 8 : 1;
    DitherSettings dot = square;
    dot.pixelShape = DitherPixelShape::dot;
    EXPECT_EQ(renderDither(source, square), renderDither(source, dot)) << int(style);
  }
  DitherSettings art;
  art.style = DitherStyle::ascii;
  DitherSettings large = art;
  large.pixelSize = 16;
  EXPECT_EQ(renderDither(source, art), renderDither(source, large)) << "ASCII ignores pixelSize";
  DitherSettings empty = art;
  empty.characters.clear();
  EXPECT_EQ(renderDither(source, art), renderDither(source, empty)) << "empty: the default set";
}

TEST(DitherRendererTest, RoundDotsLieOnTheDarkColourAndTransparencyStays) {
  QImage source(16, 8, QImage::Format_RGBA8888_Premultiplied);
  source.fill(Qt::white);
  for (int y = 0; y < 8; ++y)
    for (int x = 8; x < 16; ++x)
      source.setPixelColor(x, y, Qt::transparent);
  DitherSettings s;
  s.style = DitherStyle::bayer2;
  // Blocks of 8 split the 16 × 8 picture into two: a white one on the left and a fully transparent
  // one on the right. Pixels (4, 4) and (12, 4) are therefore the middles of the two blocks, where
  // a dot would lie.
  s.pixelSize = 8;
  s.pixelShape = DitherPixelShape::dot;
  s.colors = DitherColors::twoColors;
  s.dark = {0, 0, 1};
  s.light = {1, 1, 0};
  const QImage out = renderDither(source, s);
  EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 255)) << "a block's corner: the dark colour";
  EXPECT_EQ(out.pixelColor(4, 4), QColor(255, 255, 0)) << "the dot's middle: the mark";
  EXPECT_EQ(out.pixelColor(12, 4).alpha(), 0);
  // The blue and yellow set above stay in the settings, so a black corner shows that this mode
  // does not use them.
  s.colors = DitherColors::blackWhite;
  EXPECT_EQ(renderDither(source, s).pixelColor(0, 0), QColor(Qt::black));
}

TEST(DitherRendererTest, HalftonesFollowLightOnDarkAndDiffusionIgnoresIt) {
  QImage light(32, 32, QImage::Format_RGBA8888_Premultiplied);
  light.fill(QColor(220, 220, 220));
  // Share of pixels brighter than mid grey, from 0 to 1. Red alone is enough as the source is
  // neutral grey.
  const auto whiteShare = [](const QImage& image) {
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        white += image.pixelColor(x, y).red() > 128;
    return double(white) / (image.width() * image.height());
  };
  DitherSettings s;
  s.style = DitherStyle::dots;
  s.pixelSize = 1;
  s.lightOnDark = true;
  EXPECT_GT(whiteShare(renderDither(light, s)), 0.5) << "white dots where the picture is light";
  s.lightOnDark = false;
  EXPECT_GT(whiteShare(renderDither(light, s)), 0.5) << "few black dots on white paper";
  // Some black must remain, since an all-white result would pass the check above.
  EXPECT_LT(whiteShare(renderDither(light, s)), 1.0);

  DitherSettings fs;
  fs.style = DitherStyle::floydSteinberg;
  fs.pixelSize = 1;
  DitherSettings flipped = fs;
  // Flipping the default keeps the two settings different whichever way the default stands.
  flipped.lightOnDark = !fs.lightOnDark;
  EXPECT_EQ(renderDither(light, fs), renderDither(light, flipped));
}

TEST(DitherRendererTest, TheAtlasSkipsRepeatsAndSortsByCoverage) {
  const GlyphAtlas atlas = makeGlyphAtlas(QStringLiteral("aa b"), 14, pinnedFont());
  ASSERT_EQ(atlas.count(), 3);
  EXPECT_EQ(atlas.height, 14);
  EXPECT_GE(atlas.width, 6);
  EXPECT_LE(atlas.width, 12);
  // The glyphs share one buffer, with width × height entries for each of the three distinct
  // characters.
  EXPECT_EQ(atlas.bitmaps.size(), std::size_t(3 * atlas.width * atlas.height));
  EXPECT_EQ(atlas.coverages[0], 0) << "the space first";
  EXPECT_GT(atlas.coverages[1], 0);
  EXPECT_LE(atlas.coverages[1], atlas.coverages[2]);

  const GlyphAtlas many =
      makeGlyphAtlas(QString(64, QChar(u'x')) + QStringLiteral("y"), 10, pinnedFont());
  EXPECT_EQ(many.count(), 2) << "duplicates skipped";
}

TEST(DitherRendererTest, CharacterArtDrawsGlyphsWhoseInkFollowsTheTone) {
  const QImage source = ramp(96, 28);
  DitherSettings s;
  s.style = DitherStyle::ascii;
  s.textSize = 14;
  const QImage out = renderDither(source, s, nullptr);
  ASSERT_EQ(out.size(), source.size());
  // Sums brightness over a strip 16 pixels wide. On this ramp the strip at 0 covers source greys 0
  // to 40 and the one at 80 covers 214 to 255.
  const auto ink = [&](int x0) {
    int sum = 0;
    for (int y = 0; y < 28; ++y)
      for (int x = x0; x < x0 + 16; ++x)
        sum += out.pixelColor(x, y).red();
    return sum;
  };
  EXPECT_LT(ink(0), ink(80)) << "light on dark: more ink where the picture is light";
}
