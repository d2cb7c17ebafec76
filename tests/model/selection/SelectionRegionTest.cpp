/*
 * Runs the boolean operations on selection paths and checks each result by its area, by sample
 * points inside and outside, and by its fill rule. Loops from the shared helpers become polygons,
 * apply sends them to the operation a row names, and the result is normalised and measured again.
 * Further tests look at the outline itself: merged edges, points on the grid, and curves turned
 * into straight pieces. The last test sets a failure switch that the operations share, so it has
 * to be turned off again before any other operation is run.
 */
#include "model/selection/SelectionRegion.h"
#include "model/export/ExportError.h"
#include "model/selection/NormalizedSelectionPath.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

enum class Op { unite, intersect, subtract, invert };

/// The canvas the invert cases take their complement in.
const QRectF invertCanvas(0, 0, 30, 30);

// Inverting has no function of its own here: it is the canvas minus a. b is ignored for that case,
// so the invert rows pass an empty path for it.
QPainterPath apply(Op op, const QPainterPath& a, const QPainterPath& b) {
  switch (op) {
  case Op::unite:
    return uniteSelectionPaths(a, b);
  case Op::intersect:
    return intersectSelectionPaths(a, b);
  case Op::subtract:
    return subtractSelectionPaths(a, b);
  case Op::invert: {
    QPainterPath whole;
    whole.addRect(invertCanvas);
    return subtractSelectionPaths(whole, a);
  }
  }
  return {};
}

} // namespace

TEST(SelectionRegionTest, BooleansAgainstShapes) {
  const QPainterPath square = polygonPath({rectLoop(0, 0, 10, 10)});
  const QPainterPath overlapping = polygonPath({rectLoop(5, 0, 10, 10)});
  const QPainterPath touching = polygonPath({rectLoop(10, 0, 10, 10)});
  const QPainterPath far = polygonPath({rectLoop(20, 20, 5, 5)});
  // The inner loop runs the other way, so the windings cancel to 0 inside it and the non-zero rule
  // leaves a hole. Run the same way, it would be filled. The ring's area is 100 − 36 = 64.
  const QPainterPath ring = polygonPath({rectLoop(0, 0, 10, 10), reversedRectLoop(2, 2, 6, 6)});
  const QPainterPath inHole = polygonPath({rectLoop(4, 4, 2, 2)});
  // Under the non-zero rule a doubled square is still one square.
  const QPainterPath doubled = polygonPath({rectLoop(0, 0, 10, 10), rectLoop(0, 0, 10, 10)});
  const QPainterPath empty;

  struct Case {
    const char* name;
    Op op;
    QPainterPath a, b;
    double area;
    std::vector<QPointF> inside, outside;
  };
  // The areas follow from the overlaps: the two squares share 50, so their union is 100 + 100 − 50
  // = 150. Filling part of the hole gives 64 + 4 = 68, and inverting the ring gives 900 − 64 =
  // 836.
  const Case cases[] = {
      {"add overlapping", Op::unite, square, overlapping, 150, {{2, 5}, {12, 5}}, {{16, 5}}},
      {"add touching", Op::unite, square, touching, 200, {{9.9, 5}, {10.1, 5}}, {{21, 5}}},
      {"add apart", Op::unite, square, far, 125, {{1, 1}, {22, 22}}, {{15, 15}}},
      {"add into a hole", Op::unite, ring, inHole, 68, {{1, 1}, {5, 5}}, {{3, 3}}},
      {"add to nothing", Op::unite, empty, doubled, 100, {{5, 5}}, {{11, 5}}},
      {"intersect overlapping", Op::intersect, square, overlapping, 50, {{7, 5}}, {{2, 5}}},
      {"intersect touching", Op::intersect, square, touching, 0, {}, {{10, 5}}},
      {"intersect with a hole", Op::intersect, ring, inHole, 0, {}, {{5, 5}}},
      {"intersect doubled", Op::intersect, doubled, square, 100, {{5, 5}}, {}},
      {"subtract overlapping", Op::subtract, square, overlapping, 50, {{2, 5}}, {{7, 5}}},
      {"subtract itself", Op::subtract, square, square, 0, {}, {{5, 5}}},
      {"subtract a hole", Op::subtract, square, inHole, 96, {{1, 1}}, {{5, 5}}},
      {"subtract from nothing", Op::subtract, empty, square, 0, {}, {{5, 5}}},
      {"invert a square", Op::invert, square, empty, 800, {{15, 15}}, {{5, 5}}},
      {"invert a ring", Op::invert, ring, empty, 836, {{5, 5}, {20, 20}}, {{1, 1}}},
      {"invert nothing", Op::invert, empty, empty, 900, {{0.5, 0.5}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath result = apply(c.op, c.a, c.b);
    // A new QPainterPath starts with the odd-even rule, so the operations have to set this one
    // themselves.
    EXPECT_EQ(result.fillRule(), Qt::WindingFill);
    EXPECT_DOUBLE_EQ(enclosedArea(result), c.area);
    for (const QPointF& p : c.inside)
      EXPECT_TRUE(result.contains(p)) << p.x() << ", " << p.y();
    for (const QPointF& p : c.outside)
      EXPECT_FALSE(result.contains(p)) << p.x() << ", " << p.y();
    // Normalising never changes the region.
    const QPainterPath normalized = normalizedSelectionPath(result);
    EXPECT_DOUBLE_EQ(enclosedArea(normalized), c.area);
  }
}

TEST(SelectionRegionTest, TouchingSquaresBecomeOneOutlineOnceNormalised) {
  const QPainterPath united = normalizedSelectionPath(uniteSelectionPaths(
      polygonPath({rectLoop(0, 0, 1, 1)}), polygonPath({rectLoop(1, 0, 1, 1)})));
  // The area alone can't show the merge, since two separate unit squares also add up to 2. The
  // loop count does.
  ASSERT_EQ(loopsOf(united).size(), 1u);
  EXPECT_DOUBLE_EQ(enclosedArea(united), 2);
}

TEST(SelectionRegionTest, PointsSnapToTheGrid) {
  const QPainterPath a = polygonPath({rectLoop(0.1, 0.1, 1, 1)});
  const QPainterPath result = uniteSelectionPaths(a, QPainterPath());
  for (const Loop& loop : loopsOf(result))
    for (const QPointF& p : loop) {
      // The grid step is 1/4096. 0.1 × 4096 = 409.6 goes to 410, so 0.1 becomes about 0.100098.
      // Multiplying by a power of two is exact in a double, so plain equality is right here.
      EXPECT_EQ(p.x() * 4096, std::round(p.x() * 4096));
      EXPECT_EQ(p.y() * 4096, std::round(p.y() * 4096));
      // Rounding to the nearest grid point moves a value by at most half a step, which is 1/8192.
      // Points below 0.5 came from 0.1, the others from 1.1.
      EXPECT_NEAR(p.x(), p.x() < 0.5 ? 0.1 : 1.1, 1.0 / 8192);
    }
}

TEST(SelectionRegionTest, CurvesAreFlattened) {
  QPainterPath circle;
  circle.addEllipse(QPointF(50, 50), 20, 20);
  const QPainterPath result =
      intersectSelectionPaths(circle, polygonPath({rectLoop(0, 0, 50, 100)}));
  // A path stores a cubic as one CurveToElement followed by data elements, so looking for the
  // first kind finds any curve.
  for (int i = 0; i < result.elementCount(); ++i)
    EXPECT_NE(result.elementAt(i).type, QPainterPath::CurveToElement);
  // The rectangle ends at the circle's centre, x = 50, so half of the disc remains, about 628.3.
  // The tolerance allows for the area changed by flattening.
  EXPECT_NEAR(enclosedArea(result), 3.14159265 * 400 / 2, 4);
}

TEST(SelectionRegionTest, AFailedRunIsReportedNotAnEmptyRegion) {
  const QPainterPath square = polygonPath({rectLoop(0, 0, 10, 10)});
  failSelectionBooleansForTesting(true);
  for (const Op op : {Op::unite, Op::intersect, Op::subtract, Op::invert}) {
    SCOPED_TRACE(int(op));
    try {
      apply(op, square, square);
      // ADD_FAILURE lets the loop go on, whereas FAIL would return from the test with the failure
      // switch still on.
      ADD_FAILURE() << "no error";
    } catch (const ExportError& error) {
      EXPECT_EQ(error, ExportError::render());
    }
  }
  failSelectionBooleansForTesting(false);
  EXPECT_DOUBLE_EQ(enclosedArea(uniteSelectionPaths(square, square)), 100);
}
