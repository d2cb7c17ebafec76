/*
 * Checks drawing an image into a four-cornered quad. perspectiveWarp returns new pixels with an
 * upright placement around the quad's bounds; distortLayerPixels also cuts off the transparent
 * border and reports the crop. A convex quad is drawn with true perspective, a concave one as two
 * triangles. The helpers build the placement, a test picture, an upright quad and the options, and
 * the tests then look at single pixels, sizes, formats and errors.
 */
#include "model/transform/PerspectiveWarp.h"

#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Origin and size stay at their defaults, since the quad decides where the result goes. Sampling
// is set to smooth so that a test can see it carried into the result.
LayerTransform placement(bool flipX = false, bool flipY = false) {
  LayerTransform t;
  t.flipX = flipX;
  t.flipY = flipY;
  t.sampling = LayerSampling::smooth;
  return t;
}

/// An opaque picture whose every pixel differs from its neighbours.
QImage pattern(int width, int height) {
  // With an alpha of 255, premultiplied and plain colour values are the same, so the numbers go in
  // unchanged.
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgba((x * 29) % 256, (y * 53) % 256, (x * y) % 256, 255));
  return image;
}

// Lists the corners clockwise on the screen from the top-left, the order that ties them to the
// image's corners.
DistortQuad rectangleQuad(double x, double y, double w, double h) {
  return {QPointF(x, y), QPointF(x + w, y), QPointF(x + w, y + h), QPointF(x, y + h)};
}

// Asks for one pixel per canvas unit; the preview case leaves this off and bounds the longer side
// with maxSide instead.
PerspectiveWarpOptions fullSize(bool isMask = false) {
  PerspectiveWarpOptions options;
  options.fullResolution = true;
  options.isMask = isMask;
  return options;
}

} // namespace

TEST(PerspectiveWarpTest, TheImagesOwnRectangleIsTheIdentity) {
  const PixelImage image(pattern(9, 6));
  const WarpedImage warped =
      perspectiveWarp(image, placement(), rectangleQuad(0, 0, 9, 6), fullSize());
  ASSERT_EQ(warped.image.image().size(), QSize(9, 6));
  // Exact equality: with nothing to scale or turn, resampling may not change a single pixel.
  EXPECT_EQ(warped.image.image(), image.image());
  EXPECT_EQ(warped.placement.origin, QPointF(0, 0));
  EXPECT_EQ(warped.placement.size, QSizeF(9, 6));
  EXPECT_EQ(warped.placement.sampling, LayerSampling::smooth);

  // Flipped along x, the image's top-left pixel lands at the quad's top-right.
  const WarpedImage mirrored =
      perspectiveWarp(image, placement(true), rectangleQuad(0, 0, 9, 6), fullSize());
  EXPECT_EQ(mirrored.image.image(), image.image().mirrored(true, false));
  // The flip is already in the pixels, so a placement that kept it would mirror the picture a
  // second time.
  EXPECT_FALSE(mirrored.placement.flipX);
}

TEST(PerspectiveWarpTest, BoxIsTheQuadsBoundsInWholePixels) {
  const PixelImage image(pattern(100, 50));
  const DistortQuad quad{QPointF(10.4, 20.6), QPointF(110.4, 20.6), QPointF(110.4, 70.6),
                         QPointF(10.4, 70.6)};
  // The bounds grow outward to whole pixels: 10.4 … 110.4 becomes 10 … 111, which is 101 wide, and
  // 20.6 … 70.6 becomes 20 … 71, which is 51 tall.
  const WarpedImage warped = perspectiveWarp(image, placement(), quad, fullSize());
  EXPECT_EQ(warped.placement.origin, QPointF(10, 20));
  EXPECT_EQ(warped.placement.size, QSizeF(101, 51));
  EXPECT_EQ(warped.image.image().size(), QSize(101, 51));
  EXPECT_EQ(warped.placement.rotation, 0);

  // Scaled down for a preview: the pixels shrink, the placement does not.
  PerspectiveWarpOptions preview;
  preview.maxSide = 2048;
  const WarpedImage small =
      perspectiveWarp(image, placement(), rectangleQuad(0, 0, 4096, 1024), preview);
  // The longer side of 4096 has to fit in 2048, so both sides are halved, while the placement
  // keeps its canvas size.
  EXPECT_EQ(small.image.image().size(), QSize(2048, 512));
  EXPECT_EQ(small.placement.size, QSizeF(4096, 1024));
}

TEST(PerspectiveWarpTest, TrapezoidTakesTheCentreToTheDiagonalsCrossing) {
  // A white dot on the centre of a black square lands where the diagonals of
  // the trapezoid cross, (50, 31.25), not at its middle (50, 25).
  QImage square(101, 101, QImage::Format_Grayscale8);
  // An odd side of 101 gives the square a middle pixel: the 3 × 3 dot covers 49 … 52 and is
  // centred on 50.5, exactly half of 101.
  square.fill(0);
  for (int y = 49; y <= 51; ++y)
    for (int x = 49; x <= 51; ++x)
      square.setPixel(x, y, qRgb(255, 255, 255));
  const DistortQuad trapezoid{QPointF(0, 0), QPointF(100, 0), QPointF(80, 50), QPointF(20, 50)};
  const WarpedImage warped =
      perspectiveWarp(PixelImage(square), placement(), trapezoid, fullSize(true));
  const QImage& out = warped.image.image();
  ASSERT_EQ(out.format(), QImage::Format_Grayscale8);
  // Finds the dot as the average position weighted by brightness, which holds however the kernel
  // spreads it. The added 0.5 measures from pixel centres, and the sum is asserted to be above 0
  // before it divides.
  double sum = 0, sumX = 0, sumY = 0;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const double v = qGray(out.pixel(x, y));
      sum += v;
      sumX += v * (x + 0.5);
      sumY += v * (y + 0.5);
    }
  ASSERT_GT(sum, 0);
  EXPECT_NEAR(sumX / sum, 50, 0.5);
  EXPECT_NEAR(sumY / sum, 31.25, 0.5);
  // Outside the trapezoid a mask reads 0.
  EXPECT_EQ(qGray(out.pixel(2, 48)), 0);
}

TEST(PerspectiveWarpTest, ConcaveQuadIsDrawnAsTwoTrianglesWithoutASeam) {
  QImage white(40, 40, QImage::Format_Grayscale8);
  white.fill(255);
  // The corner at (30, 30) points inward, so one perspective map cannot fill the quad, and it is
  // split along the line from corner 0 to corner 2. Soft edges on both triangles would leave that
  // line below 255.
  const DistortQuad concave{QPointF(0, 0), QPointF(100, 0), QPointF(30, 30), QPointF(0, 100)};
  const WarpedImage warped =
      perspectiveWarp(PixelImage(white), placement(), concave, fullSize(true));
  const QImage& out = warped.image.image();
  ASSERT_EQ(out.size(), QSize(100, 100));
  // Along the shared diagonal from (0, 0) to (30, 30) there is no gap.
  for (int i = 3; i < 28; ++i)
    EXPECT_EQ(qGray(out.pixel(i, i)), 255) << i;
  // Beyond the concave corner nothing is drawn.
  EXPECT_EQ(qGray(out.pixel(60, 60)), 0);
}

TEST(PerspectiveWarpTest, ConcaveQuadCopiesSourcePixelsUnblended) {
  // A checkerboard of 0 and 255: a blending kernel would make greys in
  // between; the triangles take the nearest pixel.
  QImage checker(20, 20, QImage::Format_Grayscale8);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      checker.scanLine(y)[x] = (x + y) % 2 ? 255 : 0;
  const DistortQuad concave{QPointF(0, 0), QPointF(50, 0), QPointF(15, 15), QPointF(0, 50)};
  const QImage out =
      perspectiveWarp(PixelImage(checker), placement(), concave, fullSize(true)).image.image();
  // Black is also what lies outside the quad, so an empty result would pass the check for 0 or
  // 255. Counting the white pixels proves that the checkerboard was drawn.
  int white = 0;
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const int v = out.constScanLine(y)[x];
      ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << ": " << v;
      white += v == 255;
    }
  EXPECT_GT(white, 100);
}

TEST(PerspectiveWarpTest, KeepsDeepFormatsAndPassesUniformMasksThrough) {
  QImage deep = pattern(8, 8).convertToFormat(QImage::Format_RGBA64_Premultiplied);
  PerspectiveWarpOptions options = fullSize();
  options.deep = true;
  // The corners span -1 … 9 across and 0 … 9 down, which gives the 10 × 9 box expected at the end.
  const DistortQuad quad{QPointF(0, 0), QPointF(8, 1), QPointF(9, 9), QPointF(-1, 7)};
  EXPECT_EQ(perspectiveWarp(PixelImage(deep), placement(), quad, options).image.format(),
            QImage::Format_RGBA64_Premultiplied);
  QImage half = pattern(8, 8).convertToFormat(QImage::Format_RGBA16FPx4_Premultiplied);
  EXPECT_EQ(perspectiveWarp(PixelImage(half), placement(), quad, options).image.format(),
            QImage::Format_RGBA16FPx4_Premultiplied);

  QImage one(1, 1, QImage::Format_Grayscale8);
  one.fill(255);
  const PixelImage uniform(one);
  // A single-pixel mask has one value everywhere, so it comes back unchanged and only the
  // placement follows the quad.
  const WarpedImage same = perspectiveWarp(uniform, placement(), quad, fullSize(true));
  EXPECT_EQ(same.image, uniform);
  EXPECT_EQ(same.placement.origin, QPointF(-1, 0));
  EXPECT_EQ(same.placement.size, QSizeF(10, 9));
}

TEST(PerspectiveWarpTest, RefusesInvalidAndOversizedQuads) {
  const PixelImage image(pattern(4, 4));
  // Returns the case of the error thrown. The value after ADD_FAILURE only satisfies the return
  // type; the test has already failed by then, and none of the calls below expects it.
  const auto errorOf = [&](const DistortQuad& quad) {
    try {
      perspectiveWarp(image, placement(), quad, fullSize());
    } catch (const ProjectError& error) {
      return error.errorCase();
    }
    ADD_FAILURE() << "no error";
    return ProjectError::Case::encode;
  };
  EXPECT_EQ(errorOf({QPointF(0, 0), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)}),
            ProjectError::Case::invalid);
  EXPECT_EQ(errorOf(rectangleQuad(0, 0, 30001, 1)), ProjectError::Case::tooLarge);
  // Both sides are within 30000 here, so it is the total of 200,020,000 pixels that is refused.
  EXPECT_EQ(errorOf(rectangleQuad(0, 0, 20000, 10001)), ProjectError::Case::tooLarge);
  PerspectiveWarpOptions preview;
  // The full 30000 is still accepted as a side, here with default options.
  EXPECT_NO_THROW(perspectiveWarp(image, placement(), rectangleQuad(0, 0, 30000, 1), preview));
}

TEST(PerspectiveWarpTest, DistortLayerPixelsTrimsTheTransparentBorder) {
  // Visible pixels over columns 12 … 79 and rows 7 … 39 of a 100 × 50 result.
  QImage image(100, 50, QImage::Format_RGBA8888_Premultiplied);
  image.fill(0);
  for (int y = 7; y <= 39; ++y)
    for (int x = 12; x <= 79; ++x)
      image.setPixel(x, y, qRgba(200, 100, 0, 255));
  // The quad has the image's own size, so pixels are copied one to one and the crop can be read
  // off: 79 - 12 + 1 = 68 columns and 39 - 7 + 1 = 33 rows. The placement moves by the crop's
  // corner, from (5, 6) to (17, 13).
  const DistortedPixels trimmed =
      distortLayerPixels(PixelImage(image), placement(), rectangleQuad(5, 6, 100, 50), false);
  EXPECT_EQ(trimmed.crop, QRect(12, 7, 68, 33));
  EXPECT_EQ(trimmed.image.image().size(), QSize(68, 33));
  EXPECT_EQ(trimmed.placement.origin, QPointF(17, 13));
  EXPECT_EQ(trimmed.placement.size, QSizeF(68, 33));

  // With no visible pixel there is nothing to trim to, so the crop stays the whole image instead
  // of becoming empty.
  QImage clear(10, 10, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(0);
  const DistortedPixels whole =
      distortLayerPixels(PixelImage(clear), placement(), rectangleQuad(0, 0, 10, 10), false);
  EXPECT_EQ(whole.crop, QRect(0, 0, 10, 10));
}
