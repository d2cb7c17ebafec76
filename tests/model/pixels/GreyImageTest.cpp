/*
 * Exercises the conversions between images and planes of grey floats, and the guided filter that
 * refines a mask against a guide image. The conversions are checked for clamping, scaling to a
 * requested size and refusal of unusable input. The filter may work at a reduced size, but its
 * result must have the size of the mask it was given.
 */
#include "model/pixels/GreyImage.h"
#include "model/export/ExportError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

TEST(GreyImageTest, GreyImagesAndPlanes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const QImage grey = greyImageFromFloats({0.5f, 1.2f, -0.3f, nan, 0.0f, 1.0f}, 3, 2);
  ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
  // 0.5 × 255 = 127.5 rounds up to 128. Values outside 0…1 are clamped, and NaN becomes black.
  const std::uint8_t expected[6] = {128, 255, 0, 0, 0, 255};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(grey.constScanLine(i / 3)[i % 3], expected[i]) << i;
  // The number of values must match the size: one value cannot fill 3 × 2 pixels.
  EXPECT_THROW(greyImageFromFloats({0.5f}, 3, 2), ExportError);

  QImage clear(5, 4, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  for (float v : greyFloatPixels(clear, 10, 8))
    ASSERT_EQ(v, 0.0f);
  QImage white(5, 4, QImage::Format_RGBA8888_Premultiplied);
  white.fill(Qt::white);
  const GreyPlane plane = greyFloatPixels(white, 3, 2);
  // The comparison is exact, so scaling white down from 5 × 4 must not leave values slightly below
  // 1.
  EXPECT_EQ(plane, GreyPlane(6, 1.0f));
  EXPECT_THROW(greyFloatPixels(QImage(), 3, 2), ExportError);
}

TEST(GreyImageTest, MaskRefinementSizes) {
  // `maximumSide` bounds the side length the filter works at, and the radius shrinks along with
  // it: 200 pixels reduced to 50 turn a radius of 0.2 into 0.05, which rounds to 0.
  struct Case {
    const char* name;
    QSize mask;
    double radius;
    double maximumSide;
  } cases[] = {
      {"one pixel", {1, 1}, 5, 2048},
      {"no reduction", {90, 70}, 4, std::numeric_limits<double>::max()},
      {"reduced and scaled back", {400, 300}, 32, 205},
      {"radius rounding to 0 is used as 1", {200, 100}, 0.2, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage mask(c.mask, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x)
        mask.scanLine(y)[x] = x < mask.width() / 2 ? 0 : 255;
    // The guide differs in size from the masks, so the filter has to fit it to them.
    QImage guide(30, 20, QImage::Format_RGBA8888_Premultiplied);
    guide.fill(Qt::gray);
    const QImage refined = guidedFilterMask(mask, guide, c.radius, c.maximumSide);
    EXPECT_EQ(refined.size(), c.mask);
    EXPECT_EQ(refined.format(), QImage::Format_Grayscale8);
  }
  QImage mask(4, 4, QImage::Format_Grayscale8);
  mask.fill(0);
  EXPECT_THROW(guidedFilterMask(mask, QImage(), 2, 10), ExportError);
  EXPECT_THROW(guidedFilterMask(mask, mask, std::nan(""), 10), ExportError);
  EXPECT_THROW(guidedFilterMask(mask, mask, std::numeric_limits<double>::infinity(), 10),
               ExportError);
  EXPECT_THROW(guidedFilterMask(mask, mask, -std::numeric_limits<double>::infinity(), 10),
               ExportError);
  // The largest finite radius is clamped and costs what a small one does.
  EXPECT_EQ(guidedFilterMask(mask, mask, std::numeric_limits<double>::max(), 10).size(),
            QSize(4, 4));
}

TEST(GreyImageTest, ReducedGreyPlanesAverageFineDetail) {
  // One-pixel black and white stripes reduced from 1,000 to 333 pixels come
  // out an even grey, not a pattern of their own.
  QImage stripes(1000, 4, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 1000; ++x)
      stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  const GreyPlane plane = greyFloatPixels(stripes, 333, 4);
  for (int x = 0; x < 333; ++x) {
    const bool edge = x < 2 || x > 330;
    // One output pixel covers about three stripes. Averaging just three would alternate between
    // 1/3 and 2/3, so the tight tolerance demands a wider filter. The two outermost pixels on
    // either side get more slack, as the image ends there.
    EXPECT_NEAR(plane[size_t(x)], 0.5, edge ? 0.1 : 0.01) << x;
  }
  // A mask filtered at a reduced size and scaled back keeps a flat area flat.
  QImage mask(600, 300, QImage::Format_Grayscale8);
  mask.fill(200);
  QImage guide(600, 300, QImage::Format_RGBA8888_Premultiplied);
  guide.fill(Qt::gray);
  // The longer side drops from 600 to 128 and is scaled back; one grey level is allowed for
  // rounding.
  const QImage refined = guidedFilterMask(mask, guide, 8, 128);
  ASSERT_EQ(refined.size(), QSize(600, 300));
  for (int y = 0; y < 300; y += 7)
    for (int x = 0; x < 600; x += 5)
      ASSERT_NEAR(refined.constScanLine(y)[x], 200, 1) << x << "," << y;
}
