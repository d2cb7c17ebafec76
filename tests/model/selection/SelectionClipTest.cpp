/*
 * Checks how a selection becomes a clip for a canvas: a rectangle plus an 8-bit coverage image of
 * the same size, whose first pixel is the rectangle's top-left corner. The rectangle is the path's
 * bounds grown by a margin for the feather and cut to the canvas; when nothing remains, there is
 * no coverage image. Further tests read single pixels to check hard, antialiased and feathered
 * edges, and the last one rasterises a path directly.
 */
#include "model/selection/DocumentSelection.h"
#include "support/SelectionPaths.h"

#include <gtest/gtest.h>

#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

DocumentSelection selectionOf(const QPainterPath& path, bool antialiased, double feather) {
  return {path, antialiased, feather};
}

// Takes canvas coordinates and shifts them into the image. The point must lie inside clip.rect and
// the coverage must exist, since neither is checked here.
int coverageAt(const SelectionClip& clip, int x, int y) {
  return clip.coverage->constScanLine(y - clip.rect.y())[x - clip.rect.x()];
}

} // namespace

TEST(SelectionClipTest, RectangleCoversBoundsPlusFeatherMarginInsideTheCanvas) {
  // Bounds of no height enclose nothing, so even a feather must not turn this line into a
  // selection.
  QPainterPath line;
  line.moveTo(10, 10);
  line.lineTo(50, 10);
  struct Case {
    const char* name;
    QPainterPath path;
    double feather;
    QRect expected;
  };
  // The margin is twice the feather plus one pixel, rounded outwards. With feather 10 it is 21:
  // 100 - 21 = 79 and 4 + 42 = 46. Without feather, 10.5 - 1 rounds down to 9 and 14.5 + 1 up to
  // 16, a width of 7. The square ending at x = -2 with feather 5 reaches -2 + 11 = 9, so nine
  // columns fall on the canvas.
  const Case cases[] = {
      {"feathered square in the middle", rectPath(100, 100, 4, 4), 10, QRect(79, 79, 46, 46)},
      {"feathered square near the corner", rectPath(2, 2, 4, 4), 10, QRect(0, 0, 27, 27)},
      {"unfeathered square", rectPath(10.5, 20, 4, 4), 0, QRect(9, 19, 7, 6)},
      {"fractional feather", rectPath(100, 100, 4, 4), 0.2, QRect(98, 98, 8, 8)},
      {"empty path", QPainterPath(), 5, QRect()},
      {"a line has no height", line, 10, QRect()},
      {"entirely outside the canvas", rectPath(600, 10, 20, 20), 3, QRect()},
      {"outside but its feather reaches in", rectPath(-20, 10, 18, 20), 5, QRect(0, 0, 9, 41)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SelectionClip clip = selectionOf(c.path, true, c.feather).clip(500, 500);
    EXPECT_EQ(clip.rect, c.expected);
    ASSERT_EQ(clip.coverage.has_value(), !c.expected.isEmpty());
    if (!clip.coverage)
      continue;
    EXPECT_EQ(clip.coverage->size(), c.expected.size());
    EXPECT_EQ(clip.coverage->format(), QImage::Format_Grayscale8);
  }
}

TEST(SelectionClipTest, UnfeatheredAliasedCoverageIsZeroOrFull) {
  const SelectionClip clip = selectionOf(rectPath(10, 10, 4, 4), false, 0).clip(100, 100);
  ASSERT_TRUE(clip.coverage);
  std::set<int> values;
  int selected = 0;
  // QRect's bottom() and right() are the last row and column inside, hence <=. The one-pixel
  // margin supplies the zeros expected in the set.
  for (int y = clip.rect.top(); y <= clip.rect.bottom(); ++y)
    for (int x = clip.rect.left(); x <= clip.rect.right(); ++x) {
      values.insert(coverageAt(clip, x, y));
      selected += coverageAt(clip, x, y) == 255;
    }
  EXPECT_EQ(values, (std::set<int>{0, 255}));
  EXPECT_EQ(selected, 16);
  EXPECT_EQ(coverageAt(clip, 10, 10), 255);
  EXPECT_EQ(coverageAt(clip, 9, 10), 0);
}

TEST(SelectionClipTest, AntialiasedEdgesArePartlySelected) {
  const SelectionClip clip = selectionOf(rectPath(10.5, 10, 4, 4), true, 0).clip(100, 100);
  ASSERT_TRUE(clip.coverage);
  // The square starts at 10.5, so half of pixel 10 is covered: 255 / 2 is about 128. Pixel 12 lies
  // wholly inside.
  EXPECT_NEAR(coverageAt(clip, 10, 12), 128, 2);
  EXPECT_EQ(coverageAt(clip, 12, 12), 255);
}

TEST(SelectionClipTest, FeatheringAtTheCanvasEdgeKeepsTheBorderSelected) {
  // The whole canvas feathered by 20: the blur sees the border repeated, so
  // nothing fades along the edge.
  const SelectionClip whole = selectionOf(rectPath(0, 0, 60, 40), true, 20).clip(60, 40);
  ASSERT_TRUE(whole.coverage);
  EXPECT_EQ(whole.rect, QRect(0, 0, 60, 40));
  for (const QPoint p : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 39), QPoint(59, 39), QPoint(30, 0)})
    EXPECT_EQ(coverageAt(whole, p.x(), p.y()), 255) << p.x() << ", " << p.y();

  // A selection running off the left edge, clipped there and feathered.
  const SelectionClip edge = selectionOf(rectPath(-10, 0, 30, 100), true, 5).clip(100, 100);
  ASSERT_TRUE(edge.coverage);
  EXPECT_EQ(edge.rect, QRect(0, 0, 31, 100));
  // The path goes on beyond the left border, so that border must stay full. Its right edge at x =
  // 20 is the middle of the blur, near half coverage, and column 30 is the last one in the
  // rectangle.
  EXPECT_EQ(coverageAt(edge, 0, 50), 255);
  EXPECT_NEAR(coverageAt(edge, 20, 50), 128, 20);
  EXPECT_LT(coverageAt(edge, 30, 50), 3);
  // Coverage falls monotonically across the soft edge.
  for (int x = 10; x < 30; ++x)
    EXPECT_GE(coverageAt(edge, x, 50), coverageAt(edge, x + 1, 50)) << x;
}

TEST(SelectionClipTest, RasterisingHonoursTheNonZeroRule) {
  // Two overlapping squares traced the same way: the overlap stays selected.
  const QPainterPath path = polygonPath({rectLoop(0, 0, 4, 4), rectLoop(2, 0, 4, 4)});
  const QImage coverage = rasterizeSelection(path, 6, 4, false, 0);
  // Column 3 lies in both squares, so its winding number is 2: selected under the non-zero rule,
  // but a hole under odd-even.
  EXPECT_EQ(coverage.constScanLine(1)[3], 255);
}
