// Vector paths reaching far off the canvas, cut to what can show on it: the
// cut path draws on the canvas what the whole path draws, and its edges stay
// near the canvas.
#include "io/psd/PSDPathClipping.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>

using namespace velmora;

namespace {

constexpr int canvasWidth = 120;
constexpr int canvasHeight = 80;
const QRectF clippingCanvas(0, 0, canvasWidth, canvasHeight);

/// The path drawn on the canvas as the Photoshop reader draws it: filled
/// with its own rule, or stroked with flat caps and miter joins.
QImage drawnOnCanvas(const QPainterPath& path, std::optional<double> pen) {
  QImage image(canvasWidth, canvasHeight, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  if (pen) {
    QPen stroke(Qt::black);
    stroke.setWidthF(*pen);
    stroke.setJoinStyle(Qt::MiterJoin);
    stroke.setMiterLimit(10);
    stroke.setCapStyle(Qt::FlatCap);
    painter.strokePath(path, stroke);
  } else {
    painter.fillPath(path, Qt::black);
  }
  return image;
}

/// How far a cut path's drawing may differ from the whole path's, in levels
/// of 255: the rasteriser sums each pixel's coverage in fixed point from the
/// edges that cross its row, and the whole path's edges run thousands of
/// pixels further (its outline joined far away, its curves flattened whole).
constexpr int roundingLevels = 8;

/// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uchar* p = a.constScanLine(y);
    const uchar* q = b.constScanLine(y);
    for (int x = 0; x < a.width() * 4; ++x)
      largest = std::max(largest, std::abs(int(p[x]) - int(q[x])));
  }
  return largest;
}

bool isBlank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0)
        return false;
  return true;
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& p : points) {
    if (first)
      path.moveTo(p);
    else
      path.lineTo(p);
    first = false;
  }
  if (closed)
    path.closeSubpath();
  return path;
}

} // namespace

TEST(PSDPathClippingTest, AStrokeCutToTheCanvasDrawsWhatTheWholePathDraws) {
  // Knots 50 and more canvas widths away; the whole paths still draw
  // quickly on a canvas this small.
  QPainterPath curve;
  curve.moveTo(10, 10);
  curve.cubicTo(QPointF(9000, -4000), QPointF(-3000, 7000), QPointF(100, 70));
  QPainterPath straightCubics; // how a Photoshop path stores straight segments
  straightCubics.moveTo(12, 32);
  straightCubics.cubicTo(QPointF(12, 32), QPointF(6000, 40), QPointF(6000, 40));
  straightCubics.cubicTo(QPointF(6000, 40), QPointF(24, 48), QPointF(24, 48));
  QPainterPath twoSubpaths = polyline({{-5000, 20}, {60, 20}, {60, 9000}}, false);
  twoSubpaths.addPath(polyline({{30, 70}, {90, 60}}, false));
  struct Case {
    const char* name;
    QPainterPath path;
    double pen;
  } cases[] = {
      {"out to a far knot and back", polyline({{12, 30}, {6000, 40}, {24, 50}}, false), 10},
      {"a closed triangle starting on the canvas", polyline({{40, 40}, {8000, 45}, {40, 60}}, true),
       6},
      {"a closed path starting far away",
       polyline({{-7000, 10}, {110, 20}, {100, 75}, {10, 60}}, true), 4},
      {"a curve leaving and coming back", curve, 8},
      {"straight segments stored as curves", straightCubics, 10},
      {"a path leaving the canvas for good, and another", twoSubpaths, 12},
      {"a wide pen", polyline({{20, 20}, {20, 12000}, {100, 40}}, false), 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double reach = PSDPathClipping::strokeReach(c.pen, 10);
    const QPainterPath cut = PSDPathClipping::strokedPart(c.path, clippingCanvas, reach);
    const QRectF near = clippingCanvas.adjusted(-2 * reach, -2 * reach, 2 * reach, 2 * reach);
    EXPECT_TRUE(near.contains(cut.controlPointRect())) << "the edges left stay near the canvas";
    const QImage whole = drawnOnCanvas(c.path, c.pen);
    ASSERT_FALSE(isBlank(whole));
    EXPECT_LE(largestDifference(drawnOnCanvas(cut, c.pen), whole), roundingLevels);
  }

  // A path within reach of the canvas is left as it is; one wholly far
  // away leaves nothing.
  const QPainterPath near = polyline({{-20, 10}, {130, 90}}, false);
  EXPECT_EQ(PSDPathClipping::strokedPart(near, clippingCanvas, 12), near);
  EXPECT_TRUE(
      PSDPathClipping::strokedPart(polyline({{5000, 10}, {9000, 90}}, false), clippingCanvas, 12)
          .isEmpty());
}

TEST(PSDPathClippingTest, AFillCutToTheCanvasFillsWhatTheWholePathFills) {
  QPainterPath loop;
  loop.moveTo(20, 10);
  loop.cubicTo(QPointF(9000, 0), QPointF(9000, 80), QPointF(20, 70));
  loop.closeSubpath();
  QPainterPath ring = polyline({{-6000, -6000}, {6000, -6000}, {6000, 6000}, {-6000, 6000}}, true);
  ring.addPath(polyline({{30, 20}, {30, 60}, {90, 60}, {90, 20}}, true));
  QPainterPath evenOdd = ring;
  evenOdd.setFillRule(Qt::OddEvenFill);
  QPainterPath winding = ring;
  winding.setFillRule(Qt::WindingFill);
  struct Case {
    const char* name;
    QPainterPath path;
  } cases[] = {
      {"a triangle with a far corner", polyline({{10, 10}, {7000, 5000}, {10, 70}}, true)},
      {"an open path the fill closes", polyline({{60, 5}, {-8000, 40}, {60, 75}}, false)},
      {"a loop of a curve far out", loop},
      {"a frame around the canvas with a hole, even-odd", evenOdd},
      {"the same, winding", winding},
      {"a corner region crossed", polyline({{50, 40}, {9000, -9000}, {-9000, -9000}}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath cut = PSDPathClipping::filledPart(c.path, clippingCanvas);
    EXPECT_EQ(cut.fillRule(), c.path.fillRule());
    EXPECT_TRUE(clippingCanvas.adjusted(-2, -2, 2, 2).contains(cut.controlPointRect()));
    const QImage whole = drawnOnCanvas(c.path, std::nullopt);
    ASSERT_FALSE(isBlank(whole));
    EXPECT_LE(largestDifference(drawnOnCanvas(cut, std::nullopt), whole), roundingLevels);
  }

  // Within a canvas's size of the canvas the path is left as it is.
  const QPainterPath near = polyline({{-100, -70}, {200, 40}, {10, 150}}, true);
  EXPECT_EQ(PSDPathClipping::filledPart(near, clippingCanvas), near);
}
