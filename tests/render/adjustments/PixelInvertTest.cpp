/*
 * Checks colour inversion of layers and masks, through PixelInvert::run for 8-bit images and
 * invertDeepImage for 16-bit and half-float ones. Premultiplied colour is turned over within its
 * alpha, and a selection given on the canvas is carried into the layer through its placement
 * transform. Inputs are small images whose results can be worked out by hand.
 */
#include "render/adjustments/PixelInvert.h"

#include "model/pixels/DeepOperations.h"
#include "model/selection/DocumentSelection.h"
#include "model/transform/LayerTransform.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QImage rgba(int width, int height, QRgb premultiplied) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* p = image.scanLine(y) + 4 * x;
      // QRgb packs its channels in one integer while this format stores bytes as R, G, B, A, so
      // they are unpacked one by one.
      p[0] = uchar(qRed(premultiplied));
      p[1] = uchar(qGreen(premultiplied));
      p[2] = uchar(qBlue(premultiplied));
      p[3] = uchar(qAlpha(premultiplied));
    }
  return image;
}

std::array<int, 4> bytesAt(const QImage& image, int x, int y) {
  const uchar* p = image.constScanLine(y) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

SelectionClip invertClipOf(const QRectF& rect, double width, double height) {
  QPainterPath path;
  path.addRect(rect);
  return DocumentSelection{path, false, 0}.clip(width, height);
}

} // namespace

TEST(PixelInvertTest, ColoursInvertWithinTheirAlphaAndMasksTurnOver) {
  struct Case {
    const char* name;
    QRgb before; // premultiplied bytes R, G, B, A
    std::array<int, 4> after;
  };
  // Each colour becomes alpha minus itself: at alpha 128, 100 gives 28, 20 gives 108 and 0 gives
  // 128. Subtracting from 255 instead would exceed the alpha.
  const Case cases[] = {
      {"transparent stays", qRgba(0, 0, 0, 0), {0, 0, 0, 0}},
      {"opaque red", qRgba(255, 0, 0, 255), {0, 255, 255, 255}},
      {"half transparent", qRgba(100, 20, 0, 128), {28, 108, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage inverted = PixelInvert::run({rgba(3, 2, c.before), false, QTransform(), {}});
    EXPECT_EQ(inverted.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(bytesAt(inverted, 2, 1), c.after);
  }
  QImage mask(2, 1, QImage::Format_Grayscale8);
  mask.scanLine(0)[0] = 0;
  mask.scanLine(0)[1] = 200;
  const QImage turned = PixelInvert::run({mask, true, QTransform(), {}});
  EXPECT_EQ(turned.constScanLine(0)[0], 255);
  EXPECT_EQ(turned.constScanLine(0)[1], 55);
}

TEST(PixelInvertTest, OnlyTheSelectionAsPlacedOnTheCanvasIsInverted) {
  // A 20 × 10 layer at (20, 20) turned a quarter about its centre covers
  // (25, 15) … (35, 35) of the canvas; the selection is the top half of that.
  LayerTransform placement;
  placement.origin = QPointF(20, 20);
  placement.size = QSizeF(20, 10);
  placement.rotation = 90;
  const QTransform toDocument = layerPlacementTransform(placement, 20, 10);
  ASSERT_EQ(toDocument.mapRect(QRectF(0, 0, 20, 10)), QRectF(25, 15, 10, 20));
  const QImage inverted = PixelInvert::run({rgba(20, 10, qRgba(255, 0, 0, 255)), false, toDocument,
                                            invertClipOf(QRectF(25, 15, 10, 10), 100, 100)});
  int changed = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The quarter turn maps layer columns to canvas rows, so pixel centres land on half units
      // and none falls on the selection's edge at 25.
      const bool inside = toDocument.map(QPointF(x + 0.5, y + 0.5)).y() < 25;
      const bool flipped = bytesAt(inverted, x, y)[0] == 0;
      changed += flipped;
      EXPECT_EQ(flipped, inside) << x << "," << y;
    }
  EXPECT_EQ(changed, 100);
}

TEST(PixelInvertTest, AClipWithoutCoverageChangesNothing) {
  // The selection lies outside the 10 × 10 canvas, so its clip is empty. That has to mean that
  // nothing is selected, not that there is no selection and the whole image inverts.
  const QImage before = rgba(4, 4, qRgba(10, 20, 30, 255));
  const QImage after =
      PixelInvert::run({before, false, QTransform(), invertClipOf(QRectF(50, 50, 4, 4), 10, 10)});
  EXPECT_EQ(after, before);
}

TEST(PixelInvertTest, DeepPixelsInvertInTheirOwnDepth) {
  QImage sixteen(2, 1, QImage::Format_RGBA64_Premultiplied);
  sixteen.setPixelColor(0, 0, QColor::fromRgba64(1000, 30000, 65535, 65535));
  sixteen.setPixelColor(1, 0, QColor::fromRgba64(1000, 30000, 65535, 65535));
  QImage coverage(2, 1, QImage::Format_Grayscale8);
  coverage.scanLine(0)[0] = 255;
  coverage.scanLine(0)[1] = 0;
  // Coverage 255 inverts the first pixel and 0 leaves the second as it was. The exact 65535 − 1000
  // = 64535 would be lost in a detour through 8 bits.
  const QImage inverted = invertDeepImage(sixteen, coverage);
  EXPECT_EQ(inverted.format(), QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(inverted.pixelColor(0, 0).rgba64(), QRgba64::fromRgba64(64535, 35535, 0, 65535));
  EXPECT_EQ(inverted.pixelColor(1, 0).rgba64(), QRgba64::fromRgba64(1000, 30000, 65535, 65535));

  QImage half(1, 1, QImage::Format_RGBA16FPx4_Premultiplied);
  half.setPixelColor(0, 0, QColor::fromRgbF(0.25f, 0.5f, 1.0f, 1.0f));
  // A null coverage image stands for the whole picture.
  const QImage flipped = invertDeepImage(half, QImage());
  EXPECT_EQ(flipped.format(), QImage::Format_RGBA16FPx4_Premultiplied);
  EXPECT_NEAR(flipped.pixelColor(0, 0).redF(), 0.75, 1e-3);
  EXPECT_NEAR(flipped.pixelColor(0, 0).blueF(), 0, 1e-3);
}
