/*
 * Checks the arithmetic of cropping: reading a typed ratio, the limits of a crop rectangle, and
 * how a drag becomes a rectangle. A CropDrag holds the start point, the rectangle before the drag
 * and the mode. From these rect() turns a pointer position into whole pixels, and snapped() pulls
 * a given rectangle to nearby lines. The two are tested apart, so the snapping cases pass in
 * rectangles written by hand.
 */
#include "model/transform/CropRect.h"
#include "model/transform/CropDrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

// Quotients from 1 / 30000 to 30000 are accepted, both ends included, and anything beyond is
// refused rather than clamped. Both sides must be finite and positive; 1e400 does not fit a
// double.
TEST(CropRectTest, ParsesRatioTexts) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  } cases[] = {
      {"4:5", 0.8},
      {" 4 :\t5 ", 0.8},
      {"16:9", 16.0 / 9},
      {"2.39:1", 2.39},
      {"1:30000", 1.0 / 30000},
      {"30000:1", 30000},
      {"30001:1", std::nullopt},
      {"1:30001", std::nullopt},
      {"0:5", std::nullopt},
      {"5:0", std::nullopt},
      {"-1:2", std::nullopt},
      {"1:2:3", std::nullopt},
      {"4/5", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {":", std::nullopt},
      {"Free", std::nullopt},
      {"Canvas", std::nullopt},
      {"4,5:1", std::nullopt},
      {"inf:1", std::nullopt},
      {"nan:1", std::nullopt},
      {"1e400:1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCropRatio(QString::fromUtf8(c.text)), c.expected);
  }
}

// Sides run from 1 to 30000 and the origin may reach 1e6 either way, ends included. The largest
// case has its bottom edge at 1,030,000, so the position limit binds the origin and not the far
// edge.
TEST(CropRectTest, Limits) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    QRectF rect;
    bool valid;
  } cases[] = {
      {"one pixel", {0, 0, 1, 1}, true},
      {"largest", {-1e6, 1e6, 30000, 30000}, true},
      {"too wide", {0, 0, 30001, 10}, false},
      {"too thin", {0, 0, 10, 0.5}, false},
      {"origin too far", {1e6 + 1, 0, 10, 10}, false},
      {"not finite", {inf, 0, 10, 10}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidCropRect(c.rect), c.valid);
  }
}

TEST(CropDragTest, DrawingAMovingAndResizing) {
  using Mode = CropDrag::Mode;
  // With a ratio, the side asking for the larger rectangle leads: 100 across gives 100 · 9 / 16 =
  // 56.25, rounded to 56, while 90 down gives 160 across. A click still yields one pixel, because
  // a thinner rectangle would not be valid.
  struct Case {
    const char* name;
    CropDrag drag;
    QPointF pointer;
    std::optional<double> ratio;
    bool fromCenter;
    QRectF expected;
  } cases[] = {
      {"16:9 from a whole pixel by (+100, +10)",
       {{10, 20}, {}, Mode::create()},
       {110, 30},
       16.0 / 9,
       false,
       {10, 20, 100, 56}},
      {"16:9 led by the taller side",
       {{0, 0}, {}, Mode::create()},
       {10, 90},
       16.0 / 9,
       false,
       {0, 0, 160, 90}},
      {"up and left",
       {{50, 50}, {}, Mode::create()},
       {20.4, 10.6},
       std::nullopt,
       false,
       {20, 11, 30, 39}},
      {"Alt centres on the start",
       {{50, 50}, {}, Mode::create()},
       {60, 55},
       std::nullopt,
       true,
       {40, 45, 20, 10}},
      {"a click is one pixel",
       {{5, 5}, {}, Mode::create()},
       {5, 5},
       std::nullopt,
       false,
       {5, 5, 1, 1}},
      {"move",
       {{5, 5}, {10, 10, 100, 50}, Mode::move()},
       {12.6, 2},
       std::nullopt,
       false,
       {18, 7, 100, 50}},
      {"bottom-right corner",
       {{110, 60}, {10, 10, 100, 50}, Mode::resize(4)},
       {130, 70},
       std::nullopt,
       false,
       {10, 10, 120, 60}},
      {"right edge with Alt",
       {{110, 35}, {10, 10, 100, 50}, Mode::resize(3)},
       {120, 99},
       std::nullopt,
       true,
       {0, 10, 120, 50}},
      {"corner keeps proportions with a ratio",
       {{110, 60}, {10, 10, 100, 50}, Mode::resize(4)},
       {210, 60},
       2.0,
       false,
       {10, 10, 180, 90}},
  };
  // The last case asks for 200 × 50 from a 100 × 50 start. Projecting that on the diagonal gives a
  // scale of (200 · 100 + 50 · 50) / 12500 = 1.8, hence 180 × 90.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.drag.rect(c.pointer, c.ratio, c.fromCenter), c.expected);
  }
}

TEST(CropDragTest, EdgeSnapping) {
  using Mode = CropDrag::Mode;
  // Vertical lines, horizontal lines, then the reach. In the first move the left edge is 3 from x
  // = 0 and the right edge 2 from x = 105, so the rectangle shifts by 2 and keeps its size.
  const CropSnap snap{{0, 200, 105}, {0, 100}, 8};
  struct Case {
    const char* name;
    CropDrag drag;
    QRectF rect;
    std::optional<double> ratio;
    bool fromCenter;
    QPointF pointer;
    QRectF expected;
  } cases[] = {
      {"a move takes the nearer edge",
       {{}, {}, Mode::move()},
       {3, 96, 100, 50},
       std::nullopt,
       false,
       {},
       {5, 100, 100, 50}},
      {"a move snaps with a ratio too",
       {{}, {}, Mode::move()},
       {3, 50, 100, 10},
       1.0,
       false,
       {},
       {5, 50, 100, 10}},
      {"drawing moves the edge near the pointer",
       {{10, 10}, {}, Mode::create()},
       {10, 10, 187, 85},
       std::nullopt,
       false,
       {197, 95},
       {10, 10, 190, 90}},
      {"drawing with a ratio does not snap",
       {{10, 10}, {}, Mode::create()},
       {10, 10, 187, 85},
       1.0,
       false,
       {197, 95},
       {10, 10, 187, 85}},
      {"an edge handle snaps its own axis",
       {{}, {10, 10, 100, 80}, Mode::resize(3)},
       {10, 10, 98, 87},
       std::nullopt,
       false,
       {108, 97},
       {10, 10, 95, 87}},
      {"Alt mirrors a snapped edge",
       {{50, 50}, {}, Mode::create()},
       {-96, 30, 292, 40},
       std::nullopt,
       true,
       {196, 70},
       {-100, 30, 300, 40}},
      {"out of reach",
       {{}, {}, Mode::move()},
       {20, 20, 10, 10},
       std::nullopt,
       false,
       {},
       {20, 20, 10, 10}},
  };
  // Snapping one edge while drawing would break a ratio, so it is skipped there, but a move keeps
  // the size and may snap. With Alt the right edge goes from 196 to 200 and the left one mirrors
  // it about x = 50, to -100.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.drag.snapped(c.rect, snap, c.ratio, c.fromCenter, c.pointer), c.expected);
  }
  const CropDrag move{{}, {}, Mode::move()};
  EXPECT_EQ(move.snapped({3, 96, 100, 50}, CropSnap{{0}, {100}, 0}, std::nullopt, false, {}),
            QRectF(3, 96, 100, 50))
      << "no reach, no snap";
}
