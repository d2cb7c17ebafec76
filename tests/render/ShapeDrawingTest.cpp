/*
 * Probes the paths from shapePath and shapeLinePath with points chosen just inside or outside an
 * expected edge, instead of comparing outlines. A zero size or width and coordinates that are not
 * finite must give an empty path.
 */
#include "render/ShapeDrawing.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ShapeDrawingTest, ShapePathsByKindRadiusAndSmoothing) {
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
      {"round corners", false, ShapeKind::rectangle, {0, 0, 40, 20}, 6, false},
      {"radius clamped to half a side", false, ShapeKind::rectangle, {0, 0, 40, 20}, 500, false},
      {"continuous corners", true, ShapeKind::rectangle, {0, 0, 40, 20}, 6, false},
      {"ellipse", false, ShapeKind::ellipse, {0, 0, 40, 20}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = shapePath(c.smoothing, c.kind, c.rect, c.radius);
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_TRUE(path.contains(c.rect.center()));
    // With radius 6 the corner circle is centred at (6, 6); the point is about 8.06 away, so it
    // lies outside. A square corner contains it.
    EXPECT_EQ(path.contains(QPointF(0.3, 0.3)), c.coversCorner);
    EXPECT_TRUE(c.rect.adjusted(-0.01, -0.01, 0.01, 0.01).contains(path.boundingRect()));
    EXPECT_TRUE(path.contains(QPointF(20, 0.5))) << "the middle of the top side";
  }
  EXPECT_TRUE(shapePath(false, ShapeKind::rectangle, {0, 0, 0, 10}, 0).isEmpty());
  EXPECT_TRUE(shapePath(false, ShapeKind::rectangle, {0, 0, qInf(), 10}, 0).isEmpty());
}

TEST(ShapeDrawingTest, LinePathsHaveTheirWidthCapsAndDashes) {
  const QPainterPath solid =
      shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::square, {10, 10}, {50, 10}, 4);
  // Width 4 gives 2 on each side of y = 10, so 11.5 is inside and 12.5 outside.
  EXPECT_TRUE(solid.contains(QPointF(30, 11.5)));
  EXPECT_FALSE(solid.contains(QPointF(30, 12.5)));
  EXPECT_TRUE(solid.contains(QPointF(8.5, 10))) << "a square cap reaches half the width";
  const QPainterPath round =
      shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::round, {10, 10}, {50, 10}, 4);
  // The point is 1.7 from the line's end on both axes: within a square cap of 2, but about 2.40
  // away and so beyond a round one.
  EXPECT_FALSE(round.contains(QPointF(8.3, 11.7))) << "a round cap leaves the corner";

  // Dashed: 3 widths on, 2 off, counted from the start (caps aside).
  const QPainterPath dashed =
      shapeLinePath(ShapeLineStyle::dashed, ShapeLineCap::round, {0, 10}, {100, 10}, 4);
  // Width 4 makes dashes of 12 and gaps of 8: 0 to 12, then 20 to 32. Round caps add 2 at each
  // end, so the gap shrinks to 14 to 18 and still holds 16.
  EXPECT_TRUE(dashed.contains(QPointF(6, 10)));
  EXPECT_FALSE(dashed.contains(QPointF(16, 10)));
  EXPECT_TRUE(dashed.contains(QPointF(26, 10)));

  EXPECT_TRUE(
      shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::square, {0, 0}, {5, 5}, 0).isEmpty());
  EXPECT_TRUE(shapeLinePath(ShapeLineStyle::solid, ShapeLineCap::square, {qQNaN(), 0}, {5, 5}, 2)
                  .isEmpty());
}
