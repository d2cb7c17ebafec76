/*
 * Draws scanlines over plain one-colour images, so that any variation in the result comes from the
 * lines and not from the picture. The tests check the line pattern and its period, the two-colour
 * mode, and the glow as a separate pass over finished lines.
 */
#include "render/filters/ScanlinesRenderer.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QImage solidScanlines(QColor colour, int w = 24, int h = 24) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(colour);
  return image;
}

// Takes red alone as the measure of brightness, which is enough for a comparison of grey pictures.
// The image must not be empty, since the sum is divided by its pixel count.
double meanRed(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      sum += image.pixelColor(x, y).red();
  return sum / (image.width() * image.height());
}

} // namespace

TEST(ScanlinesRendererTest, TheDefaultsDrawWhiteLinesEveryFourRows) {
  const QImage out = renderScanlines(solidScanlines(Qt::white), ScanlinesSettings{});
  ASSERT_EQ(out.size(), QSize(24, 24));
  int lit = 0, dark = 0;
  for (int y = 0; y < 24; ++y) {
    // Values from 200 to 254 count as neither lit nor dark, which leaves room for soft line edges.
    const int v = out.pixelColor(12, y).red();
    lit += v == 255;
    dark += v < 200;
    EXPECT_EQ(out.pixelColor(3, y), out.pixelColor(12, y)) << "a line runs across, row " << y;
  }
  EXPECT_GT(lit, 0);
  EXPECT_GT(dark, 0);
  for (int y = 0; y + 4 < 24; ++y)
    EXPECT_EQ(out.pixelColor(12, y), out.pixelColor(12, y + 4)) << "period 4, row " << y;
}

TEST(ScanlinesRendererTest, TwoColoursDrawLightLinesOnTheDarkColour) {
  ScanlinesSettings s;
  s.colors = DitherColors::twoColors;
  s.dark = {0, 0, 1};
  s.light = {0, 1, 0};
  const QImage out = renderScanlines(solidScanlines(Qt::white), s);
  bool green = false, blue = false;
  for (int y = 0; y < 24; ++y) {
    const QColor c = out.pixelColor(5, y);
    // Neither colour contains red, so any red would have leaked in from the white picture.
    EXPECT_EQ(c.red(), 0);
    // Pure green must appear exactly in some row, whereas the dark colour only has to be clearly
    // blue.
    green |= c == QColor(0, 255, 0);
    blue |= c.blue() > 100;
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(blue);
}

TEST(ScanlinesRendererTest, TheGlowBlursAtAReducedScaleAndBrightensTheLines) {
  const ScanlineGlowBlur blur = scanlineGlowBlur(4);
  // The downscale is a whole number close to three quarters of the argument: 4 gives 3, 32 gives
  // 24, and 2 gives 2 instead of 1.5.
  EXPECT_EQ(blur.downscale, 3);
  EXPECT_DOUBLE_EQ(blur.sigma, 5);
  EXPECT_EQ(scanlineGlowBlur(2).downscale, 2);
  EXPECT_EQ(scanlineGlowBlur(32).downscale, 24);

  const QImage picture = solidScanlines(QColor(128, 128, 128));
  ScanlinesSettings plain;
  ScanlinesSettings glowing;
  glowing.glow = 100;
  const QImage lines = renderScanlines(picture, plain);
  const QImage lit = renderScanlines(picture, glowing);
  EXPECT_GT(meanRed(lit), meanRed(lines) + 5);
  // Rendering with glow must equal adding the glow to the finished plain lines, so the line pass
  // may not depend on the glow setting.
  EXPECT_EQ(lit, addScanlineGlow(lines, glowing));
}
