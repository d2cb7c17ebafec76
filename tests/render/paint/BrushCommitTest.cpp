#include "render/paint/BrushCommit.h"

#include "model/layers/MaskAssets.h"
#include "model/pixels/DeepImage.h"
#include "platform/PoolFuture.h"
#include "render/paint/BrushStroke.h"
#include "render/paint/StrokeFixtures.h"

#include "support/EventLoopWait.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

void click(BrushStroke& stroke, QPointF at) {
  stroke.addPoint(at, 1);
  stroke.finishPath();
}

} // namespace

// Paint outside a layer grows its committed rectangle and moves its origin
// without changing its scale; erasing everything keeps the old rectangle; a
// layer without pixels commits just its paint.
TEST(BrushCommitTest, CommittedBoundsGrowWithPaintAndSurviveErasing) {
  BrushStroke outside(filledLayer(50, 50, 100, 80), false, brushOf(20, 1), false, false, 400, 300);
  click(outside, {30, 100});
  const BrushStroke::CommitResult grown = outside.commit();
  EXPECT_EQ(grown.bounds, QRect(20, 50, 130, 80)) << "the old rectangle and the paint";
  EXPECT_EQ(grown.placement.origin, QPointF(20, 50));
  EXPECT_EQ(grown.placement.size, QSizeF(130, 80));
  EXPECT_EQ(grown.asset.image.width(), 130);
  EXPECT_EQ(grown.asset.image.image().pixelColor(5, 50), QColor(Qt::black)) << "the paint";
  EXPECT_EQ(grown.asset.image.image().pixelColor(60, 40), QColor(Qt::white)) << "the old pixels";

  BrushSettings eraser = brushOf(400, 1);
  eraser.erasing = true;
  BrushStroke erased(filledLayer(50, 50, 100, 80), false, eraser, false, false, 400, 300);
  click(erased, {100, 90});
  const BrushStroke::CommitResult kept = erased.commit();
  EXPECT_EQ(kept.bounds, erased.sourceRect);
  EXPECT_EQ(kept.placement.origin, QPointF(50, 50));
  EXPECT_EQ(kept.asset.image.image().pixelColor(50, 40).alpha(), 0);

  ImageLayer blank = makeBlankLayer(QStringLiteral("blank"), 400, 300);
  BrushStroke fresh(blank, false, brushOf(10, 1), false, false, 400, 300);
  click(fresh, {200, 100});
  EXPECT_EQ(fresh.commit().bounds, QRect(195, 95, 10, 10));
}

// A layer larger than a tile: paint within the layer's whole tiles keeps its
// rectangle; paint across its edge or beyond it grows the rectangle by just
// that paint.
TEST(BrushCommitTest, CommittedBoundsOfALayerLargerThanATile) {
  struct Case {
    const char* name;
    std::vector<QPointF> clicks;
    QRect bounds;
  };
  const Case cases[] = {
      {"inside whole tiles", {{100, 100}, {300, 300}}, QRect(0, 0, 600, 520)},
      {"across the right edge", {{100, 100}, {598, 300}}, QRect(0, 0, 603, 520)},
      {"beyond the corner", {{100, 100}, {800, 700}}, QRect(0, 0, 805, 705)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrushStroke stroke(filledLayer(0, 0, 600, 520), false, brushOf(10, 1), false, false, 1000, 800);
    for (const QPointF at : c.clicks) {
      // Each click starts afresh, with no line from the one before.
      stroke.samples.clear();
      stroke.pressures.clear();
      stroke.previous.reset();
      click(stroke, at);
    }
    const BrushStroke::CommitResult result = stroke.commit();
    EXPECT_EQ(result.bounds, c.bounds);
    const QImage pixels = result.asset.image.image();
    const QPointF last = c.clicks.back();
    EXPECT_EQ(pixels.pixelColor(int(last.x()), int(last.y())), QColor(Qt::black));
    EXPECT_EQ(pixels.pixelColor(590, 10), QColor(Qt::white)) << "the old pixels";
  }
}

// A mask stroke commits its whole allocated area, border grey included.
TEST(BrushCommitTest, MaskStrokesCommitTheAllocatedArea) {
  ImageLayer layer = filledLayer(0, 0, 100, 80);
  QImage black(100, 80, QImage::Format_Grayscale8);
  black.fill(0);
  layer.mask = LayerMask{makeMaskAsset(black)};
  BrushSettings white = brushOf(10, 1);
  white.red = white.green = white.blue = 1;
  BrushStroke stroke(layer, true, white, false, true, 400, 300);
  click(stroke, {300, 280});
  const BrushStroke::CommitResult result = stroke.commit();
  EXPECT_EQ(result.bounds, *stroke.allocatedBounds);
  EXPECT_EQ(result.bounds, QRect(0, 0, 400, 300));
  const QImage mask = result.asset.image.image();
  EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(mask.constScanLine(280)[300], 255);
  EXPECT_EQ(mask.constScanLine(200)[200], 0) << "the border grey";
}

// A 16-bit layer keeps the exact 16-bit values of every pixel the stroke
// did not change, through the background render and its deep result.
TEST(BrushCommitTest, DeepPixelsOutsideThePaintKeepTheirValues) {
  QImage deep(100, 80, QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x)
      deep.setPixelColor(x, y,
                         QColor::fromRgba64(QRgba64::fromRgba64(
                             quint16(1000 + 311 * x), quint16(60000 - 97 * y), 12345, 65535)));
  ImageLayer layer = filledLayer(0, 0, 100, 80);
  layer.asset = ImportedImage::fromDeepImage(deep, QStringLiteral("deep"));
  BrushStroke stroke(layer, false, brushOf(10, 1), false, false, 100, 80);
  click(stroke, {30, 30});
  const BrushCommit::Input input = stroke.commitInput();
  ASSERT_TRUE(input.deepSource);
  const BrushCommit::Output output = BrushCommit::render(input);
  ASSERT_EQ(output.pixelBounds, QRect(0, 0, 100, 80));
  ASSERT_TRUE(output.asset.deep);
  const QImage result = output.asset.deep->image();
  ASSERT_EQ(result.format(), QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const QRgba64 value = reinterpret_cast<const QRgba64*>(result.constScanLine(y))[x];
      if (std::hypot(x + 0.5 - 30, y + 0.5 - 30) > 6) {
        ASSERT_EQ(value, reinterpret_cast<const QRgba64*>(deep.constScanLine(y))[x])
            << x << "," << y;
      } else if (std::hypot(x + 0.5 - 30, y + 0.5 - 30) < 4) {
        ASSERT_EQ(value.red(), 0) << "painted black";
      }
    }
  // The same through renderDeep alone, given the 8-bit result.
  const QImage eightBit = output.asset.image.image();
  const std::optional<PixelImage> alone =
      BrushCommit::renderDeep(*input.deepSource, eightBit, input);
  ASSERT_TRUE(alone);
  EXPECT_EQ(reinterpret_cast<const QRgba64*>(alone->image().constScanLine(70))[90],
            reinterpret_cast<const QRgba64*>(deep.constScanLine(70))[90]);
}

// The background render crops colour to what is not transparent (all of the
// area when nothing is), keeps a mask's whole area with its outside grey,
// and re-basing onto the same rectangle gives the same mask back.
TEST(BrushCommitTest, RenderBoundsAndMaskRebase) {
  QImage dot(4, 4, QImage::Format_RGBA8888_Premultiplied);
  dot.fill(Qt::red);
  BrushCommit::Input colour;
  colour.width = 50;
  colour.height = 40;
  colour.patches = {{QRect(10, 12, 4, 4), PixelImage(dot)}};
  colour.name = QStringLiteral("c");
  EXPECT_EQ(BrushCommit::render(colour).pixelBounds, QRect(10, 12, 4, 4));
  colour.patches.clear();
  EXPECT_EQ(BrushCommit::render(colour).pixelBounds, QRect(0, 0, 50, 40));

  BrushCommit::Input mask = colour;
  mask.mask = true;
  mask.fill = 0;
  QImage grey(10, 10, QImage::Format_Grayscale8);
  grey.fill(200);
  mask.source = PixelImage(grey);
  mask.sourceRect = QRect(5, 5, 10, 10);
  const BrushCommit::Output rendered = BrushCommit::render(mask);
  EXPECT_EQ(rendered.pixelBounds, QRect(0, 0, 50, 40));
  EXPECT_EQ(rendered.asset.image.image().constScanLine(7)[7], 200);
  EXPECT_EQ(rendered.asset.image.image().constScanLine(30)[40], 0);

  const ImportedImage asset = makeMaskAsset(grey);
  EXPECT_EQ(BrushCommit::rebaseMask(asset, mask, QRect(5, 5, 10, 10)).image, asset.image);
  const ImportedImage moved = BrushCommit::rebaseMask(asset, mask, QRect(0, 0, 20, 20));
  EXPECT_EQ(moved.image.image().constScanLine(0)[0], 255) << "revealed outside";
  EXPECT_EQ(moved.image.image().constScanLine(6)[6], 200);
}

// A gradient's commit input carries the deep painter only for pixels; the
// job runs on the shared worker and its result reaches a living receiver.
TEST(BrushCommitTest, CommitInputsRunOnTheSharedWorker) {
  ImageLayer layer = filledLayer(0, 0, 100, 80);
  BrushStroke pixels(layer, false, brushOf(10, 1), false, false, 100, 80);
  pixels.canvasPaint = BrushStroke::CanvasPaint{[](DrawingContext&) {}, true};
  EXPECT_TRUE(pixels.commitInput().deepPaint);
  QImage grey(100, 80, QImage::Format_Grayscale8);
  grey.fill(255);
  layer.mask = LayerMask{makeMaskAsset(grey)};
  BrushStroke mask(layer, true, brushOf(10, 1), false, false, 100, 80);
  mask.canvasPaint = pixels.canvasPaint;
  EXPECT_FALSE(mask.commitInput().deepPaint);

  click(pixels, {50, 40});
  QObject receiver;
  std::optional<BrushCommit::Output> received;
  whenFinished(&receiver, BrushCommit::submit(pixels.commitInput()),
               [&](const QFuture<BrushCommit::Output>& future) { received = future.result(); });
  ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
  EXPECT_EQ(received->pixelBounds, QRect(0, 0, 100, 80));
  EXPECT_EQ(received->asset.image.image().pixelColor(50, 40), QColor(Qt::black));
}

// A blur on a 16-bit layer commits a 16-bit result drawn from its deep
// source where it painted, every other pixel keeping its 16-bit value; a
// brush stroke on the same layer keeps the old deep image beside its new
// 8-bit raster.
TEST(BrushCommitTest, DeepCloneStrokesCommitDeepPixels) {
  QImage deep(60, 40, QImage::Format_RGBA64_Premultiplied);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      deep.setPixelColor(x, y,
                         QColor::fromRgba64(QRgba64::fromRgba64(quint16(2000 + 501 * x),
                                                                quint16(900 * y), 777, 65535)));
  ImageLayer layer = filledLayer(0, 0, 60, 40);
  layer.asset = ImportedImage::fromDeepImage(deep, QStringLiteral("deep"));

  QImage blurred(60, 40, QImage::Format_RGBA64_Premultiplied);
  blurred.fill(QColor::fromRgba64(QRgba64::fromRgba64(30000, 30000, 30000, 65535)));
  BrushStroke blur(layer, false, brushOf(10, 1), false, false, 60, 40);
  blur.isBlur = true;
  blur.clone = BrushStroke::CloneSource{PixelImage(makeEightBitCopy(blurred)), {0, 0, 60, 40}};
  blur.deepClone = BrushStroke::CloneSource{PixelImage(blurred), {0, 0, 60, 40}};
  click(blur, {20, 20});
  const BrushStroke::CommitResult result = blur.commit();
  ASSERT_TRUE(result.asset.deep);
  const QImage pixels = result.asset.deep->image();
  ASSERT_EQ(pixels.format(), QImage::Format_RGBA64_Premultiplied);
  const auto at = [](const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgba64*>(image.constScanLine(y))[x];
  };
  EXPECT_EQ(at(pixels, 20, 20).red(), 30000) << "the deep source, not an 8-bit level";
  for (const QPoint p : {QPoint(50, 30), QPoint(0, 0), QPoint(35, 5)})
    EXPECT_EQ(at(pixels, p.x(), p.y()), at(deep, p.x(), p.y())) << p.x() << "," << p.y();

  BrushStroke brush(layer, false, brushOf(10, 1), false, false, 60, 40);
  click(brush, {20, 20});
  const BrushStroke::CommitResult painted = brush.commit();
  ASSERT_TRUE(painted.asset.deep);
  EXPECT_EQ(*painted.asset.deep, *layer.asset->deep);
  EXPECT_TRUE(painted.asset.raster);
}
