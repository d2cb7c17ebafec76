/*
 * Draws small synthetic images, fills and paths into QImage targets through DrawingContext, then
 * compares single pixels with values worked out by hand. The usual course is to clear a target,
 * wrap it in a context, set a transform or clip, draw, and read the target itself, since the
 * context writes into the image it was given. Transform and clip are state of the context, so they
 * must be set before the draw they are to affect. Two tests go further: one compares two ways of
 * masking over the whole image, and one looks into the shared DownsampleCache to learn whether a
 * draw reached it.
 */
#include "render/composite/DrawingContext.h"

#include "render/composite/DownsampleCache.h"
#include "support/PixelTestImages.h"

#include <QColor>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

QImage transparent8(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  // A QImage made from a size has uninitialised pixels, so without this fill the checks for
  // untouched pixels would read arbitrary values.
  image.fill(Qt::transparent);
  return image;
}

/// A 4 × 4 picture whose every pixel differs: red = 10 × x + 1, green = 10 × y + 1.
PixelImage gradient8() {
  return PixelImage(eightBitImage(4, 4, [](int x, int y) {
    return Pixel8{std::uint8_t(10 * x + 1), std::uint8_t(10 * y + 1), 0, 255};
  }));
}

QTransform at(double x, double y) {
  return QTransform::fromTranslate(x, y);
}

} // namespace

TEST(DrawingContextTest, WholePixelPlacementCopiesEveryDepthExactly) {
  const PixelImage picture = gradient8();
  struct Case {
    const char* name;
    QImage::Format format;
  };
  const Case cases[] = {{"8-bit", QImage::Format_RGBA8888_Premultiplied},
                        {"16-bit", QImage::Format_RGBA64_Premultiplied},
                        {"half float", QImage::Format_RGBA16FPx4_Premultiplied}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage target(8, 8, c.format);
    target.fill(Qt::transparent);
    DrawingContext context(target);
    // The 4 × 4 picture lands on columns 2 to 5 and rows 3 to 6, so (1, 3) and (6, 3), checked
    // below, are the pixels just outside its left and right edges.
    context.drawImage(picture, at(2, 3), LayerSampling::high, 1, BlendKernelMode::normal);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const QRgb expected = picture.image().pixel(x, y);
        // QImage::pixel returns 8 bits per channel whatever the format, which lets one expectation
        // serve all three depths.
        EXPECT_EQ(target.pixel(x + 2, y + 3), expected) << x << "," << y;
      }
    EXPECT_EQ(target.pixel(1, 3), 0u);
    EXPECT_EQ(target.pixel(6, 3), 0u);
    if (c.format == QImage::Format_RGBA64_Premultiplied) {
      // Target (3, 3) shows picture pixel (1, 0), whose red is 10 × 1 + 1 = 11. Multiplying by 257
      // maps 0 to 255 exactly onto 0 to 65535.
      EXPECT_EQ(pixel16(target, 3, 3)[0], 11 * 257); // widened exactly
    }
  }
}

TEST(DrawingContextTest, SixteenBitImageKeepsItsPrecisionInADeepTarget) {
  const PixelImage deep(sixteenBitImage(2, 1, [](int x, int) {
    // 0x1234 is not a multiple of 257 and its neighbour differs by one, so a detour through 8 bits
    // would change the values and merge the two pixels.
    return Pixel16{std::uint16_t(0x1234 + x), 0x0101, 0, 0xffff};
  }));
  QImage target(2, 1, QImage::Format_RGBA64_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  context.drawImage(deep, QTransform(), LayerSampling::high, 1, BlendKernelMode::normal);
  EXPECT_EQ(pixel16(target, 0, 0)[0], 0x1234);
  EXPECT_EQ(pixel16(target, 1, 0)[0], 0x1235);
}

TEST(DrawingContextTest, ClipRectangleAndStateStack) {
  QImage target = transparent8(6, 6);
  DrawingContext context(target);
  context.save();
  context.clipToRect(QRectF(1, 1, 2, 2));
  EXPECT_EQ(context.clipRect(), QRect(1, 1, 2, 2));
  context.fill(Qt::white);
  context.restore();
  EXPECT_EQ(context.clipRect(), QRect(0, 0, 6, 6));
  EXPECT_EQ(pixel8(target, 1, 1), (Pixel8{255, 255, 255, 255}));
  EXPECT_EQ(pixel8(target, 2, 2), (Pixel8{255, 255, 255, 255}));
  // The clip covers columns and rows 1 and 2, so column 3 is the first one beyond it. This fill
  // happened before the restore, which widens the clip but leaves drawn pixels alone.
  EXPECT_EQ(pixel8(target, 3, 2), (Pixel8{0, 0, 0, 0}));
  EXPECT_EQ(pixel8(target, 0, 0), (Pixel8{0, 0, 0, 0}));
  context.restore(); // unbalanced: nothing happens
  EXPECT_EQ(context.clipRect(), QRect(0, 0, 6, 6));
}

TEST(DrawingContextTest, FractionalClipCoversEdgePixelsByArea) {
  QImage target = transparent8(4, 1);
  DrawingContext context(target);
  // The rectangle runs from x = 0.5 to 2.5: half of pixel 0, all of pixel 1, half of pixel 2. Half
  // of 255 is 127.5, expected as 128, while the clip's bounds grow outwards to three whole pixels.
  context.clipToRect(QRectF(0.5, 0, 2, 1));
  EXPECT_EQ(context.clipRect(), QRect(0, 0, 3, 1));
  EXPECT_EQ(context.clipCoverageAt(0, 0), 128);
  EXPECT_EQ(context.clipCoverageAt(1, 0), 255);
  EXPECT_EQ(context.clipCoverageAt(2, 0), 128);
  EXPECT_EQ(context.clipCoverageAt(3, 0), 0);
}

TEST(DrawingContextTest, TransformScalesAndClipBoxMapsBack) {
  QImage target = transparent8(8, 8);
  DrawingContext context(target);
  context.scale(2, 2);
  // The later call applies to coordinates first, so device x = 2 × (x + 1). Mapped back, device 0
  // to 8 becomes -1 to 3 across and 0 to 4 down, which is the box expected below.
  context.translate(1, 0);
  EXPECT_DOUBLE_EQ(context.deviceScale(), 2);
  EXPECT_EQ(context.clipBoundingBox(), QRectF(-1, 0, 4, 4));
  // One pixel of a 1 × 1 image covers 2 × 2 device pixels at (2, 0).
  const PixelImage dot(eightBitImage(1, 1, [](int, int) { return Pixel8{9, 8, 7, 255}; }));
  context.drawImage(dot, QTransform(), LayerSampling::nearest, 1, BlendKernelMode::normal);
  EXPECT_EQ(pixel8(target, 2, 0), (Pixel8{9, 8, 7, 255}));
  EXPECT_EQ(pixel8(target, 3, 1), (Pixel8{9, 8, 7, 255}));
  EXPECT_EQ(pixel8(target, 4, 0), (Pixel8{0, 0, 0, 0}));
  EXPECT_EQ(pixel8(target, 1, 0), (Pixel8{0, 0, 0, 0}));
}

TEST(DrawingContextTest, FlippedPlacementMirrorsPixels) {
  const PixelImage picture = gradient8();
  QImage target = transparent8(4, 4);
  DrawingContext context(target);
  // x → 4 − x: the mirror image over the same square.
  context.drawImage(picture, QTransform(-1, 0, 0, 1, 4, 0), LayerSampling::high, 1,
                    BlendKernelMode::normal);
  // Source pixel x spans x to x + 1, which the transform turns into 3 - x to 4 - x, so target
  // column 0 shows source column 3.
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(pixel8(target, x, 1), pixel8(picture.image(), 3 - x, 1)) << x;
}

TEST(DrawingContextTest, TurnedImageIsWarpedWithSmoothEdges) {
  const PixelImage grey(eightBitImage(16, 16, [](int, int) { return Pixel8{100, 100, 100, 255}; }));
  QImage target = transparent8(32, 32);
  DrawingContext context(target);
  QTransform turn;
  // Read from right to left: the image's centre (8, 8) moves to the origin, the image turns there,
  // and the centre lands at (16, 16). Its corners reach about 11.3 pixels from that point, while
  // pixel (1, 1) is about 20 away.
  turn.translate(16, 16).rotate(30).translate(-8, -8);
  context.drawImage(grey, turn, LayerSampling::high, 1, BlendKernelMode::normal);
  EXPECT_EQ(pixel8(target, 16, 16), (Pixel8{100, 100, 100, 255})); // inside: unchanged
  EXPECT_EQ(pixel8(target, 1, 1), (Pixel8{0, 0, 0, 0}));           // far outside
  bool partial = false;                                            // the edge is antialiased
  for (int x = 0; x < 32; ++x) {
    // Row 16 runs through the centre and crosses two slanted edges, so some pixel on it should be
    // only partly covered.
    const std::uint8_t a = pixel8(target, x, 16)[3];
    partial = partial || (a > 0 && a < 255);
  }
  EXPECT_TRUE(partial);
}

TEST(DrawingContextTest, MaskStretchedOverImageAndClipMaskMultiply) {
  const PixelImage white(eightBitImage(4, 2, [](int, int) { return Pixel8{255, 255, 255, 255}; }));
  QImage maskPixels(2, 1, QImage::Format_Grayscale8);
  maskPixels.scanLine(0)[0] = 255;
  maskPixels.scanLine(0)[1] = 0;
  QImage target = transparent8(4, 2);
  DrawingContext context(target);
  QImage clipPixels(4, 2, QImage::Format_Grayscale8);
  clipPixels.fill(128);
  // With 128 as the clip and 255 from the mask's left pixel, white comes out as 255 × 128 / 255 =
  // 128. Colour drops along with alpha because the target is premultiplied.
  context.clipToMask(PixelImage(clipPixels), QTransform(), LayerSampling::nearest, 0);
  // The 2 × 1 mask spans the 4 × 2 image: the left half shows, the right does not.
  context.drawImage(white, QTransform(), LayerSampling::nearest, 1, BlendKernelMode::normal,
                    {PixelImage(maskPixels), 0});
  EXPECT_EQ(pixel8(target, 0, 0), (Pixel8{128, 128, 128, 128}));
  EXPECT_EQ(pixel8(target, 1, 1), (Pixel8{128, 128, 128, 128}));
  EXPECT_EQ(pixel8(target, 2, 0), (Pixel8{0, 0, 0, 0}));
}

TEST(DrawingContextTest, AMaskGivenWithAnImageClipsAsClipToMaskDoes) {
  // Both ways of masking an image give the same pixels at every scale, also
  // where the mask's halved copy lands at its own scale off whole pixels.
  const PixelImage picture(eightBitImage(40, 30, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 6), std::uint8_t(y * 8), 90, 255};
  }));
  QImage grey(40, 30, QImage::Format_Grayscale8);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      grey.scanLine(y)[x] = std::uint8_t((x * 37 + y * 11) % 256);
  const PixelImage mask(grey);
  for (const double scale : {1.0, 0.75, 0.5, 0.3, 0.25, 0.125}) {
    SCOPED_TRACE(scale);
    // At scale 0.75 this offset becomes (15.75, 11.25), off the pixel grid, while the image still
    // ends at (61, 45) before scaling and so fits the 64 × 48 target at each scale.
    const QTransform placed = QTransform::fromTranslate(21, 15);
    QImage given = transparent8(64, 48);
    {
      DrawingContext context(given, QTransform::fromScale(scale, scale));
      context.drawImage(picture, placed, LayerSampling::high, 1, BlendKernelMode::normal,
                        {mask, 200});
    }
    QImage clipped = transparent8(64, 48);
    {
      DrawingContext context(clipped, QTransform::fromScale(scale, scale));
      context.clipToMask(mask, placed, LayerSampling::high, 200);
      context.drawImage(picture, placed, LayerSampling::high, 1, BlendKernelMode::normal);
    }
    // The comparison is exact, without tolerance: a rounding or sampling difference between the
    // two masking paths in a single pixel fails the test.
    EXPECT_EQ(given, clipped);
  }
}

TEST(DrawingContextTest, ImagesBesideTheClipAreNeverRead) {
  // A large image drawn small would be halved through the downsample cache;
  // beside the clip it is skipped by its bounds before that.
  const PixelImage big(QImage(256, 256, QImage::Format_RGBA8888_Premultiplied));
  QImage target = transparent8(16, 16);
  DrawingContext context(target);
  const QTransform small = QTransform::fromScale(0.05, 0.05);
  // QTransform products apply the left factor first, so the image shrinks to 12.8 pixels and then
  // moves by 100 device pixels, well outside the 16 × 16 target. In the other order the move would
  // shrink to 5 pixels and the image would be visible.
  context.drawImage(big, small * at(100, 100), LayerSampling::high, 1, BlendKernelMode::normal);
  // The cache is shared, but its entries are keyed by image identity, so drawing other images
  // elsewhere cannot make this check fail.
  EXPECT_FALSE(DownsampleCache::shared().holds(big));
  // The same image drawn inside the clip does enter the cache, which shows that the check above
  // failed to find it because of the skip and not because the scale needs no halving.
  context.drawImage(big, small, LayerSampling::high, 1, BlendKernelMode::normal);
  EXPECT_TRUE(DownsampleCache::shared().holds(big));
}

TEST(DrawingContextTest, NestedBitmapIsTheClipAndLinesUpWithIt) {
  QImage target = transparent8(10, 10);
  DrawingContext context(target);
  context.clipToRect(QRectF(4, 2, 3, 3));
  QImage nested = context.makeClipBitmap(ResampleLayout::rgba8);
  ASSERT_EQ(nested.size(), QSize(3, 3));
  // The nested context keeps the outer coordinates: the clip starts at (4, 2), so a dot placed at
  // (5, 3) lands on nested pixel (1, 1). Drawing the bitmap back at the clip's top left corner
  // returns it to (5, 3).
  DrawingContext inner = context.nestedContext(nested);
  const PixelImage dot(eightBitImage(1, 1, [](int, int) { return Pixel8{1, 2, 3, 255}; }));
  inner.drawImage(dot, at(5, 3), LayerSampling::high, 1, BlendKernelMode::normal);
  EXPECT_EQ(pixel8(nested, 1, 1), (Pixel8{1, 2, 3, 255}));
  context.drawBitmap(nested, context.clipRect().topLeft(), 1, BlendKernelMode::normal);
  EXPECT_EQ(pixel8(target, 5, 3), (Pixel8{1, 2, 3, 255}));
}

TEST(DrawingContextTest, FillPathCoversWholePixelsInsideAndBlendsTheEdges) {
  QImage target = transparent8(10, 10);
  DrawingContext context(target, QTransform::fromTranslate(1, 0));
  QPainterPath path;
  // Moved one to the right, the rectangle spans x 2 to 5 and y 2 to 6.5: columns 2 to 4 are whole,
  // rows 2 to 5 are full and row 6 is half covered. Pixel (1, 2) would be blue if the transform
  // were ignored.
  path.addRect(QRectF(1, 2, 3, 4.5));
  context.fillPath(path, QColor(Qt::blue));
  EXPECT_EQ(target.pixel(2, 2), 0xff0000ffu) << "moved by the transform";
  EXPECT_EQ(target.pixel(4, 5), 0xff0000ffu);
  EXPECT_EQ(target.pixel(1, 2), 0u);
  EXPECT_EQ(target.pixel(5, 2), 0u);
  EXPECT_NEAR(qAlpha(target.pixel(3, 6)), 128, 2) << "half the bottom row is inside";
  EXPECT_EQ(target.pixel(3, 7), 0u);
}

TEST(DrawingContextTest, FillPathKeepsToTheClip) {
  QImage target = transparent8(10, 10);
  DrawingContext context(target);
  context.clipToRect(QRectF(0, 0, 5, 10));
  QPainterPath path;
  // The path reaches far beyond the target on all sides, so only the clip can stop it: column 4 is
  // filled down to the last row, and column 5 stays clear.
  path.addRect(QRectF(-1000, -1000, 3000, 3000));
  context.fillPath(path, QColor(Qt::red));
  EXPECT_EQ(target.pixel(4, 9), 0xffff0000u);
  EXPECT_EQ(target.pixel(5, 0), 0u);
}

TEST(DrawingContextTest, RefusesFormatsItCannotDrawInto) {
  QImage argb(2, 2, QImage::Format_ARGB32);
  // The braces matter: with parentheses the statement would declare a new variable named argb
  // instead of building a context from the image.
  EXPECT_ANY_THROW(DrawingContext{argb});
  QImage null;
  EXPECT_ANY_THROW(DrawingContext{null});
}
