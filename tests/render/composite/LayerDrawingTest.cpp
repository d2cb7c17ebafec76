/*
 * Checks the arithmetic that decides how a layer is drawn, and one drawing made with it. The first
 * three tests are tables: they call a plain function with numbers and compare the resampling
 * quality, the reduced copy or the mapped rectangle it returns. The last draws a small mask
 * through a DrawingContext and reads the target's pixels back. The tests share no state.
 */
#include "render/composite/LayerDrawing.h"

#include "model/document/RasterSnapshot.h"
#include "render/composite/DrawingContext.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

// Nearest stays unsmoothed at scale 3, and so does an aligned smooth layer at 1.0005, which counts
// as scale 1. A turned layer at scale 1 still needs low quality. High sampling gets high quality
// at 2 but low at 0.5.
TEST(LayerDrawingTest, InterpolationQualityTable) {
  struct Case {
    const char* name;
    LayerSampling sampling;
    bool axisAligned;
    double scale;
    InterpolationQuality expected;
  };
  const Case cases[] = {
      {"nearest at any scale", LayerSampling::nearest, true, 3, InterpolationQuality::none},
      {"smooth, aligned, 1.0005", LayerSampling::smooth, true, 1.0005, InterpolationQuality::none},
      {"smooth, rotated, 1", LayerSampling::smooth, false, 1, InterpolationQuality::low},
      {"high at 2", LayerSampling::high, true, 2, InterpolationQuality::high},
      {"smooth at 2", LayerSampling::smooth, true, 2, InterpolationQuality::low},
      {"high at 0.5", LayerSampling::high, true, 0.5, InterpolationQuality::low},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(interpolationQuality(c.sampling, c.axisAligned, c.scale), c.expected);
  }
}

// Each level halves both sides, rounding up: 1001 becomes 501, then 251. One reduced pixel still
// stands for 4 original ones, so fx is 251 * 4 / 1001, slightly over 1. Halving stops before the
// width would reach the drawn width or less: 1000 drawn at 200 stops at 250, since 125 is too few.
TEST(LayerDrawingTest, ReductionFactorsKeepReducedPixelsTheirSizeOnOddSides) {
  struct Case {
    const char* name;
    int width;
    int height;
    LayerSampling sampling;
    double drawnWidth;
    int level;
    int reducedWidth;
    double fx;
    double fy;
  };
  const Case cases[] = {
      {"1000 wide at 200: level 2", 1000, 10, LayerSampling::smooth, 200, 2, 250, 1, 12.0 / 10},
      {"1001 wide at 200: 251 pixels", 1001, 9, LayerSampling::smooth, 200, 2, 251, 1004.0 / 1001,
       12.0 / 9},
      {"odd sides at level 1", 7, 5, LayerSampling::high, 3, 1, 4, 8.0 / 7, 6.0 / 5},
      {"exactly half keeps level 0", 1000, 4, LayerSampling::smooth, 500, 0, 1000, 1, 1},
      {"nearest is never reduced", 1000, 4, LayerSampling::nearest, 10, 0, 1000, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PixelImage image(eightBitImage(c.width, c.height, [](int, int) {
      return Pixel8{9, 9, 9, 255};
    }));
    const ReducedImage reduced = reducedImage(image, c.sampling, c.drawnWidth, 1);
    EXPECT_EQ(reduced.level, c.level);
    EXPECT_EQ(reduced.image.width(), c.reducedWidth);
    EXPECT_DOUBLE_EQ(reduced.fx, c.fx);
    EXPECT_DOUBLE_EQ(reduced.fy, c.fy);
  }
}

// The destination is twice the raster's size and starts at (10, 20), so x becomes 10 + 2x and y
// becomes 20 + 2y: the rectangle at (150, 80) lands at (310, 180).
TEST(LayerDrawingTest, RasterRectanglesMapIntoTheDestinationTopRowFirst) {
  RasterSnapshot raster;
  raster.width = 200;
  raster.height = 100;
  struct Case {
    const char* name;
    QRectF rect;
    QRectF expected;
  };
  // Rectangles off the middle row: a map that turned the raster upside
  // down would put the top one at the bottom.
  const Case cases[] = {
      {"centred", {50, 25, 100, 50}, {110, 70, 200, 100}},
      {"along the top", {0, 0, 50, 10}, {10, 20, 100, 20}},
      {"near the bottom right", {150, 80, 50, 15}, {310, 180, 100, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mapRasterRect(raster, c.rect, QRectF(10, 20, 400, 200)), c.expected);
  }
}

TEST(LayerDrawingTest, FillMaskWithNearestSamplingHasHardEdges) {
  QImage grey(2, 2, QImage::Format_Grayscale8);
  grey.fill(255);
  grey.setPixel(1, 1, qRgb(0, 0, 0));
  QImage target(8, 8, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  // Each mask pixel covers 2.5 target pixels, so the mask's columns and rows meet at 3 and the
  // placement ends at 5.5. Its half-pixel edges would give partial alpha under smooth sampling.
  LayerTransform where = placement(0.5, 0.5, 5, 5);
  where.sampling = LayerSampling::nearest;
  fillMask(context, PixelImage(grey), where);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int alpha = pixel8(target, x, y)[3];
      EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
    }
  EXPECT_EQ(pixel8(target, 1, 1), (Pixel8{255, 255, 255, 255}));
  EXPECT_EQ(pixel8(target, 4, 4)[3], 0); // the mask's black pixel
  EXPECT_EQ(pixel8(target, 6, 1)[3], 0); // beyond the placement
}
