/*
 * Checks what the canvas draws above its picture: the transform box and its handles, the crop
 * frame, guides, the layout grid and the moving outline of a selection. The geometry tests need no
 * widget: they map a box from document to view points and ask where its handles lie, what a point
 * hits and which cursor belongs there. Further tests show a canvas over a session, change tools,
 * layers, edits or the selection, and read the result from the overlay's state or from drawn
 * frames. Outlines of complex selections are traced in the background, so tests that need one wait
 * for it.
 */
#include "canvas/TransformOverlay.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "canvas/TransformOverlayGeometry.h"

#include "CanvasFixtures.h"
#include "session/layers/LayerSelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace velmora;
using namespace velmora::test;

namespace {

/// Document to view at scale 2 with the document's corner at (30, 40).
const QTransform toView(2, 0, 0, 2, 30, 40);

// Names what a hit test found, so that cases can hold plain strings and failures read well.
// Handles count clockwise from the top left corner: 0, 2, 4 and 6 are the corners, 1, 3, 5 and 7
// the middles of the top, right, bottom and left edges.
std::string modeName(const std::optional<TransformDrag::Mode>& mode) {
  if (!mode)
    return "nothing";
  if (mode->kind == TransformDrag::Mode::Kind::rotate)
    return "rotate";
  if (mode->kind == TransformDrag::Mode::Kind::resize)
    return "resize " + std::to_string(mode->handle);
  return "other";
}

/// Records the rectangles painted in a widget.
struct PaintSpy : QObject {
  // The spy does not own the widget; Qt removes the filter when the spy is destroyed.
  explicit PaintSpy(QWidget& widget) { widget.installEventFilter(this); }
  // Returning false lets the event go on to the widget, so it paints as usual while being
  // recorded. The region is taken apart into its rectangles, since its bounding box could cover
  // areas that were not painted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
        painted.append(rect);
    return false;
  }
  QList<QRect> painted;
};

} // namespace

// Every handle must be the box's own unit point mapped to the view, so the rotation takes effect
// in the document, before the scale of 2 and the shift. The cases include a negative angle, more
// than a full turn, and a box without width, whose left and right handles coincide.
TEST(TransformOverlayGeometryTest, HandlesSitOnTheTurnedBoxWithTheKnobAboveTheTop) {
  struct Case {
    const char* name;
    LayerTransform box;
  } cases[] = {
      {"upright", placement(10, 20, 100, 60)},
      {"turned 90°", placement(10, 20, 100, 60, 90)},
      {"turned -30°", placement(10, 20, 100, 60, -30)},
      {"turned 370°", placement(10, 20, 100, 60, 370)},
      {"zero width", placement(10, 20, 0, 60, 15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TransformOverlayGeometry geometry = TransformOverlayGeometry::box(c.box, toView);
    ASSERT_EQ(geometry.handles.size(), 8);
    EXPECT_TRUE(geometry.showsRotation);
    for (int i = 0; i < 8; ++i) {
      const auto [u, v] = transformHandleUnitPoints[static_cast<std::size_t>(i)];
      const QPointF expected = toView.map(c.box.unitPoint(u, v));
      EXPECT_NEAR(geometry.handles[i].x(), expected.x(), 1e-9) << i;
      EXPECT_NEAR(geometry.handles[i].y(), expected.y(), 1e-9) << i;
    }
    // 28 points out from the top edge's middle, away from the centre, at any zoom.
    const QPointF knob = geometry.rotationHandle - geometry.handles[1];
    // The distance is measured in view points: the scale of 2 must not turn it into 56.
    EXPECT_NEAR(std::hypot(knob.x(), knob.y()), 28, 1e-9);
    const QPointF down = geometry.handles[5] - geometry.handles[1];
    // The knob must point exactly against the direction from top to bottom. Each case is 60 high,
    // 120 in the view, so the product comes to -28 × 120 = -3360. A box without height would give
    // no such direction.
    if (c.box.size.height() > 0)
      EXPECT_NEAR(QPointF::dotProduct(knob, down), -28 * std::hypot(down.x(), down.y()), 1e-6);
  }
  // Flips play no part; 370° is 10°.
  LayerTransform flipped = placement(10, 20, 100, 60, 25);
  // Handles keep their places when the picture inside the box is mirrored, so the geometries with
  // and without flips compare equal.
  flipped.flipX = true;
  flipped.flipY = true;
  EXPECT_EQ(TransformOverlayGeometry::box(flipped, toView),
            TransformOverlayGeometry::box(placement(10, 20, 100, 60, 25), toView));
  const TransformOverlayGeometry turned =
      TransformOverlayGeometry::box(placement(0, 0, 50, 50, 370), toView);
  const TransformOverlayGeometry ten =
      TransformOverlayGeometry::box(placement(0, 0, 50, 50, 10), toView);
  // Compared by distance, because the sines and cosines of 370° and 10° may differ in their last
  // digits.
  for (int i = 0; i < 8; ++i)
    EXPECT_NEAR(QLineF(turned.handles[i], ten.handles[i]).length(), 0, 1e-9);
}

TEST(TransformOverlayGeometryTest, HitTestingFindsEveryHandleTheKnobAndTheEdges) {
  // In view points: the box (100, 100)–(300, 220) at scale 1, turned and flipped.
  for (const double rotation : {0.0, 35.0, -120.0}) {
    for (const bool flip : {false, true}) {
      SCOPED_TRACE(::testing::Message() << rotation << "°" << (flip ? " flipped" : ""));
      LayerTransform box = placement(100, 100, 200, 120, rotation);
      box.flipX = flip;
      const TransformOverlayGeometry g = TransformOverlayGeometry::box(box, QTransform());
      // The cases take their offsets from the turned box itself, so one table serves every
      // rotation. The vector outward is one point long and leaves the box through the top edge;
      // along is one point long and follows that edge, whose length is the box's width of 200.
      const QPointF out = g.rotationHandle - g.handles[1];
      const QPointF outward = out / std::hypot(out.x(), out.y());
      const QPointF along = (g.handles[2] - g.handles[0]) / 200;
      // The reach is 10 points around the knob, the handles and the edges; (-7, 7) from handle 4
      // is about 9.9 away and still hits. Midway to the knob, 14 points from both knob and box,
      // nothing is hit. Where a corner and an edge are both in reach the corner wins, as 9 points
      // along the top edge. An edge does not go on past its corners, so 11 points beyond handle 0
      // miss.
      struct Case {
        const char* name;
        QPointF at;
        std::string hit;
      } cases[] = {
          {"the knob", g.rotationHandle, "rotate"},
          {"9.9 points beyond the knob", g.rotationHandle + 9.9 * outward, "rotate"},
          {"10.1 points beyond the knob", g.rotationHandle + 10.1 * outward, "nothing"},
          {"between knob and box", g.handles[1] + 14 * outward, "nothing"},
          {"handle 0", g.handles[0], "resize 0"},
          {"near handle 1", g.handles[1] + 6 * outward, "resize 1"},
          {"handle 2", g.handles[2], "resize 2"},
          {"handle 3", g.handles[3], "resize 3"},
          {"near handle 4", g.handles[4] + QPointF(-7, 7), "resize 4"},
          {"handle 5", g.handles[5], "resize 5"},
          {"handle 6", g.handles[6], "resize 6"},
          {"handle 7", g.handles[7], "resize 7"},
          {"the top edge", g.handles[0] + 50 * along + 8 * outward, "resize 1"},
          {"the top edge near a corner", g.handles[0] + 9 * along, "resize 0"},
          {"the bottom edge", g.handles[6] + 150 * along - 8 * outward, "resize 5"},
          {"the right edge", (g.handles[2] + g.handles[3]) / 2 + 9 * along, "resize 3"},
          {"the left edge", (g.handles[6] + g.handles[7]) / 2 - 9 * along, "resize 7"},
          {"inside", (g.handles[0] + g.handles[4]) / 2, "nothing"},
          {"beyond an edge's end", g.handles[0] - 11 * along, "nothing"},
      };
      for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modeName(g.hitTest(c.at)), c.hit);
      }
    }
  }
  // Handles on one point: the lowest index wins; a zero-length edge never hits.
  const TransformOverlayGeometry thin =
      TransformOverlayGeometry::box(placement(100, 100, 0, 120), QTransform());
  // Handles 0, 1 and 2 all lie at (100, 100), and 3 and 7 both lie at (100, 160), 3 points from
  // the second position.
  EXPECT_EQ(modeName(thin.hitTest({100, 100})), "resize 0");
  EXPECT_EQ(modeName(thin.hitTest({103, 160})), "resize 3") << "the right edge before the left";
  // A distortion has no knob.
  const TransformOverlayGeometry quad = TransformOverlayGeometry::corners(
      {QPointF(100, 100), QPointF(300, 90), QPointF(320, 260), QPointF(90, 230)}, QTransform());
  EXPECT_FALSE(quad.showsRotation);
  // The edge handles of a distortion are the middles between its corners: (100, 100) and (300, 90)
  // give (200, 95).
  EXPECT_EQ(quad.handles[1], QPointF(200, 95));
  // 28 points above the top middle, where an upright box would have its knob.
  EXPECT_EQ(modeName(quad.hitTest({200, 95 - 28})), "nothing");
  EXPECT_EQ(modeName(quad.hitTest({320, 260})), "resize 4");
  // The middle between the left corners (90, 230) and (100, 100).
  EXPECT_EQ(modeName(quad.hitTest({95, 165})), "resize 7");
}

// Each 45° of rotation moves the cursors on by one handle, with the angle rounded to the nearest
// step. At -30° that is one step back, so handle 0 takes the horizontal cursor that handle 7 has
// when upright. 200° is 4.4 steps, rounded to 4, and since opposite handles share a cursor its row
// equals that of 0°.
TEST(TransformOverlayGeometryTest, ResizeCursorsTurnWithTheBoxInStepsOf45Degrees) {
  using enum Qt::CursorShape;
  struct Case {
    double rotation;
    Qt::CursorShape shapes[8];
  } cases[] = {
      {0,
       {SizeFDiagCursor, SizeVerCursor, SizeBDiagCursor, SizeHorCursor, SizeFDiagCursor,
        SizeVerCursor, SizeBDiagCursor, SizeHorCursor}},
      {45,
       {SizeVerCursor, SizeBDiagCursor, SizeHorCursor, SizeFDiagCursor, SizeVerCursor,
        SizeBDiagCursor, SizeHorCursor, SizeFDiagCursor}},
      {90,
       {SizeBDiagCursor, SizeHorCursor, SizeFDiagCursor, SizeVerCursor, SizeBDiagCursor,
        SizeHorCursor, SizeFDiagCursor, SizeVerCursor}},
      {-30,
       {SizeHorCursor, SizeFDiagCursor, SizeVerCursor, SizeBDiagCursor, SizeHorCursor,
        SizeFDiagCursor, SizeVerCursor, SizeBDiagCursor}},
      {200,
       {SizeFDiagCursor, SizeVerCursor, SizeBDiagCursor, SizeHorCursor, SizeFDiagCursor,
        SizeVerCursor, SizeBDiagCursor, SizeHorCursor}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rotation << "°");
    const TransformOverlayGeometry g =
        TransformOverlayGeometry::box(placement(0, 0, 100, 80, c.rotation), toView);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(g.resizeCursor(i).shape(), c.shapes[i]) << "handle " << i;
  }
}

TEST(TransformOverlayTest, TheBoxFramesWhatTheMoveToolWouldTransform) {
  EditorSession session;
  ImageLayer picture = pixelLayer("picture", std::nullopt, 20, 30, 100, 50);
  ImageLayer other = pixelLayer("other", std::nullopt, 150, 10, 40, 40);
  ImageLayer folder = folderLayer("folder");
  ImageLayer inside = pixelLayer("inside", idOf("folder"), 0, 0, 10, 10);
  // The order matters to the cases further down, which edit layers by index: 0 is the picture, 2
  // the folder that holds the inside layer.
  session.setDocument(testDocument({picture, other, folder, inside}, 400, 300));
  ShownCanvas shown(session);
  TransformOverlay& overlay = shown.view.transformOverlay();
  LayerSelectionController& layers = session.layerSelection();
  ToolSettingsController& tools = session.toolSettings();
  TransformController& transform = session.transform();
  // Reads the current transform on each call. That transform is empty without a document, so this
  // may be used only while one is set.
  const auto geometryOf = [&](const LayerTransform& box) {
    return TransformOverlayGeometry::box(box, *overlay.documentToViewTransform());
  };
  layers.setActiveLayerID(idOf("picture"));
  layers.setSelectedLayerIDs({idOf("picture")});
  EXPECT_EQ(overlay.transformOverlayGeometry(), geometryOf(picture.transform));

  tools.setTool(NavigationTool::brush);
  EXPECT_FALSE(overlay.transformOverlayGeometry()) << "only with the move tool";
  tools.setTool(NavigationTool::move);

  // Hidden transform controls show only a persistent edit.
  tools.setShowsTransformControls(false);
  EXPECT_FALSE(overlay.transformOverlayGeometry());
  TransformEdit edit;
  edit.layerID = idOf("picture");
  // The draft differs from the layer's own transform, so the comparison below shows which of the
  // two the box follows.
  edit.draft = placement(25, 30, 90, 60, 20);
  transform.setTransformEdit(edit);
  EXPECT_FALSE(overlay.transformOverlayGeometry());
  edit.persistent = true;
  transform.setTransformEdit(edit);
  EXPECT_EQ(overlay.transformOverlayGeometry(), geometryOf(edit.draft));
  tools.setShowsTransformControls(true);

  // A distortion shows its corners without a knob.
  edit.corners =
      std::array<QPointF, 4>{QPointF(20, 30), QPointF(130, 20), QPointF(120, 90), QPointF(25, 80)};
  transform.setTransformEdit(edit);
  ASSERT_TRUE(overlay.transformOverlayGeometry());
  EXPECT_FALSE(overlay.transformOverlayGeometry()->showsRotation);
  // Ends the edit, so that the box follows the selected layers again.
  transform.setTransformEdit(std::nullopt);

  // Several layers: the box around them all.
  layers.setSelectedLayerIDs({idOf("picture"), idOf("other")});
  // The picture covers 20 to 120 by 30 to 80, the other layer 150 to 190 by 10 to 50. Together
  // they span 20 to 190 by 10 to 80, which is 170 wide and 70 high.
  EXPECT_EQ(overlay.transformOverlayGeometry(), geometryOf(placement(20, 10, 170, 70)));
  layers.setSelectedLayerIDs({idOf("picture")});

  // Each case breaks one condition for a box. A folder's visibility counts for the layers inside
  // it, even though such a layer is itself still visible.
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> change;
    const char* active;
  } none[] = {
      {"a hidden layer", [](CanvasDocument& d) { d.layers.edit(0).isVisible = false; }, "picture"},
      {"a layer in a hidden folder", [](CanvasDocument& d) { d.layers.edit(2).isVisible = false; },
       "inside"},
      {"a layer without pixels", [](CanvasDocument& d) { d.layers.edit(0).asset.reset(); },
       "picture"},
  };
  for (const auto& c : none) {
    SCOPED_TRACE(c.name);
    // Starts again from the unchanged layers, so that no case inherits the change of another.
    CanvasDocument document = testDocument({picture, other, folder, inside}, 400, 300);
    c.change(document);
    session.setDocument(document);
    // Selected anew after the document is replaced, so that a lost selection cannot be the reason
    // why no box appears.
    layers.setActiveLayerID(idOf(c.active));
    layers.setSelectedLayerIDs({idOf(c.active)});
    EXPECT_FALSE(overlay.transformOverlayGeometry());
  }
  // With no document there is no page to map, so the transform is empty as well as the box.
  session.setDocument(std::nullopt);
  EXPECT_FALSE(overlay.transformOverlayGeometry());
  EXPECT_FALSE(overlay.documentToViewTransform());
}

TEST(TransformOverlayTest, TheMoveToolShowsTheHandlesCursors) {
  EditorSession session;
  session.setDocument(
      testDocument({pixelLayer("picture", std::nullopt, 40, 40, 120, 80)}, 300, 200));
  session.layerSelection().setActiveLayerID(idOf("picture"));
  session.layerSelection().setSelectedLayerIDs({idOf("picture")});
  ShownCanvas shown(session);
  // Set before the geometry is read, because handles are in view points and a zoom moves them.
  // Mouse events use the same points, so handles serve directly as pointer positions.
  session.viewport().setZoom(1);
  const std::optional<TransformOverlayGeometry> g =
      shown.view.transformOverlay().transformOverlayGeometry();
  ASSERT_TRUE(g);
  moveTo(shown.view, g->handles[0]);
  EXPECT_EQ(shown.view.cursor().shape(), Qt::SizeFDiagCursor);
  moveTo(shown.view, g->handles[3] + QPointF(4, 0));
  EXPECT_EQ(shown.view.cursor().shape(), Qt::SizeHorCursor);
  moveTo(shown.view, g->rotationHandle);
  // The rotation cursor is a pixmap, so its shape() would not tell it from another pixmap cursor.
  // Equal cache keys mean that the view uses the very pixmap CanvasCursors hands out for this
  // pixel ratio, not a copy drawn anew.
  EXPECT_EQ(shown.view.cursor().hotSpot(),
            CanvasCursors::rotate(shown.view.devicePixelRatioF()).hotSpot());
  EXPECT_EQ(shown.view.cursor().pixmap().cacheKey(),
            CanvasCursors::rotate(shown.view.devicePixelRatioF()).pixmap().cacheKey());
  // The middle between two opposite corners is the centre of the box, out of reach of its handles
  // and edges.
  moveTo(shown.view, (g->handles[0] + g->handles[4]) / 2);
  EXPECT_EQ(shown.view.cursor().pixmap().cacheKey(),
            CanvasCursors::moveArrows(shown.view.devicePixelRatioF()).pixmap().cacheKey());
}

// Follows the crop rectangle from the document to view points, then to its handles, then to the
// areas around them that belong to each handle.
TEST(TransformOverlayTest, CropRectangleHandlesAndRegions) {
  EditorSession session;
  session.setDocument(documentOf(200, 150, {}));
  ShownCanvas shown(session);
  session.viewport().setZoom(2);
  TransformOverlay& overlay = shown.view.transformOverlay();
  EXPECT_FALSE(overlay.cropRectInView()) << "only with the crop tool";
  session.toolSettings().setTool(NavigationTool::crop);
  // Read after the zoom is set, since a later zoom would make it stale. It hides the constant of
  // the same name for the rest of this test.
  const QTransform toView = *overlay.documentToViewTransform();
  // Without a crop rectangle the whole canvas.
  EXPECT_EQ(*overlay.cropRectInView(), toView.mapRect(QRectF(0, 0, 200, 150)));
  session.transform().setCropRect(QRectF(10, 20, 8, 40));
  const QRectF r = *overlay.cropRectInView();
  EXPECT_EQ(r, toView.mapRect(QRectF(10, 20, 8, 40)));
  const QList<QPointF> h = overlay.cropHandles();
  ASSERT_EQ(h.size(), 8);
  EXPECT_EQ(h[0], r.topLeft());
  EXPECT_EQ(h[3], QPointF(r.right(), r.center().y()));
  EXPECT_EQ(h[5], QPointF(r.center().x(), r.bottom()));
  const QList<std::pair<int, QRectF>> regions = overlay.cropHandleRegions();
  ASSERT_EQ(regions.size(), 8);
  // The corners come first, then the top and bottom strips, then the right and left ones.
  const int order[] = {0, 2, 4, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(regions[i].first, order[i]);
  // A corner's area reaches 10 points to each side of its handle.
  EXPECT_EQ(regions[0].second, QRectF(h[0] - QPointF(10, 10), QSizeF(20, 20)));
  // 16 points wide: the top and bottom strips have no width left; the sides do.
  EXPECT_EQ(regions[4].second.width(), 0);
  EXPECT_EQ(regions[5].second.width(), 0);
  // A strip runs between two corner areas and so loses 10 points at each end. The crop is 80
  // points high, which leaves 60 for the sides; 16 wide less 20 stops at 0 instead of going
  // negative.
  EXPECT_EQ(regions[6].second, QRectF(h[3].x() - 10, r.top() + 10, 20, r.height() - 20));
}

TEST(TransformOverlayTest, OverlaysAreDrawnOverTheCachedPicture) {
  EditorSession session;
  ImageLayer layer = pixelLayer("picture", std::nullopt, 0, 0, 200, 150);
  session.setDocument(testDocument({layer}, 200, 150));
  session.layerSelection().setActiveLayerID(idOf("picture"));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  // Handles are in view points but frames in device pixels; multiplying by this factor leads from
  // one to the other.
  const double b = session.viewport().viewport().backingScale;
  // Taken before guides and grid are turned on, as the reference for clear paper.
  const QImage plain = shown.frame();
  // At zoom 1 a document pixel is a device pixel, whatever the screen's scale.
  const QRgb paper = plain.pixel(origin + QPoint(100, 70));
  const auto at = [&](const QImage& frame, QPointF document) {
    return frame.pixel(origin + document.toPoint());
  };

  // A guide crosses the whole view, beyond the page; a layout grid line only the page.
  CanvasDocument document = *session.document();
  document.guides = {CanvasGuide{QUuid::createUuid(), CanvasGuide::Axis::vertical, 50}};
  session.setDocument(document);
  session.toolSettings().setShowsGrid(true);
  QImage frame = shown.frame();
  const QRgb guide = at(frame, {50, 100});
  EXPECT_GT(qGreen(guide), qRed(guide) + 100) << "cyan";
  // Row 2 of the frame lies near the top of the view, above the page.
  const QRgb beyond = frame.pixel(origin.x() + 50, 2);
  EXPECT_GT(qGreen(beyond), qRed(beyond) + 100) << "over the backdrop too";
  // The grid has major lines every 64 pixels and subdivisions every 8, so 64 is on a line and 70
  // falls between 64 and 72.
  EXPECT_NE(at(frame, {64, 100}), paper) << "a grid line";
  EXPECT_EQ(at(frame, {70, 100}), paper);

  // The transform box: white handles framed in the accent colour.
  const std::optional<TransformOverlayGeometry> g =
      shown.view.transformOverlay().transformOverlayGeometry();
  ASSERT_TRUE(g);
  EXPECT_EQ(frame.pixel((g->handles[4] * b).toPoint()), qRgb(255, 255, 255));
  EXPECT_EQ(frame.pixel((g->rotationHandle * b).toPoint()), qRgb(255, 255, 255));

  // The crop tool darkens what lies outside the crop instead, and draws no box.
  session.toolSettings().setShowsGrid(false);
  session.toolSettings().setTool(NavigationTool::crop);
  // The crop spans 20 to 110 both ways: (150, 130) lies outside it, (40, 45) inside and (110, 60)
  // on its right edge.
  session.transform().setCropRect(QRectF(20, 20, 90, 90));
  frame = shown.frame();
  const QRgb outside = at(frame, {150, 130});
  // Outside the crop 40 % of the brightness is left: a red of 255 becomes 102, give or take 2.
  EXPECT_NEAR(qRed(outside), qRed(paper) * 0.4, 2);
  EXPECT_EQ(at(frame, {40, 45}), paper) << "inside stays clear";
  EXPECT_EQ(at(frame, {110, 60}), qRgb(255, 255, 255)) << "the frame's right edge";
  // The same spot was white while the move tool showed the knob there.
  EXPECT_NE(frame.pixel((g->rotationHandle * b).toPoint()), qRgb(255, 255, 255)) << "no box";
}

TEST(TransformOverlayTest, AntsRunAlongASelectionWithAHole) {
  EditorSession session;
  CanvasDocument document =
      testDocument({pixelLayer("picture", std::nullopt, 0, 0, 200, 150)}, 200, 150);
  // A frame: the outer square clockwise, the hole the other way.
  QPainterPath ring;
  ring.addRect(20, 20, 120, 100);
  QPainterPath hole;
  hole.moveTo(60, 50);
  hole.lineTo(60, 90);
  hole.lineTo(100, 90);
  hole.lineTo(100, 50);
  hole.closeSubpath();
  ring.addPath(hole);
  // Under the winding rule a hole must run against the outer outline: inside it the two count +1
  // and -1, which makes 0 and so not selected. Run the same way they would add up to 2 and the
  // hole would be filled.
  ring.setFillRule(Qt::WindingFill);
  document.selection = DocumentSelection{ring, true, 0};
  session.setDocument(document);
  // Keeps the transform box away, whose white handles could pass for ants.
  session.toolSettings().setTool(NavigationTool::hand);
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const QImage frame = shown.frame();
  // Ants alternate between pure black and pure white, so every pixel along an outline must be one
  // or the other, whatever the phase.
  const auto isAnt = [](QRgb pixel) {
    return pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
  };
  const auto pixel = [&](QPointF document) { return frame.pixel(origin + document.toPoint()); };
  // These columns leave out the hole's corners at 60 and 100. They also lie on the outer top edge,
  // which runs from 20 to 140.
  for (int x = 62; x < 98; ++x) {
    EXPECT_TRUE(isAnt(pixel({double(x), 50}))) << "the hole's top edge at " << x;
    EXPECT_TRUE(isAnt(pixel({double(x), 20}))) << "the outer top edge at " << x;
  }
  for (int y = 52; y < 88; ++y)
    EXPECT_TRUE(isAnt(pixel({60, double(y)}))) << "the hole's left edge at " << y;
  EXPECT_FALSE(isAnt(pixel({80, 70}))) << "inside the hole";
  EXPECT_FALSE(isAnt(pixel({40, 70}))) << "inside the frame";
}

// The hand tool and a finished picture leave the moving ants as the reason to repaint, so whatever
// is painted after that must stay within their bounds.
TEST(TransformOverlayTest, AnAntsStepRepaintsOnlyTheirBounds) {
  EditorSession session;
  CanvasDocument document =
      testDocument({pixelLayer("picture", std::nullopt, 0, 0, 300, 200)}, 300, 200);
  QPainterPath path;
  path.addRect(30, 40, 50, 30);
  document.selection = DocumentSelection{path, true, 0};
  session.setDocument(document);
  session.toolSettings().setTool(NavigationTool::hand);
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  shown.waitForPicture();
  // Let the first frames settle, then watch the steps.
  QApplication::processEvents();
  // Installed only now, because the first full paints would be recorded too and break the checks
  // below.
  PaintSpy overlay(shown.view.transformOverlay());
  PaintSpy canvas(shown.view);
  const double phase = shown.view.transformOverlay().antsPhase();
  // Both conditions are needed: the phase may change before the repaint it asks for has been
  // delivered.
  ASSERT_TRUE(waitUntil([&] {
    return shown.view.transformOverlay().antsPhase() != phase && !overlay.painted.isEmpty();
  }));
  const QRect bounds = shown.view.transformOverlay().antsRect();
  // The selected area is 50 by 30, or 1,500 at a scale of one point a pixel. The limit of 3,600
  // leaves room for a margin but not for the page's 60,000.
  EXPECT_LT(bounds.width() * bounds.height(), 60 * 40 * 1.5);
  for (const QRect& rect : overlay.painted)
    EXPECT_TRUE(bounds.contains(rect)) << "overlay painted outside the ants";
  // The same bounds serve for both widgets, which relies on the overlay sharing the view's origin.
  for (const QRect& rect : canvas.painted)
    EXPECT_TRUE(bounds.contains(rect)) << "canvas painted outside the ants";
  EXPECT_TRUE(shown.view.isPictureReady()) << "no composite was asked for";
}

TEST(TransformOverlayTest, ComplexSelectionsHaveAntsAlongASimplifiedOutline) {
  // The scale is the zoom rounded up to a power of two and kept between 1/4096 and 1: 0.3 lies
  // between 0.25 and 0.5 and gives 0.5, while 0.25 stays as it is.
  EXPECT_EQ(TransformOverlay::antsOutlineScale(0.3), 0.5);
  EXPECT_EQ(TransformOverlay::antsOutlineScale(0.25), 0.25);
  EXPECT_EQ(TransformOverlay::antsOutlineScale(0.9), 1);
  EXPECT_EQ(TransformOverlay::antsOutlineScale(3), 1);
  EXPECT_EQ(TransformOverlay::antsOutlineScale(1e-6), 1.0 / 4096);

  // Squares of 2 pixels, 3 apart: 20,000 elements exactly is not complex; one more is.
  const auto grid = [](int elements) {
    // A short polyline along the bottom first makes up the count.
    const int squares = (elements - 2) / 5;
    // A rectangle takes 5 path elements. For 20,000 that makes 3,999 squares with 19,995 elements,
    // and the polyline supplies the other 5; for 20,001 it supplies 6.
    QPainterPath path;
    path.moveTo(0, 399);
    for (int i = 1; i < elements - 5 * squares; ++i)
      path.lineTo(i, 399);
    int made = 0;
    for (int y = 0; made < squares; y += 3)
      for (int x = 0; x < 600 && made < squares; x += 3, ++made)
        path.addRect(x, y, 2, 2);
    return path;
  };
  EditorSession session;
  CanvasDocument document = testDocument({}, 600, 400);
  document.selection = DocumentSelection{grid(20'000), true, 0};
  session.setDocument(document);
  ShownCanvas shown(session);
  TransformOverlay& overlay = shown.view.transformOverlay();
  session.viewport().setZoom(0.3);
  // There at once although the zoom is below 1: up to the limit nothing has to be traced.
  ASSERT_TRUE(overlay.antsPath(document.selection->path));
  EXPECT_FALSE(overlay.antsSourceIsComplex());

  const QPainterPath complex = grid(20'001);
  ASSERT_EQ(complex.elementCount(), 20'001);
  document.selection = DocumentSelection{complex, true, 0};
  session.setDocument(document);
  session.viewport().setZoom(2);
  const std::optional<QPainterPath> full = overlay.antsPath(complex);
  EXPECT_TRUE(overlay.antsSourceIsComplex());
  ASSERT_TRUE(full);
  EXPECT_EQ(full->elementCount(), complex.elementCount()) << "zoomed in: the path itself";

  // Zoomed out the first outline is made off the main thread; none shows meanwhile.
  session.viewport().setZoom(0.3 * session.viewport().viewport().backingScale / 2);
  // The zoom just set, worked out from the widget's own ratio. At a ratio of 1 it is 0.15, which
  // rounds up to an outline scale of 0.25.
  const double device = 0.3 * shown.view.devicePixelRatioF() / 2;
  EXPECT_FALSE(overlay.antsPath(complex));
  EXPECT_EQ(overlay.antsPendingStep(), TransformOverlay::antsOutlineScale(device));
  // The level scale has a value once a traced outline has arrived.
  ASSERT_TRUE(waitUntil([&] { return overlay.antsLevelScale().has_value(); }));
  const std::optional<QPainterPath> outline = overlay.antsPath(complex);
  ASSERT_TRUE(outline);
  // Fewer elements are the point of the outline; in exchange its sides may be off by 2 document
  // pixels.
  EXPECT_LT(outline->elementCount(), complex.elementCount());
  EXPECT_NEAR(outline->boundingRect().left(), complex.boundingRect().left(), 2);
  EXPECT_NEAR(outline->boundingRect().right(), complex.boundingRect().right(), 2);
  EXPECT_FALSE(overlay.antsPendingStep());

  // Zooming further out keeps the outline shown until the coarser one arrives.
  session.viewport().setZoom(0.05);
  // A zoom of 0.05 rounds up to 1/16, so a coarser outline is wanted. Until it comes the finer one
  // is returned instead of nothing.
  EXPECT_TRUE(overlay.antsPath(complex));
  EXPECT_TRUE(overlay.antsPendingStep());

  // A new selection drops the outline of the old one.
  document.selection = DocumentSelection{grid(20'006), true, 0};
  session.setDocument(document);
  // The new path is complex too, so its own outline has to be traced first. The old one must not
  // stand in for it, as it would show ants around the wrong area.
  EXPECT_FALSE(overlay.antsPath(document.selection->path));
  EXPECT_FALSE(overlay.antsLevelScale());
}

TEST(TransformOverlayTest, ASimplifiedOutlineKeepsHolesAndStaysWithinTheCanvas) {
  // The hole runs the other way round, as in every selection path.
  QPainterPath ring;
  // The outer rectangle runs from -40 to 200, past the canvas on both sides, while the hole lies
  // well within the canvas.
  ring.addRect(-40, 10, 240, 100);
  ring.moveTo(60, 40);
  ring.lineTo(60, 80);
  ring.lineTo(100, 80);
  ring.lineTo(100, 40);
  ring.closeSubpath();
  struct Case {
    double scale;
  } cases[] = {{1}, {0.5}, {0.125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    std::optional<QPainterPath> outline =
        TransformOverlay::simplifiedOutline(ring, QRectF(0, 0, 150, 120), c.scale);
    ASSERT_TRUE(outline);
    // contains() follows the fill rule. With winding the hole stays open only if its simplified
    // outline still runs against the outer one.
    outline->setFillRule(Qt::WindingFill);
    const QRectF bounds = outline->boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-9) << "cut to the canvas";
    // The allowed error is one pixel at the reduced scale. At 0.125 that is 8 document pixels, and
    // the canvas edge falls at 18.75, between two whole pixels.
    EXPECT_NEAR(bounds.right(), 150, 1 / c.scale);
    EXPECT_TRUE(outline->contains(QPointF(30, 60)));
    EXPECT_FALSE(outline->contains(QPointF(80, 60))) << "the hole stays a hole";
  }
  // The ring ends at x = 200, so a canvas area that starts at 300 shares nothing with it and the
  // result is empty.
  EXPECT_FALSE(TransformOverlay::simplifiedOutline(ring, QRectF(300, 300, 10, 10), 0.5))
      << "nothing on the canvas";
}

TEST(TransformOverlayTest, TheLayoutGridShowsSubdivisionsOnlyWhenFourPointsApart) {
  EditorSession session;
  ImageLayer layer = pixelLayer("paper", std::nullopt, 0, 0, 200, 150);
  // White paper and black lines make the samples easy to judge: white means no line, black a solid
  // one, and anything between a lighter mark.
  layer.asset = filledAsset(200, 150, qRgb(255, 255, 255));
  session.setDocument(testDocument({layer}, 200, 150));
  session.toolSettings().setTool(NavigationTool::hand);
  ShownCanvas shown(session);
  ToolSettingsController& tools = session.toolSettings();
  GridAppearance black;
  black.preset = GridAppearance::Preset::black;
  black.opacity = 250;
  tools.setGridAppearance(black);
  tools.setShowsGrid(true);
  const double b = session.viewport().viewport().backingScale;
  // Device pixels of the column at document x, over rows of the page between
  // its first two horizontal major lines (where another line crosses).
  const auto column = [&](double zoom, double x) {
    // The zoom passed in counts points per document pixel; the factor b turns it into the device
    // pixels per document pixel that the viewport expects.
    session.viewport().setZoom(zoom * b);
    const QImage frame = shown.frame();
    const QPoint origin = shown.view.documentOriginInDevicePixels();
    QList<QRgb> pixels;
    for (int y = 20; y < 60; ++y)
      pixels.append(
          frame.pixel(origin.x() + qRound(x * zoom * b), origin.y() + qRound(y * zoom * b)));
    return pixels;
  };
  const auto all = [](const QList<QRgb>& pixels, QRgb pixel) {
    return std::all_of(pixels.begin(), pixels.end(), [&](QRgb p) { return p == pixel; });
  };
  const auto some = [](const QList<QRgb>& pixels, QRgb pixel) {
    return std::any_of(pixels.begin(), pixels.end(), [&](QRgb p) { return p == pixel; });
  };
  // 64 pixels, 8 subdivisions: at 1 point a pixel a solid major line at
  // full opacity (above 100 % counts as 100 %) and dotted subdivisions.
  EXPECT_TRUE(all(column(1, 64), qRgb(0, 0, 0)));
  // 64 / 8 = 8, so 72 is the first subdivision after the major line at 64.
  const QList<QRgb> subdivision = column(1, 72);
  EXPECT_TRUE(some(subdivision, qRgb(255, 255, 255))) << "dotted";
  EXPECT_FALSE(some(subdivision, qRgb(0, 0, 0))) << "lighter than the major lines";
  // Together with the checks above: some pixels are marked and some are left as paper, but none is
  // fully black.
  EXPECT_FALSE(all(subdivision, qRgb(255, 255, 255)));
  // At half a point a pixel subdivisions stand 4 points apart; below, none.
  EXPECT_FALSE(all(column(0.5, 72), qRgb(255, 255, 255)));
  // Subdivisions would stand 8 × 0.45 = 3.6 points apart and are left out, while the major line at
  // 128 stays.
  EXPECT_TRUE(all(column(0.45, 72), qRgb(255, 255, 255)));
  EXPECT_TRUE(all(column(0.45, 128), qRgb(0, 0, 0)));

  // Absurd settings draw what fits on the screen, never a line per subdivision.
  tools.setLayoutGrid(LayoutGrid{1, 1'000'000});
  // Column 71 is on no line of the former grid, so black there can only come from the new one.
  EXPECT_TRUE(all(column(1, 71), qRgb(0, 0, 0))) << "a line every pixel";
  EXPECT_TRUE(all(column(0.25, 71), qRgb(0, 0, 0))) << "lines closer than a pixel cover the page";
}

TEST(TransformOverlayTest, AnOutlineThatCannotBeMadeIsNotTracedAgainForItsSelection) {
  // A complex selection wholly beside the canvas: no outline can be traced.
  QPainterPath beside;
  for (int i = 0; i < 4'100; ++i)
    beside.addRect(700 + (i % 60) * 3, (i / 60) * 3, 2, 2);
  // 4,100 rectangles of 5 elements make 20,500, above the limit for a plain path. They start at x
  // = 700, beyond the canvas's width of 600.
  ASSERT_GT(beside.elementCount(), 20'000);
  EditorSession session;
  CanvasDocument document = testDocument({}, 600, 400);
  document.selection = DocumentSelection{beside, true, 0};
  session.setDocument(document);
  ShownCanvas shown(session);
  TransformOverlay& overlay = shown.view.transformOverlay();
  session.viewport().setZoom(0.1);
  // The view's own repaints may have traced it already: wait until a trace
  // was started and has ended.
  ASSERT_TRUE(waitUntil([&] {
    // Asking for the path can start a trace, so the wait asks again on each turn instead of
    // relying on a repaint.
    overlay.antsPath(beside);
    return overlay.antsTraceCount() > 0 && !overlay.antsPendingStep();
  }));
  const int traces = overlay.antsTraceCount();
  EXPECT_GE(traces, 1);
  // Repainting needs the ants' path again. If the overlay did not remember that this selection has
  // no outline, the trace count would grow here.
  for (int repaint = 0; repaint < 5; ++repaint) {
    shown.view.repaint();
    SCOPED_TRACE(repaint);
    const std::optional<QPainterPath> shownPath = overlay.antsPath(beside);
    // After a trace without a result the overlay falls back to the full path, so the selection
    // does not stay without ants.
    ASSERT_TRUE(shownPath) << "the plain outline";
    EXPECT_EQ(shownPath->elementCount(), beside.elementCount());
    EXPECT_FALSE(overlay.antsPendingStep());
  }
  EXPECT_EQ(overlay.antsTraceCount(), traces);

  // Another selection is traced again.
  QPainterPath inside = beside.translated(-650, 0);
  document.selection = DocumentSelection{inside, true, 0};
  session.setDocument(document);
  // Moved left by 650 the squares span 50 to 229 and lie on the canvas. The record of the failed
  // trace belongs to the old selection, so asking for this path must leave a new trace pending.
  overlay.antsPath(inside);
  EXPECT_TRUE(overlay.antsPendingStep());
}
