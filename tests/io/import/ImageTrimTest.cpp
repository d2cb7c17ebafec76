/*
 * Checks how contentBounds finds the rectangle left once background is trimmed from the chosen
 * sides, and how trimmedImage crops to it. The pictures are painted in memory, so each expected
 * rectangle follows from the coordinates that were painted. What counts as background comes from
 * the options: transparent pixels or the colour of a corner pixel, with a tolerance. An empty
 * optional means that no side was chosen or that nothing but background was found.
 */
#include "io/import/ImageTrim.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QImage transparentCanvas(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds uninitialised pixels, so without this fill the canvas would have random
  // content.
  image.fill(Qt::transparent);
  return image;
}

/// A 100 × 100 transparent canvas with an opaque 10 × 20 block at (30, 40).
QImage canvasWithBlock() {
  QImage image = transparentCanvas(100, 100);
  for (int y = 40; y < 60; ++y)
    for (int x = 30; x < 40; ++x)
      image.setPixelColor(x, y, QColor(200, 10, 10));
  return image;
}

TrimOptions sides(bool top, bool bottom, bool left, bool right) {
  TrimOptions options;
  options.top = top;
  options.bottom = bottom;
  options.left = left;
  options.right = right;
  return options;
}

TEST(ImageTrimTest, EachCombinationOfSidesMovesOnlyThoseSides) {
  const QImage image = canvasWithBlock();
  // The four bits of the mask pick the sides. It starts at 1 because choosing no side gives no
  // rectangle, which is checked after the loop. Mask 5 is top and left: x0 = 30, y0 = 40, x1 = y1
  // = 100, so QRect(30, 40, 70, 60) is expected.
  for (int mask = 1; mask < 16; ++mask) {
    const bool top = mask & 1, bottom = mask & 2, left = mask & 4, right = mask & 8;
    SCOPED_TRACE(::testing::Message() << "top " << top << " bottom " << bottom << " left " << left
                                      << " right " << right);
    const int x0 = left ? 30 : 0, y0 = top ? 40 : 0;
    const int x1 = right ? 40 : 100, y1 = bottom ? 60 : 100;
    EXPECT_EQ(contentBounds(image, sides(top, bottom, left, right)),
              QRect(x0, y0, x1 - x0, y1 - y0));
  }
  EXPECT_FALSE(contentBounds(image, sides(false, false, false, false)));
}

TEST(ImageTrimTest, NothingRemainsGivesNoBounds) {
  // A single pixel is its own reference corner, so the picture is background whatever its colour.
  const QImage white = [] {
    QImage image(1, 1, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    return image;
  }();
  TrimOptions bottomRight;
  bottomRight.basedOn = TrimBasedOn::bottomRightPixelColor;
  EXPECT_FALSE(contentBounds(white, bottomRight));
  EXPECT_FALSE(contentBounds(transparentCanvas(50, 40), TrimOptions{}));
  EXPECT_FALSE(contentBounds(QImage(), TrimOptions{}));

  QImage flat(30, 20, QImage::Format_RGBA8888_Premultiplied);
  flat.fill(QColor(12, 34, 56));
  TrimOptions topLeft;
  topLeft.basedOn = TrimBasedOn::topLeftPixelColor;
  EXPECT_FALSE(contentBounds(flat, topLeft));
}

TEST(ImageTrimTest, ContentTouchingEveryEdgeKeepsTheWholeImage) {
  QImage image(30, 20, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::red);
  EXPECT_EQ(contentBounds(image, TrimOptions{}), QRect(0, 0, 30, 20));
}

TEST(ImageTrimTest, AnyCoverageIsContentForTransparentPixels) {
  QImage image = transparentCanvas(40, 30);
  // The weakest coverage, alpha 1 of 255, sits in the last row and column, so scans that stop one
  // short would miss it.
  image.setPixel(39, 29, qRgba(0, 0, 0, 1));
  TrimOptions options;
  options.tolerance = 255; // plays no part for transparent pixels
  EXPECT_EQ(contentBounds(image, options), QRect(39, 29, 1, 1));
}

TEST(ImageTrimTest, ToleranceDecidesWhetherANearColourIsBackground) {
  QImage image(20, 20, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::white);
  // Each channel is 1 away from white. A difference equal to the tolerance still counts as
  // background, so tolerance 1 already leaves nothing.
  image.setPixelColor(7, 9, QColor(254, 254, 254));
  const struct {
    std::uint8_t tolerance;
    std::optional<QRect> bounds;
  } cases[] = {{0, QRect(7, 9, 1, 1)}, {1, std::nullopt}, {200, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.tolerance));
    TrimOptions options;
    options.basedOn = TrimBasedOn::topLeftPixelColor;
    options.tolerance = c.tolerance;
    EXPECT_EQ(contentBounds(image, options), c.bounds);
  }
}

TEST(ImageTrimTest, RowsScanFromBothEndsAndTheReferenceCornerFollowsTheChoice) {
  // Top-left black frame row, bottom-right white: each choice trims its own colour.
  QImage image(10, 4, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::white);
  for (int x = 0; x < 10; ++x)
    image.setPixelColor(x, 0, Qt::black);
  image.setPixelColor(4, 2, Qt::red);
  TrimOptions topLeft;
  topLeft.basedOn = TrimBasedOn::topLeftPixelColor;
  // With black as the reference only row 0 goes. Rows 1 to 3 hold white, which is now content, and
  // so does each column.
  EXPECT_EQ(contentBounds(image, topLeft), QRect(0, 1, 10, 3));
  TrimOptions bottomRight;
  bottomRight.basedOn = TrimBasedOn::bottomRightPixelColor;
  // With white as the reference row 3 goes and the black row stays. The red pixel in row 2 stops
  // the scan from the bottom, leaving rows 0 to 2.
  EXPECT_EQ(contentBounds(image, bottomRight), QRect(0, 0, 10, 3));
}

TEST(ImageTrimTest, TrimmedImageIsTheCroppedPixels) {
  const std::optional<QImage> trimmed = trimmedImage(canvasWithBlock(), TrimOptions{});
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->size(), QSize(10, 20));
  // Pixel (0, 0) of the crop is (30, 40) of the canvas, the first pixel of the block.
  EXPECT_EQ(trimmed->pixelColor(0, 0), QColor(200, 10, 10));
  EXPECT_FALSE(trimmedImage(transparentCanvas(5, 5), TrimOptions{}));
}

TEST(ImageTrimTest, TitlesRoundTripAndUnknownGivesNothing) {
  for (TrimBasedOn basedOn : allTrimBasedOn())
    EXPECT_EQ(trimBasedOnFromTitle(trimBasedOnTitle(basedOn)), basedOn);
  EXPECT_EQ(trimBasedOnFromTitle("Transparent Pixels"), TrimBasedOn::transparentPixels);
  // Titles are matched with their case, so a lower-case spelling is unknown.
  EXPECT_FALSE(trimBasedOnFromTitle("transparent pixels"));
}

} // namespace
