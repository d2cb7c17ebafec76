/*
 * Drives TransformDrag, which holds the starting placement, the press point, a mode and an
 * optional quad, and works out each result from that fixed start. resize() takes the current
 * pointer and returns a placement for the resize, rotate and move modes, while draggedCorners()
 * takes a travel and returns the moved quad for distort and move. The resize table compares its
 * results through expectPlacement.
 */
#include "model/transform/TransformDrag.h"

#include "support/LayerFixtures.h"

#include "support/ExactGeometry.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

using Mode = TransformDrag::Mode;

/// The placement's origin and size: exactly, or within `tolerance` where the
/// rule passes through a fraction that has no exact double.
static void expectPlacement(const LayerTransform& t, double x, double y, double w, double h,
                            double tolerance = 0) {
  if (tolerance == 0) {
    // Qt's own == on QPointF and QSizeF is approximate, so EXPECT_EQ here would let a small
    // rounding error pass.
    EXPECT_TRUE(exactlyEqual(t.origin, QPointF(x, y)));
    EXPECT_TRUE(exactlyEqual(t.size, QSizeF(w, h)));
    return;
  }
  EXPECT_NEAR(t.origin.x(), x, tolerance);
  EXPECT_NEAR(t.origin.y(), y, tolerance);
  EXPECT_NEAR(t.size.width(), w, tolerance);
  EXPECT_NEAR(t.size.height(), h, tolerance);
}

TEST(TransformDragTest, ResizeByHandle) {
  // An unrotated 100 × 50 placement at (10, 20); its centre is (60, 45).
  const LayerTransform p = placement(10, 20, 100, 50);
  // Handle 0 is the top-left corner, 3 the right edge, 4 the bottom-right corner and 5 the bottom
  // edge. With option the centre stays put, so the travel counts twice: {10, 20} gives 100 + 2 ×
  // 10 = 120 by 50 + 2 × 20 = 90, with the origin at (0, 0).
  struct Case {
    const char* name;
    int handle;
    QPointF travel;
    bool ratioLocked, shift, option;
    double x, y, w, h;
    // A side dragged through its anchor keeps a positive size and sets a flip instead: a right
    // edge travel of -150 gives 100 - 150 = -50, so the width is 50, the left edge moves from 10
    // to -40 and flipX is true.
    bool flipX = false, flipY = false;
    double tolerance = 0;
  } cases[] = {
      {"bottom-right", 4, {10, 20}, false, false, false, 10, 20, 110, 70},
      // The scale along the diagonal is 14,500 / 12,500 = 1.16, which no
      // double holds exactly.
      {"bottom-right, ratio locked",
       4,
       {10, 20},
       true,
       false,
       false,
       10,
       20,
       116,
       58,
       false,
       false,
       1e-12},
      {"bottom-right, shift",
       4,
       {10, 20},
       false,
       true,
       false,
       10,
       20,
       116,
       58,
       false,
       false,
       1e-12},
      {"bottom-right, lock and shift cancel", 4, {10, 20}, true, true, false, 10, 20, 110, 70},
      {"bottom-right from the centre", 4, {10, 20}, false, false, true, 0, 0, 120, 90},
      {"top-left", 0, {10, 5}, false, false, false, 20, 25, 90, 45},
      {"right edge keeps the height", 3, {30, 99}, false, false, false, 10, 20, 130, 50},
      {"bottom edge, proportional, about the top centre",
       5,
       {0, 50},
       true,
       false,
       false,
       -40,
       20,
       200,
       100},
      {"right edge past the left edge", 3, {-150, 0}, false, false, false, -40, 20, 50, 50, true},
      {"bottom edge past the top edge",
       5,
       {0, -80},
       false,
       false,
       false,
       10,
       -10,
       100,
       30,
       false,
       true},
      {"collapsed side stops at 1", 3, {-100, 0}, false, false, false, 10, 20, 1, 50},
      {"proportional corner keeps the short side at 1",
       4,
       {-99.5, -49.9},
       true,
       false,
       false,
       10,
       20,
       2,
       1},
      {"corner past the anchor flips both ways",
       4,
       {-200, -200},
       false,
       false,
       false,
       -90,
       -130,
       100,
       150,
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The press point is nowhere near the handle, so the rows hold only if the travel from it
    // counts, not the pointer's absolute position.
    const QPointF start(300, 300);
    const TransformDrag drag{p, start, Mode::resize(c.handle), std::nullopt};
    const LayerTransform t = drag.resize(c.ratioLocked, c.shift, c.option, start + c.travel);
    expectPlacement(t, c.x, c.y, c.w, c.h, c.tolerance);
    EXPECT_EQ(t.flipX, c.flipX);
    EXPECT_EQ(t.flipY, c.flipY);
    EXPECT_EQ(t.rotation, 0);
  }
}

TEST(TransformDragTest, ResizeOfARotatedPlacementWorksInItsOwnFrame) {
  // Turned 90° clockwise, the placement's right edge faces down: dragging
  // the right handle down by 20 widens it by 20 and keeps the left edge.
  const LayerTransform p = placement(0, 0, 100, 50, 90);
  const TransformDrag drag{p, {0, 0}, Mode::resize(3), std::nullopt};
  const LayerTransform t = drag.resize(false, false, false, {0, 20});
  EXPECT_NEAR(t.size.width(), 120, 1e-9);
  EXPECT_NEAR(t.size.height(), 50, 1e-9);
  EXPECT_EQ(t.rotation, 90);
  // Widening moves the centre that the placement turns about, so its origin cannot stay at (0, 0);
  // the midpoint of the left edge is the point that must not move.
  const QPointF anchor = p.unitPoint(0, 0.5);
  EXPECT_NEAR(t.unitPoint(0, 0.5).x(), anchor.x(), 1e-9);
  EXPECT_NEAR(t.unitPoint(0, 0.5).y(), anchor.y(), 1e-9);
}

TEST(TransformDragTest, RotateAndMove) {
  // Centre (50, 50); the drag starts straight right of it.
  const LayerTransform p = placement(0, 0, 100, 100);
  const auto pointerAt = [](double degrees) {
    const double r = degrees * M_PI / 180;
    return QPointF(50 + 40 * std::cos(r), 50 + 40 * std::sin(r));
  };
  // Shift rounds the rotation to multiples of 15, halves away from zero: 22.4 / 15 is about 1.49
  // and gives 15, while 22.5 / 15 = 1.5 gives 30 and -22.5 gives -30.
  struct Case {
    const char* name;
    double turn;
    bool shift;
    double rotation;
  } cases[] = {
      {"free", 22.4, false, 22.4},     {"shift, 22.4", 22.4, true, 15},
      {"shift, 22.5", 22.5, true, 30}, {"shift, -22.5", -22.5, true, -30},
      {"shift, 7.4", 7.4, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransformDrag drag{p, pointerAt(0), Mode::rotate(), std::nullopt};
    const LayerTransform t = drag.resize(false, c.shift, false, pointerAt(c.turn));
    EXPECT_NEAR(t.rotation, c.rotation, 1e-9);
    EXPECT_EQ(t.origin, p.origin);
  }

  // The total is rounded, not the change, and never wrapped.
  LayerTransform turned = p;
  turned.rotation = 350;
  const TransformDrag fromTurned{turned, pointerAt(0), Mode::rotate(), std::nullopt};
  // 350 + 20 = 370 rounds to 375; rounding only the change would give 350 + 15 = 365, and wrapping
  // would give 15.
  EXPECT_NEAR(fromTurned.resize(false, true, false, pointerAt(20)).rotation, 375, 1e-9);

  const TransformDrag move{p, {0, 0}, Mode::move(), std::nullopt};
  // With shift a move keeps only the axis with the longer travel, and a tie goes to the
  // horizontal: {5, -5} becomes (5, 0), {5, -6} becomes (0, -6).
  EXPECT_TRUE(exactlyEqual(move.resize(false, true, false, {5, -5}).origin, QPointF(5, 0)));
  EXPECT_TRUE(exactlyEqual(move.resize(false, true, false, {5, -6}).origin, QPointF(0, -6)));
  EXPECT_TRUE(exactlyEqual(move.resize(false, false, false, {5, -6}).origin, QPointF(5, -6)));
}

TEST(TransformDragTest, InvalidResultsAndDistortKeepTheOriginal) {
  const LayerTransform p = placement(0, 0, 100, 50);
  const TransformDrag move{p, {0, 0}, Mode::move(), std::nullopt};
  EXPECT_EQ(move.resize(false, false, false, {2'000'000, 0}), p);
  EXPECT_EQ(move.resize(false, false, false, {std::nan(""), 0}), p);
  // A distort leaves the placement as it was; its movement comes from draggedCorners().
  const TransformDrag distort{p, {0, 0}, Mode::distort(2), std::nullopt};
  EXPECT_EQ(distort.resize(false, false, false, {10, 10}), p);
  const TransformDrag badHandle{p, {0, 0}, Mode::resize(8), std::nullopt};
  EXPECT_EQ(badHandle.resize(false, false, false, {10, 10}), p);
}

TEST(TransformDragTest, DraggedCorners) {
  const std::array<QPointF, 4> quad{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
  const LayerTransform p = placement(0, 0, 10, 10);
  const QPointF d(3, 1);
  // The quad runs clockwise from the top-left. An even handle moves the corner at half its number,
  // so 2 moves quad[1]; an odd handle moves both ends of its edge, so 3 moves quad[1] and quad[2],
  // and 7 wraps round to quad[3] and quad[0].
  struct Case {
    const char* name;
    Mode mode;
    std::optional<std::array<QPointF, 4>> expected;
  } cases[] = {
      {"corner handle 2", Mode::distort(2), {{quad[0], quad[1] + d, quad[2], quad[3]}}},
      {"edge handle 7", Mode::distort(7), {{quad[0] + d, quad[1], quad[2], quad[3] + d}}},
      {"edge handle 3", Mode::distort(3), {{quad[0], quad[1] + d, quad[2] + d, quad[3]}}},
      {"move", Mode::move(), {{quad[0] + d, quad[1] + d, quad[2] + d, quad[3] + d}}},
      {"resize", Mode::resize(4), std::nullopt},
      {"rotate", Mode::rotate(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransformDrag drag{p, {0, 0}, c.mode, quad};
    EXPECT_EQ(drag.draggedCorners(false, d), c.expected);
  }
  const TransformDrag withShift{p, {0, 0}, Mode::move(), quad};
  EXPECT_TRUE(exactlyEqual((*withShift.draggedCorners(true, d))[0], QPointF(3, 0)));
  const TransformDrag withoutQuad{p, {0, 0}, Mode::move(), std::nullopt};
  EXPECT_FALSE(withoutQuad.draggedCorners(false, d));
}
