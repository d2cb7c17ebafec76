/*
 * Checks the zoom, pan and fit arithmetic of CanvasViewport, a plain value that can be compared as
 * a whole. Zoom counts device pixels for each document pixel, so a length in view points is the
 * document length times zoom / backingScale. The document is centred in the view and then moved by
 * the pan, which is in view points. `zoomToFit` turns `followsFit` on and `setZoom` turns it off,
 * and `resize` reads it to choose between fitting again and keeping the user's zoom.
 */
#include "session/view/CanvasViewport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

// Writes the fields directly, so zoom is not clamped and odd backing scales get through.
// `followsFit` keeps its default of true.
static CanvasViewport viewport(double zoom, QSizeF viewSize = {800, 600}, double backing = 1) {
  CanvasViewport v;
  v.viewSize = viewSize;
  v.backingScale = backing;
  v.zoom = zoom;
  return v;
}

// A step goes to the next rung in the given direction, and just the sign of the direction counts:
// 5 from 0.5 still gives 2/3. A zoom within a tiny tolerance of a rung counts as being on it, so
// stepping out from 1.0000000001 gives 2/3 and not 1. Beyond either end of the ladder, stepping
// outwards leaves the zoom alone, so 30 is not pulled down to 16.
TEST(CanvasViewportTest, SteppedZoomLadder) {
  struct Case {
    const char* name;
    double zoom;
    int direction;
    double expected;
  } cases[] = {
      {"in from 1.2", 1.2, 1, 1.25},
      {"out from 0.7", 0.7, -1, 2.0 / 3},
      {"in from 0.9", 0.9, 1, 1},
      {"in within tolerance of 1", 1.0000000001, 1, 1.25},
      {"out within tolerance of 1", 1.0000000001, -1, 2.0 / 3},
      {"in from a rung", 2, 1, 3},
      {"out from a rung", 2, -1, 1.5},
      {"in at the top", 16, 1, 16},
      {"in above the top", 30, 1, 30},
      {"out at the bottom", 0.125, -1, 0.125},
      {"out below the bottom", 0.01, -1, 0.01},
      {"in from the floor", 0.001, 1, 0.125},
      {"large steps count once", 0.5, 5, 2.0 / 3},
      {"zero direction", 1.2, 0, 1.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CanvasViewport v = viewport(c.zoom);
    EXPECT_EQ(v.steppedZoom(c.direction), c.expected);
    EXPECT_EQ(v, viewport(c.zoom)); // stepping changes nothing
  }
}

// Zoom is held between 0.001 and 32, and the anchor has to stay put even when the scale was
// clamped. With zoom 1, backing 2 and pan 30, the anchor x 100 lies over document x 200 + (100 -
// 430) / 0.5 = -460. At zoom 2.5 the pan must become 525 to keep it there.
TEST(CanvasViewportTest, SetZoomClampsAndKeepsTheAnchor) {
  struct Case {
    const char* name;
    double scale;
    double expected;
  } cases[] = {
      {"inside", 2.5, 2.5},
      {"above", 100, 32},
      {"zero", 0, 0.001},
      {"negative", -3, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasViewport v = viewport(1, {800, 600}, 2);
    v.pan = {30, -10};
    const QPointF anchor(100, 450);
    // Taken before the zoom changes, as it depends on the old zoom and pan.
    const QPointF under = v.documentPoint(anchor, 400, 300);
    v.setZoom(c.scale, anchor, 400, 300);
    EXPECT_EQ(v.zoom, c.expected);
    EXPECT_FALSE(v.followsFit);
    const QPointF drawn = v.viewPoint(under, 400, 300);
    EXPECT_NEAR(drawn.x(), anchor.x(), 1e-9);
    EXPECT_NEAR(drawn.y(), anchor.y(), 1e-9);
  }
}

// A NaN cannot be clamped to a range in a useful way, so such scales are ignored, infinity
// included. The whole value is compared, which shows that `followsFit` is not cleared either.
TEST(CanvasViewportTest, SetZoomIgnoresNonFiniteScales) {
  for (double scale :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    CanvasViewport v = viewport(1.5);
    v.pan = {4, 5};
    const CanvasViewport before = v;
    v.setZoom(scale, {10, 10}, 100, 100);
    EXPECT_EQ(v, before);
  }
}

TEST(CanvasViewportTest, SetZoomAboutTheCentreKeepsPan) {
  CanvasViewport v = viewport(1);
  // The anchor is the middle of the 800 by 600 view, where document centre and view centre
  // coincide, so no pan is needed.
  v.setZoom(4, {400, 300}, 1000, 1000);
  EXPECT_EQ(v.zoom, 4);
  EXPECT_EQ(v.pan, QSizeF(0, 0));
}

// The fit leaves 96 points free on each axis. A view of 1096 by 796 has 1000 by 700 left, so a 100
// by 100 document fits at 7, or 14 in device pixels at backing scale 2. Where the margin would use
// up the view, one point remains: 1 / 1000 gives 0.001. Without enlarging, the result stops at 1.
TEST(CanvasViewportTest, ZoomToFit) {
  struct Case {
    const char* name;
    QSizeF view;
    double backing;
    bool enlarges;
    double documentWidth, documentHeight;
    double expected;
  } cases[] = {
      {"enlarging at backing scale 2", {1096, 796}, 2, true, 100, 100, 14},
      {"enlarging at backing scale 1", {1096, 796}, 1, true, 100, 100, 7},
      {"not enlarging keeps 1", {1096, 796}, 1, false, 100, 100, 1},
      {"shrinking a large document", {1096, 796}, 1, false, 4000, 2000, 0.25},
      {"tiny view keeps one point", {50, 50}, 1, true, 1000, 1000, 0.001},
      {"clamped to 32", {10096, 10096}, 1, true, 10, 10, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasViewport v = viewport(3, c.view, c.backing);
    v.pan = {12, 34};
    v.followsFit = false;
    v.zoomToFit(c.enlarges, c.documentWidth, c.documentHeight);
    EXPECT_DOUBLE_EQ(v.zoom, c.expected);
    EXPECT_EQ(v.pan, QSizeF(0, 0));
    EXPECT_TRUE(v.followsFit);
    EXPECT_EQ(v.fitEnlarges, c.enlarges);
  }
}

// Before the view has a size there is nothing to divide by. The wish to fit is kept, so that a
// later resize can act on it.
TEST(CanvasViewportTest, ZoomToFitWithoutAViewOnlyRecordsTheChoice) {
  CanvasViewport v = viewport(3, {0, 0});
  v.pan = {12, 34};
  v.followsFit = false;
  v.zoomToFit(true, 100, 100);
  EXPECT_EQ(v.zoom, 3);
  EXPECT_EQ(v.pan, QSizeF(12, 34));
  EXPECT_TRUE(v.followsFit);
  EXPECT_TRUE(v.fitEnlarges);
}

TEST(CanvasViewportTest, InitialState) {
  const CanvasViewport v;
  EXPECT_EQ(v.viewSize, QSizeF(0, 0));
  EXPECT_EQ(v.backingScale, 1);
  EXPECT_EQ(v.zoom, 1);
  EXPECT_EQ(v.pan, QSizeF(0, 0));
  EXPECT_TRUE(v.followsFit);
  EXPECT_FALSE(v.fitEnlarges);
}

// A zero or NaN size or scale would make the fit divide into infinity or NaN, so the old zoom of 3
// has to survive.
TEST(CanvasViewportTest, DegenerateSizesLeaveTheZoomFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double backing;
    double documentWidth, documentHeight;
  } cases[] = {
      {"zero document", 1, 0, 100},
      {"nan document", 1, nan, 100},
      {"nan backing scale", nan, 100, 100},
      {"zero backing scale", 0, 100, 100},
      {"negative backing scale", -2, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasViewport v = viewport(3, {800, 600}, c.backing);
    v.zoomToFit(true, c.documentWidth, c.documentHeight);
    EXPECT_EQ(v.zoom, 3);
    EXPECT_TRUE(v.followsFit);
  }

  // A viewport that cannot map points still takes a new zoom, without panning.
  CanvasViewport broken = viewport(3, {800, 600}, 0);
  // With a backing scale of 0 no document point can be found under the anchor, so there is nothing
  // to hold in place.
  broken.setZoom(2, {10, 10}, 100, 100);
  EXPECT_EQ(broken.zoom, 2);
  EXPECT_EQ(broken.pan, QSizeF(0, 0));
}

// When the zoom is kept, the pan is multiplied by old scale / new scale: going from 2 to 1 turns
// 12,-34 into 24,-68, the same distance in device pixels. A new scale of 0.5 counts as 1, so the
// factor is still 2 and not 4. When refitting, 1096 by 596 less the margin is exactly 1000 by 500,
// giving 1 at scale 1 and 2 at scale 2 if enlarging is allowed.
TEST(CanvasViewportTest, Resize) {
  struct Case {
    const char* name;
    bool followsFit;
    bool fitEnlarges;
    bool noDocument;
    QSizeF newView;
    double newBacking;
    double expectedZoom;
    QSizeF expectedPan;
  } cases[] = {
      {"user zoom keeps the zoom and rescales the pan",
       false,
       false,
       false,
       {1096, 596},
       1,
       3,
       {24, -68}},
      {"no document never refits", true, false, true, {1096, 596}, 1, 3, {24, -68}},
      {"following the fit refits without enlarging", true, false, false, {1096, 596}, 2, 1, {0, 0}},
      {"following an enlarging fit refits enlarged", true, true, false, {1096, 596}, 2, 2, {0, 0}},
      {"scale below one is stored as one", false, false, false, {1096, 596}, 0.5, 3, {24, -68}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasViewport v = viewport(3, {800, 600}, 2);
    v.pan = {12, -34};
    v.followsFit = c.followsFit;
    v.fitEnlarges = c.fitEnlarges;
    v.resize(1000, 500, c.noDocument, c.newView, c.newBacking);
    EXPECT_EQ(v.viewSize, c.newView);
    EXPECT_EQ(v.backingScale, std::max(c.newBacking, 1.0));
    EXPECT_DOUBLE_EQ(v.zoom, c.expectedZoom);
    EXPECT_DOUBLE_EQ(v.pan.width(), c.expectedPan.width());
    EXPECT_DOUBLE_EQ(v.pan.height(), c.expectedPan.height());
    // Resizing never changes the choice itself, even where it refits.
    EXPECT_EQ(v.followsFit, c.followsFit);
  }
}

// The rectangle is not cut to the document: at zoom 2 and backing 2 a point is one document pixel,
// so an 800 by 600 view of a 400 by 300 document starts at -200,-150. In the panned case 400
// points show 200 document pixels, starting at x 100; the pan of 100 points moves that by 50 to x
// 50.
TEST(CanvasViewportTest, VisibleDocumentRect) {
  struct Case {
    const char* name;
    double zoom;
    double backing;
    QSizeF view;
    QSizeF pan;
    QSizeF document;
    QRectF expected;
  };
  const Case cases[] = {
      {"zoomed in on a retina view", 2, 2, {800, 600}, {0, 0}, {400, 300}, {-200, -150, 800, 600}},
      {"whole document at actual pixels", 1, 1, {400, 300}, {0, 0}, {400, 300}, {0, 0, 400, 300}},
      {"panned right shows more of the left",
       2,
       1,
       {400, 300},
       {100, 0},
       {400, 300},
       {50, 75, 200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasViewport v;
    v.zoom = c.zoom;
    v.backingScale = c.backing;
    v.viewSize = c.view;
    v.pan = c.pan;
    EXPECT_EQ(v.visibleDocumentRect(c.document.width(), c.document.height()), c.expected);
  }
}
