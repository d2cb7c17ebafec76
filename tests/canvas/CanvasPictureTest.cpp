/*
 * Checks that tiles cut from a CanvasPicture show the document's pixels at a given zoom, and that
 * drawLayerStack composites the layers beneath. The picture tests share one road: update() takes a
 * checkerboard document, then renderTile() gets a rectangle in zoomed coordinates and a zoom. One
 * test changes part of a document and compares the regional update with a picture drawn afresh.
 * The last test goes straight to drawLayerStack with plain layers.
 */
#include "canvas/CanvasPicture.h"
#include "canvas/CanvasLayerStack.h"

#include "CanvasFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

/// A document of side × side whose one layer alternates black and white pixels.
static CanvasDocument checkerDocument(int side = 4) {
  ImageLayer layer = pixelLayer("checker", std::nullopt, 0, 0, side, side);
  layer.asset = assetOf(side, side, [](int x, int y) {
    return (x + y) % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255);
  });
  return documentOf(side, side, {layer});
}

TEST(CanvasPictureTest, TilesAtActualPixelsCopyTheDocument) {
  CanvasPicture picture;
  picture.update(checkerDocument());
  // The tile starts one pixel outside the 4 × 4 document, so tile pixel (2, 1) shows document
  // pixel (1, 0), which is white. The rim around it must stay transparent.
  const QImage tile = picture.renderTile(QRect(-1, -1, 6, 6), 1);
  ASSERT_EQ(tile.size(), QSize(6, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      const QRgb expected =
          !inside ? 0 : ((x - 1 + y - 1) % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
      EXPECT_EQ(tile.pixel(x, y), expected);
    }
}

TEST(CanvasPictureTest, MagnifiedTilesShowSharpSquares) {
  CanvasPicture picture;
  picture.update(checkerDocument());
  // At zoom 3 document pixel (1, 0) covers zoomed columns 3…5 of row 0…2.
  const QImage tile = picture.renderTile(QRect(2, 0, 5, 3), 3);
  // Tile column 0 is zoomed column 2, the last of document pixel 0, and tile column 4 is zoomed
  // column 6, the first of pixel 2. Smoothing would turn these borders grey.
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(tile.pixel(0, y), qRgba(0, 0, 0, 255));
    for (int x = 1; x < 4; ++x)
      EXPECT_EQ(tile.pixel(x, y), qRgba(255, 255, 255, 255));
    EXPECT_EQ(tile.pixel(4, y), qRgba(0, 0, 0, 255));
  }
}

TEST(CanvasPictureTest, ReducedTilesAverageTheArea) {
  CanvasPicture picture;
  picture.update(checkerDocument(32));
  const QImage tile = picture.renderTile(QRect(0, 0, 16, 16), 0.5);
  ASSERT_EQ(tile.size(), QSize(16, 16));
  // Away from the document's edges, which fade into the transparency around it.
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const QRgb pixel = tile.pixel(x, y);
      // Each tile pixel covers 2 × 2 document pixels, two black and two white, so the mean is
      // 127.5. Picking single pixels would give 0 or 255.
      EXPECT_NEAR(qRed(pixel), 128, 2);
      EXPECT_EQ(qAlpha(pixel), 255);
    }
}

TEST(CanvasPictureTest, RegionUpdatesMatchAFullRedrawAtEveryLevel) {
  // An odd side does not halve evenly, so the reduced copies also have to agree where pixels
  // straddle.
  CanvasDocument document = checkerDocument(37);
  CanvasPicture picture;
  picture.update(document);
  picture.renderTile(QRect(0, 0, 8, 8), 0.1); // makes the halved copies
  ASSERT_GE(picture.levelCount(), 3);
  const QImage before = picture.image();
  document.layers[0].asset = assetOf(37, 37, [](int x, int y) {
    return x >= 9 && x < 20 && y >= 5 && y < 30
               ? qRgba(0, 0, 255, 255)
               : ((x + y) % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
  });
  // The rectangle covers columns 9 to 19 and rows 5 to 29, exactly the pixels that turned blue.
  picture.update(document, {}, QRect(9, 5, 11, 25));
  EXPECT_EQ(before.pixel(10, 10), qRgba(0, 0, 0, 255)) << "a copy taken before keeps its pixels";

  CanvasPicture fresh;
  fresh.update(document);
  EXPECT_EQ(picture.image(), fresh.image());
  for (const double zoom : {0.5, 0.25, 0.125, 0.1}) {
    SCOPED_TRACE(zoom);
    const QRect tile(0, 0, 40, 40);
    EXPECT_EQ(picture.renderTile(tile, zoom), fresh.renderTile(tile, zoom));
  }
}

TEST(CanvasLayerStackTest, LaysPlainLayersOverWithTheirOpacity) {
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 4, 4);
  bottom.asset = filledAsset(4, 4, qRgba(200, 0, 0, 255));
  ImageLayer half = pixelLayer("half", std::nullopt, 2, 0, 2, 4);
  half.asset = filledAsset(2, 4, qRgba(0, 0, 200, 255));
  half.opacity = 0.5;
  ImageLayer hidden = pixelLayer("hidden", std::nullopt, 0, 0, 4, 4);
  hidden.asset = filledAsset(4, 4, qRgba(0, 255, 0, 255));
  hidden.isVisible = false;
  const QImage stack =
      drawLayerStack(documentOf(4, 4, {bottom, half, hidden}), QRect(1, 0, 8, 8), {});
  // Columns 1 to 3 remain, so stack pixel (1, 0) is document pixel (2, 0), where the half-opaque
  // layer begins: 200 × 0.5 gives 100 of red and of blue.
  ASSERT_EQ(stack.size(), QSize(3, 4)) << "the region is clipped to the document";
  EXPECT_EQ(stack.pixel(0, 0), qRgba(200, 0, 0, 255));
  const QRgb mixed = stack.pixel(1, 0);
  EXPECT_NEAR(qRed(mixed), 100, 1);
  EXPECT_EQ(qGreen(mixed), 0);
  EXPECT_NEAR(qBlue(mixed), 100, 1);
  EXPECT_EQ(qAlpha(mixed), 255);
}
