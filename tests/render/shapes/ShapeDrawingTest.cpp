/*
 * Checks the geometry of rectangles, ellipses and lines and the bitmaps drawn from them. shapePath
 * and shapeLinePath build the areas, which are probed point by point; renderShapeBitmap draws an
 * outline or a line into a new image, and drawShapeLine draws into an existing context. The two
 * sides meet in the coverage tests, where the alpha of a rendered bitmap is compared with samples
 * of the area built from the same values. Bitmap pixel (x, y) spans x to x + 1 and y to y + 1 in
 * the coordinates of the paths.
 */
#include "render/shapes/ShapeDrawing.h"

#include "render/composite/DrawingContext.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLineF>

#include <cmath>
#include <numbers>

using namespace velmora;

namespace {

/// The share of pixel (x, y) that `inside` covers, from 16 × 16 samples.
template <typename Inside> double sampledCoverage(const Inside& inside, int x, int y) {
  // The samples sit at the centres of a 16 × 16 grid within the pixel, the first at 1/32 from its
  // edges, so none falls on a pixel border. With 128 hits the share is 128 / 256 = 0.5.
  int hits = 0;
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i)
      hits += inside(QPointF(x + (i + 0.5) / 16, y + (j + 0.5) / 16)) ? 1 : 0;
  return hits / 256.0;
}

int alphaAt(const PixelImage& image, int x, int y) {
  return qAlpha(image.image().pixel(x, y));
}

/// The largest gap between the rendered alpha and the coverage sampled from
/// `inside`, in 1/255.
template <typename Inside> int worstCoverageGap(const PixelImage& image, const Inside& inside) {
  int worst = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      // The share is put on the alpha scale before comparing: 64 of 256 samples give 63.75, which
      // rounds to 64.
      const int want = int(std::lround(sampledCoverage(inside, x, y) * 255));
      worst = std::max(worst, std::abs(alphaAt(image, x, y) - want));
    }
  return worst;
}

} // namespace

// A radius that is negative or NaN has to give square corners, and one that is too large stops at
// half the shorter side, here 10.
TEST(ShapeDrawingTest, OutlinesByKindRadiusAndSmoothing) {
  struct Case {
    const char* name;
    bool smoothing;
    ShapeKind kind;
    QRectF rect;
    double radius;
    bool coversCorner;
  };
  const Case cases[] = {
      {"square corners", false, ShapeKind::rectangle, {0, 0, 40, 20}, 0, true},
      {"negative radius", false, ShapeKind::rectangle, {0, 0, 40, 20}, -5, true},
      {"NaN radius", true, ShapeKind::rectangle, {0, 0, 40, 20}, qQNaN(), true},
      {"round corners", false, ShapeKind::rectangle, {0, 0, 40, 20}, 6, false},
      {"radius clamped to half a side", false, ShapeKind::rectangle, {0, 0, 40, 20}, 500, false},
      {"continuous corners", true, ShapeKind::rectangle, {0, 0, 40, 20}, 6, false},
      {"ellipse", false, ShapeKind::ellipse, {0, 0, 40, 20}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = shapePath(c.smoothing, c.kind, c.rect, c.radius);
    // QPainterPath starts out with the odd-even rule, so the winding rule has to be set on the
    // path by shapePath.
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(path.contains(c.rect.center()));
    // With radius 6 the corner's centre is (6, 6), and (0.3, 0.3) lies 5.7 × √2 = 8.06 from it,
    // outside the arc. Only a square corner contains the point.
    EXPECT_EQ(path.contains(QPointF(0.3, 0.3)), c.coversCorner);
    EXPECT_TRUE(c.rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
    EXPECT_TRUE(path.contains(QPointF(20, 0.5))) << "the middle of the top side";
  }
  // A rectangle without width or with an infinite side gives an empty path, not a degenerate one.
  EXPECT_TRUE(shapePath(false, ShapeKind::rectangle, {0, 0, 0, 10}, 0).isEmpty());
  EXPECT_TRUE(shapePath(false, ShapeKind::rectangle, {0, 0, qInf(), 10}, 0).isEmpty());
}

TEST(ShapeDrawingTest, ARadiusBeyondHalfTheShorterSideDrawsACapsule) {
  // 100 × 50: the radius stops at 25, and with smoothing that leaves no room
  // (s = 0), so both give the ordinary capsule.
  const QRectF rect(0, 0, 100, 50);
  const QPainterPath capsule = shapePath(false, ShapeKind::rectangle, rect, 25);
  // Smoothing works with s = shorter side / (2 × radius) − 1. At the clamped radius of 25 that is
  // 50 / 50 − 1 = 0, so the smoothed probes have to match the plain capsule as well.
  const QPainterPath probes[] = {shapePath(false, ShapeKind::rectangle, rect, 400),
                                 shapePath(true, ShapeKind::rectangle, rect, 400),
                                 shapePath(true, ShapeKind::rectangle, rect, 25)};
  for (const QPainterPath& path : probes)
    for (int y = 0; y < 50; y += 3)
      for (int x = 0; x < 100; x += 3) {
        // The odd fractions keep the probes off the straight sides, which lie on whole
        // coordinates, where contains could go either way.
        const QPointF p(x + 0.37, y + 0.61);
        EXPECT_EQ(path.contains(p), capsule.contains(p)) << x << ", " << y;
      }
}

// A smoothed corner starts radius × (1 + s) from the vertex, with s held at 0.6. Radius 20 gives
// 20 × 1.6 = 32, and radius 40 on a side of 100 gives 40 × 1.25 = 50.
TEST(ShapeDrawingTest, SmoothedCornersBeginWhereTheSmoothingAllows) {
  struct Case {
    const char* name;
    QRectF rect;
    double radius;
    double begins; // distance from each vertex where the corner starts
  };
  const Case cases[] = {
      // s = 100 / 40 − 1 = 1.5, held at 0.6.
      {"200 × 100, radius 20", {0, 0, 200, 100}, 20, 32},
      // s = 0.25: the corners meet in the middle of each side.
      {"100 × 100, radius 40", {0, 0, 100, 100}, 40, 50},
      {"moved away from the origin", {10, 30, 200, 100}, 20, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = shapePath(true, ShapeKind::rectangle, c.rect, c.radius);
    ASSERT_GT(path.elementCount(), 0);
    // The path starts on the top side where the top-right corner begins. This is the eighth corner
    // end; the other seven are in the list below.
    const QPointF first = path.elementAt(0);
    EXPECT_NEAR(first.x(), c.rect.right() - c.begins, 1e-9);
    EXPECT_NEAR(first.y(), c.rect.top(), 1e-9);
    // Every corner starts and ends on its sides at that distance.
    const QPointF ends[] = {
        {c.rect.right(), c.rect.top() + c.begins},    {c.rect.right(), c.rect.bottom() - c.begins},
        {c.rect.right() - c.begins, c.rect.bottom()}, {c.rect.left() + c.begins, c.rect.bottom()},
        {c.rect.left(), c.rect.bottom() - c.begins},  {c.rect.left(), c.rect.top() + c.begins},
        {c.rect.left() + c.begins, c.rect.top()}};
    for (const QPointF& end : ends) {
      bool found = false;
      // The elements include the control points of curves as well as the end points, so this finds
      // the point anywhere in the path without fixing the order of the corners.
      for (int i = 0; i < path.elementCount(); ++i)
        found = found || QLineF(QPointF(path.elementAt(i)), end).length() < 1e-6;
      EXPECT_TRUE(found) << end.x() << ", " << end.y();
    }
    EXPECT_TRUE(c.rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(path.boundingRect()));
  }
  // The straight top side of the 200 × 100 rectangle ends at x = 168; the
  // curve then leaves it, and its middle passes inside a round corner's arc.
  const PixelImage smooth =
      renderShapeBitmap(200, 100, 0, 0, 0, ShapeOutline{ShapeKind::rectangle, 20, true});
  ASSERT_FALSE(smooth.isNull());
  // Pixel 167 spans 167 to 168, the last one wholly under the straight side, since 200 − 32 = 168.
  EXPECT_EQ(alphaAt(smooth, 167, 0), 255);
  EXPECT_LT(alphaAt(smooth, 196, 0), 40);
  EXPECT_EQ(alphaAt(smooth, 199, 0), 0);
}

TEST(ShapeDrawingTest, RenderedOutlinesMatchTheCoverageOfTheirPaths) {
  struct Case {
    const char* name;
    ShapeOutline outline;
  };
  const Case cases[] = {
      {"rounded rectangle", {ShapeKind::rectangle, 5, false}},
      {"smoothed rectangle", {ShapeKind::rectangle, 5, true}},
      {"ellipse", {ShapeKind::ellipse, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The three numbers after the size are red, green and blue from 0 to 1, so 1, 0, 1 is the
    // magenta expected below.
    const PixelImage image = renderShapeBitmap(21, 13, 1, 0, 1, c.outline);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.image().format(), QImage::Format_RGBA8888_Premultiplied);
    const QPainterPath path = shapePath(c.outline.smoothing, c.outline.kind, QRectF(0, 0, 21, 13),
                                        c.outline.cornerRadius);
    // A gap of 24 is about 9% of full alpha. It leaves room for the rasteriser's own antialiasing
    // and for the 16 × 16 sampling, but not for an edge that is shifted by a good part of a pixel.
    EXPECT_LE(worstCoverageGap(image, [&](QPointF p) { return path.contains(p); }), 24);
    // In a 21 × 13 image this is the exact middle pixel, far from any edge.
    const QRgb middle = image.image().pixel(10, 6);
    EXPECT_EQ(middle, qRgba(255, 0, 255, 255)) << "opaque in the shape's colour";
  }
}

TEST(ShapeDrawingTest, AResizedShapeIsDrawnAgainWithTheSameCorners) {
  // Re-rendered at twice the size, a radius-10 corner keeps its pixels: the
  // corner is drawn again, not stretched.
  const ShapeOutline outline{ShapeKind::rectangle, 10, true};
  const PixelImage small = renderShapeBitmap(100, 50, 0, 0, 1, outline);
  const PixelImage large = renderShapeBitmap(200, 100, 0, 0, 1, outline);
  ASSERT_FALSE(small.isNull());
  ASSERT_FALSE(large.isNull());
  // Both sizes allow the full smoothing of 0.6, so each corner is 10 × 1.6 = 16 pixels long and
  // the 16 × 16 block holds all of it.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(alphaAt(small, x, y), alphaAt(large, x, y)) << x << ", " << y;
      // Counting back from the far edges compares the bottom-right corners in the same way.
      ASSERT_EQ(alphaAt(small, 99 - x, 49 - y), alphaAt(large, 199 - x, 99 - y)) << x << ", " << y;
    }
  EXPECT_EQ(alphaAt(large, 0, 0), 0);
  EXPECT_EQ(alphaAt(large, 100, 0), 255) << "the side stays sharp";
}

TEST(ShapeDrawingTest, RenderingRefusesEmptySizesAndTamesTheColour) {
  EXPECT_TRUE(renderShapeBitmap(0, 10, 0, 0, 0, ShapeOutline{}).isNull());
  EXPECT_TRUE(renderShapeBitmap(10, -1, 0, 0, 0, ShapeOutline{}).isNull());
  // Each channel is brought into 0 to 1 on its own: NaN becomes 0, 7 becomes 1 and −2 becomes 0,
  // which leaves pure green.
  const PixelImage tamed = renderShapeBitmap(3, 3, qQNaN(), 7, -2, ShapeOutline{});
  ASSERT_FALSE(tamed.isNull());
  EXPECT_EQ(tamed.image().pixel(1, 1), qRgba(0, 255, 0, 255));
  // Tall enough to be split into bands: every row is drawn once, no seams.
  const PixelImage tall = renderShapeBitmap(3, 301, 1, 1, 1, ShapeOutline{});
  ASSERT_FALSE(tall.isNull());
  // A row that was skipped, or only partly covered where two bands meet, would show as alpha below
  // 255.
  for (int y = 0; y < 301; ++y)
    ASSERT_EQ(tall.image().pixel(1, y), qRgba(255, 255, 255, 255)) << y;
}

TEST(ShapeDrawingTest, DottedRoundLinesAreRowsOfDots) {
  // Width 4 from (0, 0) to (20, 0): the axis is 24 long; dots sit at 0, 8
  // and 16, and the last interval (20 … 24) is off.
  const ShapeLineArea dotted =
      shapeLinePath(ShapeLineStyle::dotted, ShapeLineCap::round, {0, 0}, {20, 0}, 4);
  // Round dots are kept apart from the stroked part of the area, so a line made only of dots has
  // no stroke.
  EXPECT_TRUE(dotted.stroke.isEmpty());
  for (double x : {0.0, 8.0, 16.0}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(dotted.dots.contains(QPointF(x, 0)));
    EXPECT_TRUE(dotted.dots.contains(QPointF(x + 1.9, 0)));
    EXPECT_TRUE(dotted.dots.contains(QPointF(x, 1.9)));
    // The point is 1.5 × √2 = 2.12 from the dot's centre, just beyond the radius of 2, though a
    // square dot would contain it.
    EXPECT_FALSE(dotted.dots.contains(QPointF(x + 1.5, 1.5))) << "round, not square";
  }
  // The gaps are centred on 4 and 12. The last one runs from x = 18 to 22, so even the line's end
  // point at 20 is bare.
  for (double x : {4.0, 12.0, 20.0, 19.0})
    EXPECT_FALSE(dotted.contains(QPointF(x, 0))) << x;
}

// Dashes are three widths on and two widths off, counted from the outer end of the cap, half a
// width before the start. Most probes sit 0.2 to either side of a boundary: at width 2 the first
// dash ends at 9 + 6 = 15, so 14.8 is inside and 15.2 is outside. The last dash is cut off at 31,
// where the far cap ends. A line of no length still leaves the mark of its cap.
TEST(ShapeDrawingTest, LinesByCapAndStyle) {
  struct Probe {
    QPointF at;
    bool inside;
  };
  struct Case {
    const char* name;
    ShapeLineStyle style;
    ShapeLineCap cap;
    QPointF start;
    QPointF end;
    double width;
    std::vector<Probe> probes;
  };
  const std::vector<Case> cases = {
      // Butt-capped from (9, 10) to (31, 10), 6 on and 4 off from x = 9.
      {"dashed square cap",
       ShapeLineStyle::dashed,
       ShapeLineCap::square,
       {10, 10},
       {30, 10},
       2,
       {{{9.2, 10}, true},
        {{8.8, 10}, false},
        {{14.8, 10.9}, true},
        {{15.2, 10}, false},
        {{18.8, 10}, false},
        {{19.2, 10}, true},
        {{24.8, 10}, true},
        {{25.2, 10}, false},
        {{29.2, 10}, true},
        {{30.8, 10.9}, true},
        {{31.2, 10}, false},
        {{20, 11.2}, false}}},
      {"solid square cap reaches half the width",
       ShapeLineStyle::solid,
       ShapeLineCap::square,
       {10, 10},
       {50, 10},
       4,
       {{{30, 11.5}, true}, {{30, 12.5}, false}, {{8.5, 11.8}, true}, {{7.5, 10}, false}}},
      {"solid round cap",
       ShapeLineStyle::solid,
       ShapeLineCap::round,
       {10, 10},
       {50, 10},
       4,
       {{{8.3, 10}, true}, {{8.3, 11.7}, false}, {{51.7, 10}, true}}},
      // Dashes of 12 on 8 off from x = −2; each round dash covers exactly
      // its interval.
      {"dashed round cap",
       ShapeLineStyle::dashed,
       ShapeLineCap::round,
       {0, 10},
       {100, 10},
       4,
       {{{-1.8, 10}, true},
        {{9.8, 10}, true},
        {{10.2, 10}, false},
        {{17.8, 10}, false},
        {{18.2, 10}, true},
        {{29.8, 10}, true},
        {{-1.8, 11.5}, false}}},
      {"zero-length round line is a dot",
       ShapeLineStyle::solid,
       ShapeLineCap::round,
       {5, 5},
       {5, 5},
       6,
       {{{7.9, 5}, true}, {{8.1, 5}, false}, {{7.5, 7.5}, false}}},
      {"zero-length square line is a square",
       ShapeLineStyle::solid,
       ShapeLineCap::square,
       {5, 5},
       {5, 5},
       6,
       {{{7.9, 7.9}, true}, {{2.1, 2.1}, true}, {{8.1, 5}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeLineArea area = shapeLinePath(c.style, c.cap, c.start, c.end, c.width);
    // The probes go through the area as a whole, so a case need not know whether the stroke or the
    // dots hold the point.
    for (const Probe& probe : c.probes)
      EXPECT_EQ(area.contains(probe.at), probe.inside) << probe.at.x() << ", " << probe.at.y();
  }
  // A width of 0 or a coordinate that is NaN gives an empty area, which callers can draw without a
  // special case.
  EXPECT_TRUE(
      shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::square, {0, 0}, {5, 5}, 0).isEmpty());
  EXPECT_TRUE(shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::square, {qQNaN(), 0}, {5, 5}, 2)
                  .isEmpty());
}

TEST(ShapeDrawingTest, OnlyTheDashesNearTheClipAreBuilt) {
  // Ten million pixels of dots at width 1: only those by the clip are made.
  const QRectF clip(5'000'000, -50, 100, 100);
  const ShapeLineArea far =
      shapeLinePath(ShapeLineStyle::dotted, ShapeLineCap::round, {0, 0}, {1e7, 0}, 1, clip);
  EXPECT_FALSE(far.dots.isEmpty());
  // An ellipse in a QPainterPath has 13 elements, one move and four curves of three. Dots of width
  // 1 repeat every 2 pixels, so about 50 fall in the clip and 60 leaves a margin; the whole line
  // would need five million.
  EXPECT_LT(far.dots.elementCount(), 13 * 60);
  EXPECT_TRUE(far.dots.contains(QPointF(5'000'050, 0)));
  // Dots sit at even x, so an odd x is the middle of a gap.
  EXPECT_FALSE(far.dots.contains(QPointF(5'000'051, 0)));
  // This clip lies 500 below the line, so no dot comes near it and nothing is built.
  EXPECT_TRUE(shapeLinePath(ShapeLineStyle::dotted, ShapeLineCap::round, {0, 0}, {1e7, 0}, 1,
                            QRectF(0, 500, 10, 10))
                  .isEmpty());
}

TEST(ShapeDrawingTest, RenderedLinesMatchTheCoverageOfTheirAreas) {
  // The slanted line puts the dots at fractional positions. With its half width of 1.5 it still
  // fits inside the 30 × 13 bitmap, so no dot is cut off.
  const ShapeLine line{ShapeLineStyle::dotted, ShapeLineCap::round, {3, 3.5}, {27, 9.5}, 3};
  const PixelImage image = renderShapeBitmap(30, 13, 0, 0, 0, line);
  ASSERT_FALSE(image.isNull());
  const ShapeLineArea area = shapeLinePath(line.style, line.cap, line.start, line.end, line.width);
  // Small dots are drawn from flattened curves: a little looser than outlines.
  EXPECT_LE(worstCoverageGap(image, [&](QPointF p) { return area.contains(p); }), 32);
}

// At 45° the corner of a square cap reaches 5 × √2 = 7.07 beyond the end point along an axis, and
// 8 is expected, the next whole number. Upright and level lines need exactly half the width, left
// unrounded at 1.5 for width 3. A round cap reaches half the width in any direction.
TEST(ShapeDrawingTest, LinePaddingCoversTheSquareCapsCorners) {
  struct Case {
    const char* name;
    ShapeLineCap cap;
    QPointF end;
    double width;
    double padding;
  };
  const Case cases[] = {
      {"45° square cap", ShapeLineCap::square, {100, 100}, 10, 8},
      {"horizontal square cap", ShapeLineCap::square, {100, 0}, 10, 5},
      {"upright square cap", ShapeLineCap::square, {0, -40}, 3, 1.5},
      {"45° round cap", ShapeLineCap::round, {100, 100}, 10, 5},
      {"square dot", ShapeLineCap::square, {0, 0}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(shapeLinePadding(c.cap, {0, 0}, c.end, c.width), c.padding);
  }
}

TEST(ShapeDrawingTest, LinesDrawOnlyWithinTheContextsClip) {
  QImage target(40, 20, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before the untouched half can be
  // tested for alpha 0.
  target.fill(Qt::transparent);
  DrawingContext context(target);
  context.clipToDeviceRect(QRect(0, 0, 20, 20));
  drawShapeLine(ShapeLineStyle::solid, ShapeLineCap::square, {2, 10}, {38, 10}, 4, Qt::red,
                context);
  EXPECT_EQ(target.pixel(10, 10), qRgba(255, 0, 0, 255));
  // The line passes through x = 30, so only the clip at x = 20 keeps this pixel empty.
  EXPECT_EQ(qAlpha(target.pixel(30, 10)), 0);
}
