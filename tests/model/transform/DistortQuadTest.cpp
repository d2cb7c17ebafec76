/*
 * Checks the geometry of distorting a layer by its four corners. Corners run top-left, top-right,
 * bottom-right, bottom-left, and squareToQuadMap makes from them a map from unit coordinates to
 * the quad. The later tests lean on that map: mappedQuadCorners must agree with it for another
 * placement's corners, and distortedPath takes it to bend a path.
 */
#include "model/transform/DistortQuad.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace velmora;

// Allows for the rounding left by the divisions in the maps; an exact comparison would fail on
// harmless last digits.
static void expectPoint(QPointF actual, QPointF expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

// The quad is cut along the diagonal from corner 0 to corner 2, and both halves need area: (0, 0),
// (100, 100) and (50, 50) lie on one line, so that case fails. An invalid quad is never reported
// as convex. Either winding is accepted, and the corner at (30, 30) gives a quad that is valid but
// concave.
TEST(DistortQuadTest, ValidityAndConvexity) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<QPointF> points;
    bool valid;
    bool convex;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, true},
      {"counter-clockwise square", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true, true},
      {"second half without area", {{0, 0}, {100, 0}, {100, 100}, {50, 50}}, false, false},
      {"concave", {{0, 0}, {100, 0}, {30, 30}, {0, 100}}, true, false},
      {"corners on one line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false, false},
      {"coordinate at the limit", {{-1e6, 0}, {1e6, 0}, {1e6, 100}, {0, 100}}, true, true},
      {"coordinate past the limit", {{0, 0}, {1e6 + 0.5, 0}, {100, 100}, {0, 100}}, false, false},
      {"infinite", {{0, 0}, {inf, 0}, {100, 100}, {0, 100}}, false, false},
      {"not a number", {{0, 0}, {100, nan}, {100, 100}, {0, 100}}, false, false},
      {"three points", {{0, 0}, {100, 0}, {100, 100}}, false, false},
      {"five points", {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 50}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidDistortQuad(c.points), c.valid);
    EXPECT_EQ(isConvexDistortQuad(c.points), c.convex);
  }
}

TEST(DistortQuadTest, ImageOrderedCornersFollowTheFlips) {
  // Four different points, so a wrong swap cannot pass unnoticed.
  const DistortQuad quad{QPointF(0, 0), QPointF(1, 0), QPointF(2, 2), QPointF(3, 3)};
  struct Case {
    bool flipX, flipY;
    std::array<int, 4> order;
  };
  const Case cases[] = {
      {false, false, {0, 1, 2, 3}},
      {true, false, {1, 0, 3, 2}},
      {false, true, {3, 2, 1, 0}},
      {true, true, {2, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.flipX << c.flipY);
    // Entry i of the order is the quad corner that image corner i lands on. A flip along x swaps 0
    // with 1 and 2 with 3; a flip along y swaps 0 with 3 and 1 with 2.
    const DistortQuad ordered = imageOrderedCorners(quad, c.flipX, c.flipY);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(ordered[i], quad[size_t(c.order[i])]);
  }
}

TEST(DistortQuadTest, SquareToQuadMap) {
  // The unit square onto itself is the identity.
  const SquareToQuadMap unit =
      squareToQuadMap({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
  // (-0.5, 2) lies outside the square on purpose: mappedQuadCorners needs the map to hold there as
  // well.
  for (QPointF p : {QPointF(0, 0), QPointF(0.25, 0.75), QPointF(1, 1), QPointF(-0.5, 2)})
    expectPoint(unit(p), p);

  // A trapezoid: corners land on its corners, and the centre of the square on
  // the crossing of its diagonals, not the midpoint (50, 25).
  const DistortQuad trapezoid{QPointF(0, 0), QPointF(100, 0), QPointF(80, 50), QPointF(20, 50)};
  const SquareToQuadMap map = squareToQuadMap(trapezoid);
  expectPoint(map(0, 0), trapezoid[0]);
  expectPoint(map(1, 0), trapezoid[1]);
  expectPoint(map(1, 1), trapezoid[2]);
  expectPoint(map(0, 1), trapezoid[3]);
  expectPoint(map(0.5, 0.5), QPointF(50, 31.25));

  // A parallelogram maps affinely: the centre is where the diagonals cross.
  const SquareToQuadMap slanted =
      squareToQuadMap({QPointF(0, 0), QPointF(10, 0), QPointF(14, 6), QPointF(4, 6)});
  // g and h carry the perspective, and for a parallelogram they must be exactly 0, not merely
  // small.
  EXPECT_EQ(slanted.g, 0);
  EXPECT_EQ(slanted.h, 0);
  expectPoint(slanted(0.5, 0.5), QPointF(7, 3));
}

TEST(DistortQuadTest, MappedQuadCorners) {
  LayerTransform outer;
  outer.origin = {10, 20};
  outer.size = {100, 50};
  const DistortQuad quad{QPointF(0, 0), QPointF(120, 10), QPointF(110, 90), QPointF(-5, 70)};
  // Measured against itself, a placement has its corners at 0 and 1 and gives the quad back.
  const DistortQuad same = mappedQuadCorners(outer, outer, quad);
  for (size_t i = 0; i < 4; ++i)
    expectPoint(same[i], quad[i]);

  // Twice the size about the same centre reaches the unit points −0.5 and 1.5.
  LayerTransform inner = outer;
  // Across, the box runs from -40 to 160, so its unit points are (-40 - 10) / 100 = -0.5 and (160
  // - 10) / 100 = 1.5.
  inner.origin = {-40, -5};
  inner.size = {200, 100};
  const SquareToQuadMap map = squareToQuadMap(quad);
  const DistortQuad grown = mappedQuadCorners(inner, outer, quad);
  expectPoint(grown[0], map(-0.5, -0.5));
  expectPoint(grown[1], map(1.5, -0.5));
  expectPoint(grown[2], map(1.5, 1.5));
  expectPoint(grown[3], map(-0.5, 1.5));
}

TEST(DistortQuadTest, DistortedPathMirrorsAlongFlippedAxes) {
  // The pixels of a 100 × 50 placement at (10, 20); a point on their left
  // edge lands on the quad's right edge when flipped horizontally.
  QTransform toPixels = QTransform::fromTranslate(-10, -20);
  const DistortQuad quad{QPointF(0, 0), QPointF(200, 0), QPointF(200, 100), QPointF(0, 100)};
  QPainterPath path;
  path.moveTo(10, 45);
  path.lineTo(110, 45);
  // The point (10, 45) becomes pixel (0, 25), then unit (0, 0.5), then (0, 50) on the quad. The
  // flip acts in unit coordinates, where (1, 0.5) leads to (200, 50).
  const QPainterPath plain =
      distortedPath(path, toPixels, 100, 50, false, false, squareToQuadMap(quad));
  const QPainterPath flipped =
      distortedPath(path, toPixels, 100, 50, true, false, squareToQuadMap(quad));
  expectPoint(plain.elementAt(0), QPointF(0, 50));
  expectPoint(plain.elementAt(1), QPointF(200, 50));
  expectPoint(flipped.elementAt(0), QPointF(200, 50));
  expectPoint(flipped.elementAt(1), QPointF(0, 50));
}
