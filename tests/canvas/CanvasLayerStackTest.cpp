/*
 * Checks the canvas drawing functions pixel by pixel on small documents built in memory.
 * drawViewRegion and drawMaskAloneRegion take a rectangle in zoomed pixels together with the zoom,
 * while drawLayerStack takes one in document pixels. The view region keeps its requested size and
 * stays transparent outside the document, whereas the layer stack comes back clipped to it.
 * Expected colours are exact where pixels are copied or magnified, and have a small tolerance
 * where they are averaged or blended.
 */
#include "canvas/CanvasLayerStack.h"
#include "model/layers/MaskAssets.h"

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

TEST(CanvasViewRegionTest, AtActualPixelsTheRegionCopiesTheDocument) {
  // The region starts at -1, so document pixel (0, 0) lands at tile (1, 1) and the 4 × 4 document
  // keeps a transparent rim one pixel wide.
  const QImage tile = drawViewRegion(checkerDocument(), QRect(-1, -1, 6, 6), 1);
  // Stops the test on a wrong size, before pixel() reads outside the image.
  ASSERT_EQ(tile.size(), QSize(6, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 4;
      const QRgb expected =
          !inside ? 0 : ((x - 1 + y - 1) % 2 ? qRgba(255, 255, 255, 255) : qRgba(0, 0, 0, 255));
      EXPECT_EQ(tile.pixel(x, y), expected);
    }
}

TEST(CanvasViewRegionTest, MagnifiedRegionsShowSharpSquares) {
  // At zoom 3 document pixel (1, 0) covers zoomed columns 3…5 of row 0…2.
  const QImage tile = drawViewRegion(checkerDocument(), QRect(2, 0, 5, 3), 3);
  for (int y = 0; y < 3; ++y) {
    // The region starts at zoomed column 2, the last column of black document pixel (0, 0).
    EXPECT_EQ(tile.pixel(0, y), qRgba(0, 0, 0, 255));
    for (int x = 1; x < 4; ++x)
      EXPECT_EQ(tile.pixel(x, y), qRgba(255, 255, 255, 255));
    // Tile column 4 is zoomed column 6, where black document pixel (2, 0) begins.
    EXPECT_EQ(tile.pixel(4, y), qRgba(0, 0, 0, 255));
  }
  // Beyond the document the region stays transparent.
  EXPECT_EQ(drawViewRegion(checkerDocument(), QRect(10, 10, 4, 4), 3).pixel(3, 3), 0u);
}

TEST(CanvasViewRegionTest, ReducedRegionsAverageTheArea) {
  const QImage tile = drawViewRegion(checkerDocument(32), QRect(0, 0, 16, 16), 0.5);
  ASSERT_EQ(tile.size(), QSize(16, 16));
  // Away from the document's edges, which fade into the transparency around it.
  for (int y = 4; y < 12; ++y)
    for (int x = 4; x < 12; ++x) {
      SCOPED_TRACE(::testing::Message() << x << ", " << y);
      const QRgb pixel = tile.pixel(x, y);
      // At half size each result pixel covers two black and two white pixels: 2 × 255 / 4 = 127.5.
      EXPECT_NEAR(qRed(pixel), 128, 2);
      EXPECT_EQ(qAlpha(pixel), 255);
    }
}

TEST(CanvasViewRegionTest, PartsOfAReducedViewMatchTheWholeView) {
  const CanvasDocument document = checkerDocument(64);
  for (const double zoom : {0.5, 0.3, 1.5}) {
    SCOPED_TRACE(zoom);
    const QImage whole = drawViewRegion(document, QRect(0, 0, 96, 96), zoom);
    // The images must be equal without tolerance, so sampling may not depend on where the
    // requested region starts.
    EXPECT_EQ(drawViewRegion(document, QRect(16, 32, 40, 24), zoom), whole.copy(16, 32, 40, 24));
  }
}

TEST(CanvasLayerStackTest, LaysPlainLayersOverWithTheirOpacity) {
  ImageLayer bottom = pixelLayer("bottom", std::nullopt, 0, 0, 4, 4);
  bottom.asset = filledAsset(4, 4, qRgba(200, 0, 0, 255));
  ImageLayer half = pixelLayer("half", std::nullopt, 2, 0, 2, 4);
  half.asset = filledAsset(2, 4, qRgba(0, 0, 200, 255));
  half.opacity = 0.5;
  // Listed last, this opaque green layer would cover both others if its visibility were ignored.
  ImageLayer hidden = pixelLayer("hidden", std::nullopt, 0, 0, 4, 4);
  hidden.asset = filledAsset(4, 4, qRgba(0, 255, 0, 255));
  hidden.isVisible = false;
  const QImage stack =
      drawLayerStack(documentOf(4, 4, {bottom, half, hidden}), QRect(1, 0, 8, 8), {});
  ASSERT_EQ(stack.size(), QSize(3, 4)) << "the region is clipped to the document";
  EXPECT_EQ(stack.pixel(0, 0), qRgba(200, 0, 0, 255));
  // The region starts at document column 1, so stack column 1 is document column 2, the first one
  // under the half layer: 200 × 0.5 gives about 100 of both red and blue.
  const QRgb mixed = stack.pixel(1, 0);
  EXPECT_NEAR(qRed(mixed), 100, 1);
  EXPECT_EQ(qGreen(mixed), 0);
  EXPECT_NEAR(qBlue(mixed), 100, 1);
  EXPECT_EQ(qAlpha(mixed), 255);
}

TEST(CanvasViewRegionTest, AMaskViewedAloneShowsItsGreyAndItsBorderElsewhere) {
  ImageLayer layer = pixelLayer("masked", std::nullopt, 0, 0, 4, 4);
  QImage grey(4, 4, QImage::Format_Grayscale8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      grey.scanLine(y)[x] = x < 2 ? 255 : 64;
  LayerMask mask;
  mask.asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                std::nullopt};
  layer.mask = mask;
  // The document is twice as wide as the mask, so columns 4 to 7 can show only the border grey.
  const CanvasDocument document = documentOf(8, 4, {layer});
  const int border = int(maskBorderValue(mask.asset.thumbnail) * 255);
  for (const double zoom : {1.0, 3.0}) {
    SCOPED_TRACE(zoom);
    const QImage alone =
        drawMaskAloneRegion(document, layer, QRect(0, 0, int(8 * zoom), int(4 * zoom)), zoom);
    // Reads the first zoomed pixel of a document pixel: at zoom 3, (3, 1) is read at (9, 3).
    const auto at = [&](int x, int y) { return alone.pixel(int(x * zoom), int(y * zoom)); };
    EXPECT_EQ(at(0, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(at(3, 1), qRgba(64, 64, 64, 255));
    EXPECT_EQ(at(6, 2), qRgba(border, border, border, 255)) << "beyond the mask";
  }
  // Somewhere else on the layer the mask follows its own placement.
  CompositeDisplay display;
  // The placement moves the mask to columns 4 to 7: column 4 now shows its white first column, and
  // column 0 falls outside it.
  display.maskPlacements.insert(layer.id, placement(4, 0, 4, 4));
  const QImage moved = drawMaskAloneRegion(document, layer, QRect(0, 0, 8, 4), 1, display);
  EXPECT_EQ(moved.pixel(4, 1), qRgba(255, 255, 255, 255));
  EXPECT_EQ(moved.pixel(0, 1), qRgba(border, border, border, 255));
  // A layer given no mask yields a null image, not one filled with a border grey.
  EXPECT_TRUE(drawMaskAloneRegion(document, pixelLayer("plain"), QRect(0, 0, 8, 4), 1).isNull());
}
