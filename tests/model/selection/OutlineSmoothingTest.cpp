#include "model/selection/OutlineSmoothing.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

qsizetype pointsOf(const QPainterPath& path) {
  // Each closed subpath: a move, lines, and the closing line back to the start.
  return path.elementCount();
}

TEST(OutlineSmoothingTest, ASquareOfSideTenKeepsItsCornersAndBecomesThirtyTwoPoints) {
  // Traced along pixel edges: every pixel corner of the square's sides.
  QList<QPointF> square;
  for (int x = 0; x < 10; ++x)
    square.append(QPointF(x, 0));
  for (int y = 0; y < 10; ++y)
    square.append(QPointF(10, y));
  for (int x = 10; x > 0; --x)
    square.append(QPointF(x, 10));
  for (int y = 10; y > 0; --y)
    square.append(QPointF(0, y));
  square.append(QPointF(0, 0));
  const QList<QPointF> corners = simplifyClosedPolygon(square, 1.6);
  EXPECT_EQ(corners, (QList<QPointF>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  EXPECT_EQ(cutCorners(corners, 3).size(), 32);

  QPainterPath path;
  path.addPolygon(QPolygonF(square));
  path.closeSubpath();
  const QPainterPath smoothed = smoothOutlinePath(path);
  // 32 points: a move, 31 lines and the line that closes it.
  EXPECT_EQ(pointsOf(smoothed), 33);
}

TEST(OutlineSmoothingTest, SmallPolygonsAreNotReducedButStillCut) {
  const QList<QPointF> triangle{{0, 0}, {10, 0}, {0, 10}};
  EXPECT_EQ(simplifyClosedPolygon(triangle, 1.6), triangle);
  EXPECT_EQ(cutCorners(triangle, 3).size(), 24);
  // One cut pass: each edge gives its quarter points.
  EXPECT_EQ(cutCorners(triangle, 1),
            (QList<QPointF>{{2.5, 0}, {7.5, 0}, {7.5, 2.5}, {2.5, 7.5}, {0, 7.5}, {0, 2.5}}));
  EXPECT_EQ(cutCorners({{0, 0}, {1, 1}}, 3).size(), 2);
}

TEST(OutlineSmoothingTest, AReductionBelowThreePointsKeepsThePolygon) {
  // Nearly collinear: the reduction would leave two points.
  const QList<QPointF> thin{{0, 0}, {5, 0.1}, {10, 0}, {5, -0.1}, {0, 0}};
  EXPECT_EQ(simplifyClosedPolygon(thin, 1.6),
            (QList<QPointF>{{0, 0}, {5, 0.1}, {10, 0}, {5, -0.1}}));
}

TEST(OutlineSmoothingTest, CurvesGiveTheirEndPointsAndTinyPolygonsAreDropped) {
  QPainterPath path;
  path.moveTo(0, 0);
  path.lineTo(20, 0);
  path.cubicTo(25, 5, 25, 15, 20, 20);
  path.lineTo(0, 20);
  path.closeSubpath();
  path.moveTo(40, 40);
  path.lineTo(41, 40);
  path.closeSubpath();
  const QPainterPath smoothed = smoothOutlinePath(path);
  // The square of four points is kept, the two-point polygon dropped.
  EXPECT_EQ(pointsOf(smoothed), 33);
  EXPECT_LT(smoothed.boundingRect().right(), 21);
}

} // namespace
} // namespace velmora
