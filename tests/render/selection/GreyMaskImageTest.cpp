/*
 * Checks greyMaskImage in two ways. The first test builds a mask snapshot with a fill, a base and
 * overlapping patches, and compares each requested region with the same cut from the fully
 * materialised image. The second passes the layers directly and reads single pixels, so that fill,
 * base and pieces can be told apart by their values.
 */
#include "render/selection/GreyMaskImage.h"

#include "model/document/RasterSnapshot.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// The grey depends on x and y, so a shifted or transposed read changes the result: with value 20,
// pixel (2, 1) holds 20 + 14 + 13 = 47. Sums past 255 wrap.
PixelImage greyPicture(QSize size, int value) {
  QImage image(size, QImage::Format_Grayscale8);
  image.fill(0);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.scanLine(y)[x] = uchar((value + 7 * x + 13 * y) % 256);
  return PixelImage(image);
}

int greyAt(const QImage& image, int x, int y) {
  return image.constScanLine(y)[x];
}

} // namespace

TEST(GreyMaskImageTest, EqualsTheMaterialisedMaskOverAnyRegion) {
  RasterSnapshot mask;
  mask.width = 64;
  mask.height = 48;
  mask.isMask = true;
  mask.fill = 1;
  mask.base = greyPicture({40, 30}, 20);
  mask.baseRect = QRect(10, 5, 40, 30);
  // The first two patches straddle the base's edge and the third lies wholly inside it, so both
  // fill and base get covered.
  mask.patches = {{QRect(0, 0, 16, 16), greyPicture({16, 16}, 90)},
                  {QRect(40, 30, 24, 18), greyPicture({24, 18}, 200)},
                  {QRect(30, 10, 8, 8), greyPicture({8, 8}, 3)}};
  const QImage whole = mask.materializedImage();
  for (const QRect& region :
       {QRect(0, 0, 64, 48), QRect(5, 3, 30, 20), QRect(33, 12, 31, 36), QRect(50, 40, 1, 1)}) {
    SCOPED_TRACE(region.x() * 100 + region.y());
    const QImage grey = greyMaskImage(region, mask);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey, whole.copy(region));
  }
}

TEST(GreyMaskImageTest, FillBaseAndPiecesInOrder) {
  // No base and no pieces: the fill everywhere.
  const QImage white = greyMaskImage(QRect(3, 4, 5, 6), 1, std::nullopt, {});
  ASSERT_EQ(white.size(), QSize(5, 6));
  EXPECT_EQ(greyAt(white, 0, 0), 255);
  EXPECT_EQ(greyAt(white, 4, 5), 255);
  // A black base pixel stays black under a white fill; a later piece replaces it.
  QImage black(4, 4, QImage::Format_Grayscale8);
  black.fill(0);
  QImage mid(2, 2, QImage::Format_Grayscale8);
  mid.fill(100);
  const QImage out =
      greyMaskImage(QRect(0, 0, 8, 8), 1, BrushPatch{QRect(2, 2, 4, 4), PixelImage(black)},
                    {{QRect(4, 4, 2, 2), PixelImage(mid)},
                     {QRect(50, 50, 2, 2), PixelImage(mid)},   // outside: skipped
                     {QRect(-1, -1, 2, 2), PixelImage(mid)}}); // partly outside
  EXPECT_EQ(greyAt(out, 3, 3), 0);
  EXPECT_EQ(greyAt(out, 4, 4), 100);
  EXPECT_EQ(greyAt(out, 7, 7), 255);
  // The piece at (-1, -1) reaches only pixel (0, 0) of the region; (1, 1) keeps the fill.
  EXPECT_EQ(greyAt(out, 0, 0), 100);
  EXPECT_EQ(greyAt(out, 1, 1), 255);
  EXPECT_TRUE(greyMaskImage(QRect(), 1, std::nullopt, {}).isNull());
}
