/*
 * Checks that greyMaskImage flattens a fill, an optional base picture and a list of pieces into
 * one 8-bit grey image covering just the requested region. The first two tests compare hand-picked
 * pixels, giving positions in mask coordinates and shifting them by the region's origin. The last
 * takes RasterSnapshot::materializedImage as the reference and expects each region to equal the
 * same cut of that whole picture.
 */
#include "canvas/live/GreyMaskImage.h"

#include "model/document/RasterSnapshot.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <tuple>
#include <vector>

using namespace velmora;

namespace {

PixelImage greyFilled(QSize size, int value) {
  QImage grey(size, QImage::Format_Grayscale8);
  grey.fill(value);
  return PixelImage(grey);
}

// Goes through the row pointer because QImage pads rows to four bytes, so width times y would miss
// the pixel. Nothing checks bounds: callers must pass image coordinates inside the picture.
int greyAt(const QImage& image, int x, int y) {
  return image.constScanLine(y)[x];
}

/// A grey picture of `size` whose values vary from pixel to pixel.
PixelImage greyRamp(QSize size, int value) {
  QImage image(size, QImage::Format_Grayscale8);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.scanLine(y)[x] = uchar((value + 7 * x + 13 * y) % 256);
  return PixelImage(image);
}

} // namespace

TEST(GreyMaskImageTest, FlattensFillBaseAndPiecesOverTheRegion) {
  QImage base(4, 4, QImage::Format_Grayscale8);
  base.fill(200);
  // With the base laid at (2, 3), its pixel (1, 1) lands on mask pixel (3, 4), where the second
  // case expects 0.
  base.scanLine(1)[1] = 0;
  struct Case {
    const char* name;
    QRect region;
    bool withBase;
    std::vector<BrushPatch> pieces;
    /// (x, y) in mask coordinates and the grey expected there.
    std::vector<std::tuple<int, int, int>> expected;
  };
  const std::vector<Case> cases = {
      {"the fill alone", {0, 0, 6, 5}, false, {}, {{0, 0, 255}, {5, 4, 255}}},
      {"the base's black pixel is 0 although the fill is white",
       {0, 0, 8, 8},
       true,
       {},
       {{1, 1, 255}, {2, 3, 200}, {3, 4, 0}, {4, 4, 200}}},
      {"a later piece replaces the base and an earlier piece",
       {0, 0, 8, 8},
       true,
       {{QRect(3, 4, 2, 2), greyFilled({2, 2}, 90)}, {QRect(4, 4, 2, 2), greyFilled({2, 2}, 10)}},
       {{3, 4, 90}, {4, 4, 10}, {5, 5, 10}, {6, 6, 255}}},
      {"a piece beyond the region is skipped, one across it clipped",
       {4, 4, 4, 4},
       false,
       {{QRect(20, 20, 2, 2), greyFilled({2, 2}, 0)}, {QRect(2, 6, 4, 4), greyFilled({4, 4}, 30)}},
       {{4, 4, 255}, {4, 6, 30}, {5, 7, 30}, {6, 7, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base lies at (2, 3) of the mask.
    const QImage image = greyMaskImage(c.region, 255, c.withBase ? PixelImage(base) : PixelImage(),
                                       QRect(2, 3, 4, 4), c.pieces);
    ASSERT_EQ(image.size(), c.region.size());
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    // For the region starting at (4, 4), mask pixel (5, 7) is read from image pixel (1, 3).
    for (const auto& [x, y, grey] : c.expected)
      EXPECT_EQ(greyAt(image, x - c.region.x(), y - c.region.y()), grey) << x << "," << y;
  }
}

TEST(GreyMaskImageTest, AStretchedBaseTakesThePixelUnderEachCentreAndBadRegionsGiveNothing) {
  QImage base(2, 1, QImage::Format_Grayscale8);
  base.scanLine(0)[0] = 10;
  base.scanLine(0)[1] = 250;
  // Two base pixels spread over four columns. Column 1 has its centre at 1.5, which is 0.75 in the
  // base and so pixel 0 (10); column 2 gives 1.25 and so pixel 1 (250). A blending stretch would
  // give values in between.
  const QImage image = greyMaskImage({0, 0, 4, 2}, 0, PixelImage(base), QRect(0, 0, 4, 2), {});
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(greyAt(image, 1, 1), 10);
  EXPECT_EQ(greyAt(image, 2, 0), 250);
  // An empty region, and one needing ten billion bytes, must both come back as a null image.
  EXPECT_TRUE(greyMaskImage({}, 0, PixelImage(), {}, {}).isNull());
  EXPECT_TRUE(greyMaskImage({0, 0, 100'000, 100'000}, 0, PixelImage(), {}, {}).isNull());
}

TEST(GreyMaskImageTest, AMaskSnapshotFlattensOverAnyRegionAsItsWholePicture) {
  // A mask kept as a fill, a base and the patches of strokes: any region
  // of it is the part of its materialised picture.
  RasterSnapshot mask;
  mask.width = 64;
  mask.height = 48;
  mask.isMask = true;
  mask.fill = 1;
  mask.base = greyRamp({40, 30}, 20);
  mask.baseRect = QRect(10, 5, 40, 30);
  // The first two patches straddle the base's edge and the third lies inside it, so regions can
  // cross fill, base and patches. Pixel (50, 40) is (10, 10) of the second patch: (200 + 70 + 130)
  // % 256 = 144.
  mask.patches = {{QRect(0, 0, 16, 16), greyRamp({16, 16}, 90)},
                  {QRect(40, 30, 24, 18), greyRamp({24, 18}, 200)},
                  {QRect(30, 10, 8, 8), greyRamp({8, 8}, 3)}};
  const QImage whole = mask.materializedImage();
  ASSERT_EQ(whole.format(), QImage::Format_Grayscale8);
  for (const QRect& region :
       {QRect(0, 0, 64, 48), QRect(5, 3, 30, 20), QRect(33, 12, 31, 36), QRect(50, 40, 1, 1)}) {
    SCOPED_TRACE(region.x() * 100 + region.y());
    // The snapshot holds its fill as a fraction while greyMaskImage takes a byte, so 1 becomes
    // 255.
    const QImage grey = greyMaskImage(region, std::uint8_t(std::lround(mask.fill * 255)),
                                      *mask.base, mask.baseRect, mask.patches);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey, whole.copy(region));
  }
}
