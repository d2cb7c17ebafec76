/*
 * Checks which lines attract guides, layer boxes, resize handles, points and selection moves, and
 * from how far away. GuideController::snapLines gathers the x and y lines of the enabled sources,
 * and the other calls pull a value onto a line within reach. The box and handle calls also leave
 * the lines they used in the transform controller's snapGuides. Lines come only from sources that
 * are switched on, so each test enables just the ones it needs after the fixture has turned them
 * off.
 */
#include "session/view/GuideController.h"

#include "model/transform/TransformDrag.h"
#include "session/LayerSessionFixture.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QPainterPath>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr auto verticalAxis = CanvasGuide::Axis::vertical;

/// Snapping to the chosen sources only, at `zoom` and `backing`.
struct SnapSession : LayerSession {
  explicit SnapSession(LayerList layers, int width = 200, int height = 100, double zoom = 1,
                       double backing = 1)
      : LayerSession(std::move(layers), width, height) {
    CanvasViewport viewport;
    viewport.viewSize = {800, 600};
    viewport.zoom = zoom;
    viewport.backingScale = backing;
    session.viewport().setViewport(viewport);
    ToolSettingsController& tools = session.toolSettings();
    // The main switch is on while each source below is off, so nothing attracts until a test picks
    // a source.
    tools.setSnapEnabled(true);
    tools.setShowsGrid(false);
    tools.setSnapToGrid(false);
    tools.setSnapToGuides(false);
    tools.setSnapToLayers(false);
    tools.setSnapToDocumentBounds(false);
  }
  GuideController& guides() { return GuideController::of(session); }
  // Appends to the guides already there, so a test can build up several in a known order.
  void addGuide(const char* name, CanvasGuide::Axis axis, double position) {
    CanvasDocument document = *session.document();
    document.guides.append({idOf(name), axis, position});
    session.setDocument(document);
  }
};

} // namespace

TEST(SnappingTest, SnapLinesBySource) {
  // The lists are compared in order. For the bounds the centre follows both edges, as in 0, 200,
  // 100, while a layer gives near edge, centre, far edge, as in 10, 60, 110.
  struct Case {
    const char* name;
    bool bounds, layers, grid, showsGrid, guides;
    QSet<QUuid> excluded;
    bool centres;
    QList<double> xs, ys;
  } cases[] = {
      {"bounds", true, false, false, false, false, {}, false, {0, 200}, {0, 100}},
      {"bounds with centres",
       true,
       false,
       false,
       false,
       false,
       {},
       true,
       {0, 200, 100},
       {0, 100, 50}},
      {"layers with centres, hidden ones too, folders never",
       false,
       true,
       false,
       false,
       false,
       {},
       true,
       {10, 60, 110, 0, 2, 4},
       {20, 45, 70, 0, 2, 4}},
      {"layers without centres",
       false,
       true,
       false,
       false,
       false,
       {},
       false,
       {10, 110, 0, 4},
       {20, 70, 0, 4}},
      {"an excluded layer adds nothing",
       false,
       true,
       false,
       false,
       false,
       idSetOf({"hidden"}),
       false,
       {10, 110},
       {20, 70}},
      {"the grid only while shown", false, false, true, false, false, {}, false, {}, {}},
      {"the grid", false, false, true, true, false, {}, false, {0, 64, 128, 192}, {0, 64}},
      {"guides", false, false, false, false, true, {}, false, {33.5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first layer starts at x = 10.4 and is 100 wide, yet its lines are expected at 10, 60 and
    // 110, so layer lines are rounded to whole pixels. The folder adds no line in either
    // direction.
    SnapSession s({pixelLayer("layer", std::nullopt, 10.4, 20, 100, 50),
                   hidden(pixelLayer("hidden", std::nullopt, 0, 0, 4, 4)), folderLayer("folder")});
    // This guide is present in each case, so the cases with guides off also show that it is left
    // out. Its 33.5 is kept unrounded, and being vertical it adds an x line only.
    s.addGuide("guide", verticalAxis, 33.5);
    ToolSettingsController& tools = s.session.toolSettings();
    tools.setSnapToDocumentBounds(c.bounds);
    tools.setSnapToLayers(c.layers);
    tools.setSnapToGrid(c.grid);
    tools.setShowsGrid(c.showsGrid);
    // With lines every 64 pixels, the 200 × 100 document gets 0, 64, 128 and 192 across, but only
    // 0 and 64 down.
    tools.setLayoutGrid(LayoutGrid{64, 1});
    tools.setSnapToGuides(c.guides);
    const SnapLineLists lines = s.guides().snapLines(c.excluded, c.centres);
    EXPECT_EQ(lines.xs, c.xs);
    EXPECT_EQ(lines.ys, c.ys);
  }
  // A source is enabled while the main switch is off, and the switch must win.
  SnapSession off({});
  off.session.toolSettings().setSnapToDocumentBounds(true);
  off.session.toolSettings().setSnapEnabled(false);
  EXPECT_TRUE(off.guides().snapLines({}, true).xs.isEmpty());
}

// The reach in document pixels is 10 × backing / zoom: 10 at zoom 1, 40 at zoom 0.25, and 80 at
// zoom 0.25 with a backing scale of 2. The cases sit just either side of that, and the gap of
// exactly 10 at zoom 2 shows that the limit itself still snaps.
TEST(SnappingTest, GuidePositionsSnapWithinTenPointsAtAnyZoom) {
  struct Case {
    const char* name;
    double zoom, backing, gap;
    bool snaps;
  } cases[] = {
      {"9 pixels at zoom 1", 1, 1, 9, true},
      {"11 pixels at zoom 1", 1, 1, 11, false},
      {"39 pixels at zoom 0.25", 0.25, 1, 39, true},
      {"41 pixels at zoom 0.25", 0.25, 1, 41, false},
      {"10 pixels at zoom 2 on a double-density screen", 2, 2, 10, true},
      {"11 pixels at zoom 2 on a double-density screen", 2, 2, 11, false},
      {"79 pixels at zoom 0.25 on a double-density screen", 0.25, 2, 79, true},
      {"81 pixels at zoom 0.25 on a double-density screen", 0.25, 2, 81, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SnapSession s({}, 1000, 800, c.zoom, c.backing);
    s.session.toolSettings().setSnapToGrid(true);
    s.session.toolSettings().setShowsGrid(true);
    s.session.toolSettings().setLayoutGrid(LayoutGrid{500, 1});
    // Measured from the grid line at 500. The largest gap gives 581, still 419 short of the line
    // at 1000, so no other line can take part.
    const double at = 500 + c.gap;
    EXPECT_EQ(s.guides().snappedGuidePosition(verticalAxis, std::nullopt, at), c.snaps ? 500 : at);
  }
}

TEST(SnappingTest, GuideCandidatesInOrder) {
  // A grid line and a layer edge both 5 pixels away: the grid wins.
  SnapSession s({pixelLayer("layer", std::nullopt, 110, 0, 50, 50)}, 301, 100);
  ToolSettingsController& tools = s.session.toolSettings();
  tools.setSnapToGrid(true);
  tools.setShowsGrid(true);
  tools.setLayoutGrid(LayoutGrid{100, 1});
  tools.setSnapToLayers(true);
  // 105 lies midway between the grid line at 100 and the layer's left edge at 110.
  EXPECT_EQ(s.guides().snappedGuidePosition(verticalAxis, std::nullopt, 105), 100);
  tools.setSnapToGrid(false);
  tools.setSnapToDocumentBounds(true);
  // The document's centre is 4.5 away. The layer lines are still on, but the nearest of them, its
  // centre at 135, is 11 away and out of reach.
  EXPECT_EQ(s.guides().snappedGuidePosition(verticalAxis, std::nullopt, 146), 150.5)
      << "the middle of 301 pixels";
  // Its own stored position does not attract a dragged guide; another one does.
  tools.setSnapToDocumentBounds(false);
  tools.setSnapToLayers(false);
  tools.setSnapToGuides(true);
  s.addGuide("self", verticalAxis, 40);
  s.addGuide("other", verticalAxis, 60);
  // The guide's own line at 40 is only 2 away but is left out by its id, and the other at 60 is 18
  // away, so 42 stays. At 55 the other guide is 5 away and attracts.
  EXPECT_EQ(s.guides().snappedGuidePosition(verticalAxis, idOf("self"), 42), 42);
  EXPECT_EQ(s.guides().snappedGuidePosition(verticalAxis, idOf("self"), 55), 60);
  EXPECT_EQ(s.guides().snappedGuidePosition(CanvasGuide::Axis::horizontal, std::nullopt, 55), 55)
      << "guides of the other axis do not attract";
}

TEST(SnappingTest, AMovedBoxSnapsItsClosestEdgeOrCentre) {
  // The box's left edge is 3 pixels from a guide, its centre 2 from the
  // other layer's centre line.
  SnapSession s({pixelLayer("moving", std::nullopt, 0, 0, 40, 40),
                 pixelLayer("other", std::nullopt, 500, 0, 104, 40)},
                1000, 800);
  s.session.toolSettings().setSnapToLayers(true);
  s.session.toolSettings().setSnapToGuides(true);
  s.addGuide("guide", verticalAxis, 527);
  // The box spans 530 to 570 with its centre at 550. The guide at 527 would shift it by -3 and the
  // other layer's centre at 552 by +2, so the smaller shift wins and the left edge lands on 532.
  const LayerTransform box = placement(530, 300, 40, 40);
  // The moved layer is excluded so that its own stored edges do not attract it.
  EXPECT_EQ(s.guides().snapMovedTransform(box, idSetOf({"moving"}), 10).origin, QPointF(532, 300));
  EXPECT_EQ(s.session.transform().snapGuides.xs, QList<double>{552});
  EXPECT_TRUE(s.session.transform().snapGuides.ys.isEmpty());
  // A reach of 1.5 is less than the smallest gap of 2, so the box comes back unchanged and the
  // line shown by the previous call must be cleared.
  EXPECT_EQ(s.guides().snapMovedTransform(box, idSetOf({"moving"}), 1.5), box);
  EXPECT_TRUE(s.session.transform().snapGuides.xs.isEmpty());
  // A turned box snaps the bounds of its turned corners: 40 × 40 turned by
  // 90° keeps its bounds.
  EXPECT_NEAR(s.guides().snapMovedTransform(placement(530, 300, 40, 40, 90), {}, 10).origin.x(),
              532, 1e-9);
  s.session.toolSettings().setSnapEnabled(false);
  EXPECT_EQ(s.guides().snapMovedTransform(box, {}, 10), box);
}

TEST(SnappingTest, AHandleSnapsTheEdgeItMoves) {
  SnapSession s({pixelLayer("box", std::nullopt, 0, 0, 100, 100)}, 1000, 800);
  s.session.toolSettings().setSnapToGuides(true);
  s.addGuide("x", verticalAxis, 150);
  s.addGuide("y", CanvasGuide::Axis::horizontal, 149);
  const QSet<QUuid> box = idSetOf({"box"});

  // The pointer is 3 pixels from the x guide and 4 from the y guide, both within reach, but the
  // handle in the middle of the right edge changes only the width, so y stays at 153.
  const TransformDrag edge{
      placement(0, 0, 100, 100), {100, 50}, TransformDrag::Mode::resize(3), std::nullopt};
  EXPECT_EQ(s.guides().snapResizeHandlePoint(edge, false, false, false, box, {147, 153}, 10),
            QPointF(150, 153))
      << "the right edge handle snaps along x only";

  // The pointer lies on the x guide and 1 pixel from the y guide, yet the y line is expected. The
  // nearest point on the square's diagonal is (149, 149), which lies on the y guide.
  const TransformDrag corner{
      placement(0, 0, 100, 100), {100, 100}, TransformDrag::Mode::resize(4), std::nullopt};
  s.guides().snapResizeHandlePoint(corner, true, false, false, box, {150, 148}, 10);
  EXPECT_TRUE(s.session.transform().snapGuides.xs.isEmpty()) << "proportional: the nearer axis";
  EXPECT_EQ(s.session.transform().snapGuides.ys, QList<double>{149});

  // The pointer is again 3 pixels from the x guide, but the box is turned by 30° and its edge no
  // longer runs along a vertical line, so the point must come back untouched.
  const TransformDrag turned{
      placement(0, 0, 100, 100, 30), {100, 50}, TransformDrag::Mode::resize(3), std::nullopt};
  EXPECT_EQ(s.guides().snapResizeHandlePoint(turned, false, false, false, box, {147, 53}, 10),
            QPointF(147, 53));
  EXPECT_TRUE(s.session.transform().snapGuides.xs.isEmpty());
}

TEST(SnappingTest, PointsAndSelectionMoves) {
  SnapSession s({}, 1000, 800);
  s.session.toolSettings().setSnapToGuides(true);
  s.addGuide("x", verticalAxis, 15);
  // Each axis is handled separately: x moves 3.5 to the guide, while y has no line near it and
  // keeps its fraction.
  EXPECT_EQ(s.guides().snapPoint({18.5, 40.25}, 10), QPointF(15, 40.25));

  // Without a selection origin the offset comes back as given, not even rounded.
  EXPECT_EQ(s.guides().snapSelectionMove({3.4, 0.6}, true, false, 10), QPointF(3.4, 0.6))
      << "no move running";
  QPainterPath outline;
  outline.addRect(10, 10, 20, 20);
  // The offset rounds to (3, 1), which puts the outline's left edge at 13. The guide at 15 adds 2
  // more, giving (5, 1).
  s.session.selectionEdits().selectionMoveOrigin = DocumentSelection{outline, true, 0};
  EXPECT_EQ(s.guides().snapSelectionMove({3.4, 0.6}, true, false, 10), QPointF(5, 1))
      << "whole pixels plus the snap of the left edge";
  // With the two flags swapped the guide no longer pulls x, and only the rounding to whole pixels
  // remains.
  EXPECT_EQ(s.guides().snapSelectionMove({3.4, 0.6}, false, true, 10), QPointF(3, 1));
  // Turning snapping off also ends the rounding, even with both flags set.
  s.session.toolSettings().setSnapEnabled(false);
  EXPECT_EQ(s.guides().snapSelectionMove({3.4, 0.6}, true, true, 10), QPointF(3.4, 0.6));
}
