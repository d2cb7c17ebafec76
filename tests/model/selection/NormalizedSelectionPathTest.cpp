/*
 * Checks how a selection outline is cleaned up: where two straight subpaths run along the same
 * segment in opposite directions, that segment is removed and the remaining edges are joined into
 * new loops. Curved subpaths pass through as they are, and an outline with nothing to cancel comes
 * back untouched. The tests build paths from vertex loops, normalise them, and compare either the
 * loops read back or the whole path element by element. The result must also be the same for each
 * hash seed and input order.
 */
#include "model/selection/NormalizedSelectionPath.h"
#include "model/selection/DocumentSelection.h"
#include "support/SelectionPaths.h"

#include <QHashFunctions>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace velmora;
using namespace velmora::test;

TEST(NormalizedSelectionPathTest, PathsWithoutStraightSubpathsAreReturnedUnchanged) {
  // An ellipse consists of cubic curves, so it offers no straight edges to cancel.
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(0, 0, 10, 6));
  EXPECT_TRUE(pathsIdentical(normalizedSelectionPath(ellipse), ellipse));
  EXPECT_TRUE(normalizedSelectionPath(QPainterPath()).isEmpty());
}

TEST(NormalizedSelectionPathTest, SharedBoundariesCancel) {
  struct Case {
    const char* name;
    QPainterPath input;
    std::vector<Loop> expected;
  };
  // In the first case the side (1, 0) to (1, 1) meets its reverse and both vanish; the points on
  // the joined sides stay, even in the middle of a straight run. In the second the side from (2,
  // 0) to (2, 2) is split at (2, 1) and only its upper-numbered half remains. 1.00001 × 4096 is
  // 4096.04, which rounds to 4096 and so equals 1. Each loop starts at its smallest x, then
  // smallest y: the cut square starts at (0, 2), not (2, 0).
  const Case cases[] = {
      {"two squares sharing a full side",
       polygonPath({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}}),
       {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}}},
      {"a neighbour touching half a side",
       polygonPath({{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{2, 0}, {3, 0}, {3, 1}, {2, 1}}}),
       {{{0, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}, {0, 2}}}},
      {"a two-point subpath alone", polygonPath({{{0, 0}, {5, 5}}}), {}},
      {"points snap to the 1/4096 grid",
       polygonPath({{{0, 0}, {1.00001, 0}, {1, 1}, {0, 1}}, {{1, 0}, {2, 0}, {2, 1}, {1, 1}}}),
       {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}}},
      {"a hole cut by a reversed square sharing the outer edge",
       polygonPath({rectLoop(0, 0, 4, 4), reversedRectLoop(0, 0, 2, 2)}),
       {{{0, 2}, {2, 2}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath result = normalizedSelectionPath(c.input);
    EXPECT_EQ(loopsOf(result), c.expected);
    EXPECT_EQ(result.isEmpty(), c.expected.empty());
    // QPainterPath starts out with the odd-even rule, so the winding rule has to be set on the
    // result, even on an empty one.
    EXPECT_EQ(result.fillRule(), Qt::WindingFill);
  }
}

TEST(NormalizedSelectionPathTest, OutlinesWithoutOppositePairsAreReturnedUnchanged) {
  struct Case {
    const char* name;
    QPainterPath input;
  };
  // Scaled to the grid this is 1e15 units. The case using it shares a full side that would
  // otherwise cancel, so getting the input back shows that the limit stops the whole operation.
  const double huge = 1e15 / 4096;
  // Copies traced the same way have equal, not opposite, edges, so both stay. A touching vertex
  // alone does not cancel anything either, and the path returned must not gain a point at (4, 2).
  const Case cases[] = {
      {"one square", polygonPath({rectLoop(0, 0, 3, 3)})},
      {"a vertex lying on another square's edge",
       polygonPath({rectLoop(0, 0, 4, 4), {{4, 2}, {6, 1}, {6, 3}}})},
      {"same-direction overlap", polygonPath({rectLoop(0, 0, 2, 2), rectLoop(0, 0, 2, 2)})},
      {"coordinates beyond the grid's limit",
       polygonPath({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{1, 0}, {huge, 0}, {huge, 1}, {1, 1}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(pathsIdentical(normalizedSelectionPath(c.input), c.input));
  }
}

TEST(NormalizedSelectionPathTest, CurvedSubpathsComeFirstAndPolygonsFollowByStartVertex) {
  QPainterPath input = polygonPath(
      {rectLoop(10, 0, 1, 1), rectLoop(11, 0, 1, 1), rectLoop(-5, 0, 1, 1), rectLoop(-4, 0, 1, 1)});
  QPainterPath ellipse;
  ellipse.addEllipse(QRectF(20, 20, 4, 4));
  // Added last but expected first, so the order cannot come from the input.
  input.addPath(ellipse);

  const QPainterPath result = normalizedSelectionPath(input);
  ASSERT_GE(result.elementCount(), ellipse.elementCount());
  for (int i = 0; i < ellipse.elementCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.elementAt(i).type, ellipse.elementAt(i).type);
    EXPECT_EQ(QPointF(result.elementAt(i)), QPointF(ellipse.elementAt(i)));
  }
  const std::vector<Loop> loops = loopsOf(result);
  // The ellipse is loop 0 and the four squares merge into two strips. The strip at -5 precedes the
  // one at 10, although it was given later.
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_EQ(loops[1], (Loop{{-5, 0}, {-4, 0}, {-3, 0}, {-3, 1}, {-4, 1}, {-5, 1}}));
  EXPECT_EQ(loops[2], (Loop{{10, 0}, {11, 0}, {12, 0}, {12, 1}, {11, 1}, {10, 1}}));
}

TEST(NormalizedSelectionPathTest, OutputDependsOnlyOnTheRegionNotOnHashingOrInputOrder) {
  // Two squares sharing a side (they cancel) and a third touching them at the
  // corner (2, 1) alone: two boundary edges leave that corner, so the loops
  // traced depend on which is taken first.
  const Loop a = rectLoop(0, 0, 1, 1);
  const Loop b = rectLoop(1, 0, 1, 1);
  const Loop c = rectLoop(2, 1, 1, 1);
  // Starts the same loop at another vertex; direction and region do not change.
  const auto rotated = [](Loop loop, size_t by) {
    std::rotate(loop.begin(), loop.begin() + std::ptrdiff_t(by), loop.end());
    return loop;
  };
  const QPainterPath inputs[] = {
      polygonPath({a, b, c}),
      polygonPath({c, b, a}),
      polygonPath({b, rotated(c, 2), rotated(a, 1)}),
      polygonPath({rotated(c, 3), rotated(a, 3), rotated(b, 1)}),
  };
  QHashSeed::setDeterministicGlobalSeed();
  const QPainterPath reference = normalizedSelectionPath(inputs[0]);
  EXPECT_DOUBLE_EQ(enclosedArea(reference), 3);
  for (int seed = 0; seed < 8; ++seed) {
    // A new seed on each round changes the iteration order of Qt's hash containers, so a result
    // that leaned on that order would differ from the reference.
    QHashSeed::resetRandomGlobalSeed();
    for (size_t i = 0; i < std::size(inputs); ++i) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", input " << i);
      EXPECT_TRUE(pathsIdentical(normalizedSelectionPath(inputs[i]), reference));
    }
  }
  // The seed is global to the process, so later tests would otherwise run with the last random
  // one.
  QHashSeed::setDeterministicGlobalSeed();
}
