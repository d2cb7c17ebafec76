/*
 * Checks what the canvas shows on top of the document: cursors, crop handles, marching ants, the
 * brush outline and the pixel grid. Most tests change the tool, zoom, selection or document
 * through the session and then look at the view, either at its cursor and overlay state or at the
 * pixels of a grabbed frame. The last test drives the brush overlay alone, without a session.
 * Pixel checks rest on a plain red picture, so any other colour at a point must come from an
 * overlay.
 */
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasView.h"
#include "canvas/TransformOverlay.h"

#include "CanvasFixtures.h"
#include "model/tools/BrushSettings.h"
#include "session/adjustments/HueSampleMode.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A 200 × 150 red document with the rectangle (20, 30, 100, 60) selected.
CanvasDocument selectedDocument() {
  CanvasDocument document =
      documentOf(200, 150, {pixelLayer("picture", std::nullopt, 0, 0, 200, 150)});
  QPainterPath path;
  path.addRect(20, 30, 100, 60);
  document.selection = DocumentSelection{path, true, 0};
  return document;
}

// Compares exactly, so a pixel blended with the red below by antialiasing counts as neither.
// Passing means that the dashes are drawn sharp on the pixel grid.
bool isBlackOrWhite(QRgb pixel) {
  return pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255);
}

/// Along the top edge of the selection (document row 30, columns 24 … 115):
/// one letter a pixel, 'b' black, 'w' white, '.' anything else.
QString topEdge(const QImage& frame, QPoint origin) {
  QString edge;
  // The range keeps 4 pixels or more away from the corners at columns 20 and 120, where the
  // vertical edges would mix into the pattern. origin is in device pixels and the columns are
  // added one to one, so the frame must be drawn at zoom 1.
  for (int x = 24; x < 116; ++x) {
    const QRgb pixel = frame.pixel(origin + QPoint(x, 30));
    edge += pixel == qRgb(0, 0, 0) ? 'b' : pixel == qRgb(255, 255, 255) ? 'w' : '.';
  }
  return edge;
}

} // namespace

// One canvas goes through all the tools in turn, so each case also shows that nothing of the
// previous tool's cursor or tracking remains.
TEST(CanvasOverlaysTest, CursorAndPointerTrackingFollowTheTool) {
  EditorSession session;
  ShownCanvas shown(session);
  ToolSettingsController& tools = session.toolSettings();
  // Qt sets this attribute when a widget is given a cursor and clears it when the cursor is unset,
  // so it tells a missing cursor from an arrow that was set on purpose.
  EXPECT_FALSE(shown.view.testAttribute(Qt::WA_SetCursor)) << "no document, no cursor";
  EXPECT_FALSE(shown.view.hasMouseTracking());

  session.setDocument(documentOf(200, 150, {}));
  // The pointer rests away from the view: the move tool shows its own cursor.
  QCursor::setPos(QPoint(-1000, -1000));
  struct Case {
    const char* name;
    NavigationTool tool;
    Qt::CursorShape shape;
    QPoint hotSpot; // of a drawn cursor
    bool tracksPointer;
  } cases[] = {
      {"hand", NavigationTool::hand, Qt::OpenHandCursor, {}, false},
      {"type", NavigationTool::type, Qt::IBeamCursor, {}, false},
      {"idle", NavigationTool::idle, Qt::ArrowCursor, {}, false},
      {"crop", NavigationTool::crop, Qt::CrossCursor, {}, true},
      {"brush", NavigationTool::brush, Qt::CrossCursor, {}, true},
      {"clone stamp without a source", NavigationTool::cloneStamp, Qt::CrossCursor, {}, true},
      {"zoom", NavigationTool::zoom, Qt::BitmapCursor, {10, 10}, false},
      {"eyedropper", NavigationTool::eyedropper, Qt::BitmapCursor, {3, 21}, true},
      {"move", NavigationTool::move, Qt::BitmapCursor, {2, 2}, true},
      {"marquee", NavigationTool::marquee, Qt::BitmapCursor, {8, 8}, true},
      {"lasso", NavigationTool::lasso, Qt::BitmapCursor, {8, 8}, true},
      {"wand", NavigationTool::wand, Qt::BitmapCursor, {7, 7}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools.setTool(c.tool);
    const QCursor cursor = shown.view.cursor();
    EXPECT_EQ(cursor.shape(), c.shape);
    // Shape alone cannot tell the drawn cursors apart, as they all report BitmapCursor. Their hot
    // spots are compared as well; for the standard shapes the field in the table stays empty and
    // unused.
    if (c.shape == Qt::BitmapCursor) {
      EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
    }
    EXPECT_EQ(shown.view.hasMouseTracking(), c.tracksPointer);
  }

  // The marquee's badge follows the selection mode: another image each.
  tools.setTool(NavigationTool::marquee);
  // A different cache key means a different pixmap. The hot spot would not do here, since it need
  // not change with the badge.
  const qint64 replace = shown.view.cursor().pixmap().cacheKey();
  tools.setSelectionModeChoice(SelectionMode::add);
  EXPECT_NE(shown.view.cursor().pixmap().cacheKey(), replace);

  // With a source the clone stamp hides the pointer: its tip shows instead.
  tools.setTool(NavigationTool::cloneStamp);
  tools.setCloneSource(QPointF(10, 10));
  EXPECT_EQ(shown.view.cursor().shape(), Qt::BitmapCursor);
  // The pointer is hidden by a drawn cursor of one point, not by BlankCursor, which is why the
  // shape above is BitmapCursor.
  EXPECT_EQ(shown.view.cursor().pixmap().deviceIndependentSize(), QSizeF(1, 1));

  // Alt turns the brush into the eyedropper while it is held.
  tools.setTool(NavigationTool::brush);
  // The press carries AltModifier and the release carries none, the way Qt reports a modifier
  // key's own events. (3, 21) is the eyedropper's hot spot from the table above.
  QKeyEvent altDown(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QApplication::sendEvent(&shown.view, &altDown);
  EXPECT_TRUE(shown.view.isSampling());
  EXPECT_EQ(shown.view.cursor().hotSpot(), QPoint(3, 21));
  QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
  QApplication::sendEvent(&shown.view, &altUp);
  EXPECT_FALSE(shown.view.isSampling());
  EXPECT_EQ(shown.view.cursor().shape(), Qt::CrossCursor);

  // Sampling for an open adjustment wins over the tool, and tracks the pointer.
  tools.setTool(NavigationTool::hand);
  // The hand has an open-hand cursor and no tracking, so both the eyedropper and the tracking seen
  // next can only come from the sampling mode.
  tools.setHueSampleMode(HueSampleMode::add);
  EXPECT_EQ(shown.view.cursor().hotSpot(), QPoint(3, 21));
  EXPECT_TRUE(shown.view.hasMouseTracking());
  // Sampling is ended first, so the horizontal resize cursor is tested for targeting alone.
  tools.setHueSampleMode(std::nullopt);
  tools.setHueTargeting(true);
  EXPECT_EQ(shown.view.cursor().shape(), Qt::SizeHorCursor);

  // The view is a window here: without a cursor of its own it shows the arrow.
  session.setDocument(std::nullopt);
  EXPECT_EQ(shown.view.cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(shown.view.hasMouseTracking());
}

// The crop rectangle covers columns 20 to 120 and rows 20 to 100. The pointer visits its corners
// and edges, and the cursor must show the direction in which that handle resizes.
TEST(CanvasOverlaysTest, CropHandlesShowResizeCursors) {
  EditorSession session;
  session.setDocument(documentOf(200, 150, {}));
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  session.toolSettings().setTool(NavigationTool::crop);
  session.transform().setCropRect(QRectF(20, 20, 100, 80));
  EXPECT_TRUE(shown.view.hasMouseTracking());
  // Some points lie on a handle and others a little off it: (113, 27) is 7 inside the top-right
  // corner on both axes, and (70, 15) and (125, 60) are 5 outside their edges. The points inside
  // and outside are 30 or more away from every edge line and get the crop tool's plain cross.
  struct Case {
    const char* name;
    QPointF documentPoint;
    Qt::CursorShape shape;
  } cases[] = {
      {"top-left corner", {20, 20}, Qt::SizeFDiagCursor},
      {"near the top-right corner", {113, 27}, Qt::SizeBDiagCursor},
      {"top edge", {70, 15}, Qt::SizeVerCursor},
      {"right edge", {125, 60}, Qt::SizeHorCursor},
      {"bottom-right corner", {120, 100}, Qt::SizeFDiagCursor},
      {"bottom edge", {70, 100}, Qt::SizeVerCursor},
      {"left edge", {20, 60}, Qt::SizeHorCursor},
      {"inside", {70, 60}, Qt::CrossCursor},
      {"outside", {170, 130}, Qt::CrossCursor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are given in document pixels but the pointer moves in view points, so they go
    // through the viewport's mapping first.
    moveTo(shown.view, session.viewport().viewport().viewPoint(c.documentPoint, 200, 150));
    EXPECT_EQ(shown.view.cursor().shape(), c.shape);
  }
}

TEST(CanvasOverlaysTest, MarchingAntsRunAroundTheSelection) {
  EditorSession session;
  session.setDocument(selectedDocument());
  ShownCanvas shown(session);
  session.viewport().setZoom(1);
  EXPECT_TRUE(shown.view.marchingAntsRun());
  // The frame is read in device pixels, so the document's origin is needed in the same unit.
  const QPoint origin = shown.view.documentOriginInDevicePixels();
  const QImage frame = shown.frame();
  // The phase the frame was drawn at: under load steps may already have run.
  const double phase = shown.view.transformOverlay().antsPhase();
  const QString edge = topEdge(frame, origin);
  // No red may show through: the gaps between the black dashes are filled with white, which keeps
  // the outline visible on any picture.
  EXPECT_FALSE(edge.contains('.')) << edge.toStdString();
  // The phase is not known in advance, so the test looks for one whole period of 8 anywhere. The
  // 92 pixels read hold eleven of them, wherever the pattern starts.
  EXPECT_TRUE(edge.contains("bbbbwwww")) << "dashes of 4 on, 4 off: " << edge.toStdString();
  // The left edge too, and nothing drawn inside or outside the outline.
  for (int y = 34; y < 86; ++y)
    EXPECT_TRUE(isBlackOrWhite(frame.pixel(origin + QPoint(20, y)))) << y;
  // One point inside the selection and one outside it; both must show the untouched picture.
  EXPECT_EQ(frame.pixel(origin + QPoint(60, 60)), qRgb(255, 0, 0));
  EXPECT_EQ(frame.pixel(origin + QPoint(150, 10)), qRgb(255, 0, 0));

  // Each step moves the dashes along the outline.
  ASSERT_TRUE(waitUntil([&] { return shown.view.transformOverlay().antsPhase() != phase; }));
  const QString moved =
      topEdge(shown.view.grab().toImage().convertToFormat(QImage::Format_ARGB32), origin);
  EXPECT_FALSE(moved.contains('.'));
  // The same pixels are read again at another phase. They must still be black and white
  // throughout, but in another arrangement.
  EXPECT_NE(moved, edge);

  // Hidden edges and a removed selection stop the ants.
  session.selectionEdits().setHiddenSelectionEdges(session.document()->selection);
  EXPECT_FALSE(shown.view.marchingAntsRun());
  EXPECT_EQ(shown.frame().pixel(origin + QPoint(60, 30)), qRgb(255, 0, 0));
  session.selectionEdits().setHiddenSelectionEdges(std::nullopt);
  EXPECT_TRUE(shown.view.marchingAntsRun());
  // The session's document is changed by editing a copy and setting it again, so the canvas hears
  // of the removed selection.
  CanvasDocument deselected = *session.document();
  deselected.selection.reset();
  session.setDocument(deselected);
  EXPECT_FALSE(shown.view.marchingAntsRun());
  // Hidden before the selection returns, so this tests that a new selection does not start the
  // ants on a canvas nobody sees.
  shown.view.hide();
  session.setDocument(selectedDocument());
  EXPECT_FALSE(shown.view.marchingAntsRun()) << "a hidden canvas runs no ants";
}

TEST(CanvasOverlaysTest, BrushOutlineFollowsThePointer) {
  EditorSession session;
  session.setDocument(documentOf(200, 150, {}));
  ShownCanvas shown(session);
  session.viewport().setZoom(2);
  ToolSettingsController& tools = session.toolSettings();
  tools.setTool(NavigationTool::brush);
  BrushSettings brush = tools.brushSettings();
  brush.diameter = 30;
  tools.setBrushSettings(brush);
  // A reference to the view's own overlay, so the checks below see its current state without
  // fetching it again.
  const BrushCursorOverlay& overlay = shown.view.brushCursor();
  EXPECT_FALSE(overlay.shape().circle) << "no pointer yet";

  moveTo(shown.view, {100, 80});
  ASSERT_TRUE(overlay.shape().circle);
  // 30 document pixels at zoom 2 are 60 points, centred on the pointer: 100 - 30 = 70 and 80 - 30
  // = 50.
  EXPECT_EQ(*overlay.shape().circle, QRectF(70, 50, 60, 60)) << "30 pixels at 200 %";
  brush.diameter = 0.1;
  tools.setBrushSettings(brush);
  // 0.1 pixels at zoom 2 would be 0.2 points, so the outline is held at 1 point, half a point to
  // each side of the pointer. It changes with the settings alone, without another pointer move.
  EXPECT_EQ(*overlay.shape().circle, QRectF(99.5, 79.5, 1, 1)) << "never below a point";

  // The clone stamp marks where it samples.
  tools.setTool(NavigationTool::cloneStamp);
  EXPECT_FALSE(overlay.marker());
  tools.setCloneSource(QPointF(10, 20));
  moveTo(shown.view, {120, 90});
  ASSERT_TRUE(overlay.marker());
  const CanvasViewport& viewport = session.viewport().viewport();
  // With no stroke begun, the mark sits on the source point itself, mapped to the view, and not at
  // a distance that follows the pointer.
  EXPECT_EQ(*overlay.marker(), viewport.viewPoint({10, 20}, 200, 150));

  // Other tools, sampling and leaving the canvas hide the outline.
  tools.setTool(NavigationTool::hand);
  EXPECT_FALSE(overlay.shape().circle);
  EXPECT_FALSE(overlay.marker());
  tools.setTool(NavigationTool::brush);
  // No pointer move came in between, so the last position has to survive a change to a tool
  // without an outline.
  EXPECT_TRUE(overlay.shape().circle);
  tools.setHueSampleMode(HueSampleMode::replace);
  EXPECT_FALSE(overlay.shape().circle);
  tools.setHueSampleMode(std::nullopt);
  // Sampling has just ended, so the outline would be back; only the leave event can account for it
  // being gone.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&shown.view, &leave);
  EXPECT_FALSE(overlay.shape().circle);
}

// The picture is one even red, so a differing pixel on a column boundary can only be a grid line.
// 7.99 and 8 pin the threshold from both sides.
TEST(CanvasOverlaysTest, PixelGridShowsFromZoomEight) {
  EditorSession session;
  session.setDocument(documentOf(40, 30, {pixelLayer("picture", std::nullopt, 0, 0, 40, 30)}));
  ShownCanvas shown(session);
  session.viewport().setShowsPixelGrid(true);
  struct Case {
    double zoom;
    bool grid;
  } cases[] = {{8, true}, {7.99, false}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zoom);
    session.viewport().setZoom(c.zoom);
    // Stops here if the zoom was rounded or clamped, because 7.99 turned into 8 would make the
    // case meaningless.
    ASSERT_EQ(session.viewport().viewport().zoom, c.zoom);
    const QImage frame = shown.frame();
    const QPointF origin = session.viewport().viewport().viewPoint({0, 0}, 40, 30);
    // Inside document pixel (5, 5) and on the boundary between columns 5 and 6.
    const QPoint inside = (origin + QPointF(5.5, 5.5) * c.zoom).toPoint();
    // At zoom 8 the boundary lies 48 points right of the origin and 44 down. The half row keeps
    // the point in the middle of a pixel's height, away from the horizontal lines.
    const QPoint boundary = (origin + QPointF(6, 5.5) * c.zoom).toPoint();
    EXPECT_EQ(frame.pixel(inside), qRgb(255, 0, 0));
    EXPECT_EQ(frame.pixel(boundary) != qRgb(255, 0, 0), c.grid);
  }
  // Zoom 8 is where the first case found a line at this very boundary, so red here shows that the
  // switch is respected and not just the threshold.
  session.viewport().setShowsPixelGrid(false);
  session.viewport().setZoom(8);
  const QPointF origin = session.viewport().viewport().viewPoint({0, 0}, 40, 30);
  EXPECT_EQ(shown.frame().pixel((origin + QPointF(6, 5.5) * 8).toPoint()), qRgb(255, 0, 0));
}

TEST(CanvasOverlaysTest, BrushOverlayDrawsOutlineRingAndMark) {
  BrushCursorOverlay overlay;
  overlay.resize(120, 120);
  // Grabs the overlay anew on every call, so it reflects the latest setShape and setMarker. Any
  // alpha above 0 counts as drawn, which relies on the overlay painting no background of its own.
  const auto drawn = [&](QPoint at) {
    const QImage image = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return qAlpha(image.pixel(at)) > 0;
  };
  struct Case {
    const char* name;
    std::optional<double> hardness;
    bool ring;
  } cases[] = {{"no hardness", std::nullopt, false},
               {"hardness 0", 0.0, false},
               {"hardness 0.5", 0.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrushCursorOverlay::Shape shape;
    // The circle has radius 40 about (60, 60), so (20, 60) is its leftmost point.
    shape.circle = QRectF(20, 20, 80, 80);
    shape.hardness = c.hardness;
    overlay.setShape(shape);
    EXPECT_TRUE(drawn({20, 60})) << "the outline";
    EXPECT_FALSE(drawn({60, 60})) << "the middle stays clear";
    // The ring of hardness 0.5 lies halfway in: radius 20 about (60, 60),
    // dashed, so look along a stretch of it.
    bool ring = false;
    // Near its leftmost point the ring runs almost straight up and down along column 40, so 21
    // rows are enough to meet a dash and not just a gap.
    for (int y = 50; y <= 70; ++y)
      ring = ring || drawn({40, y});
    EXPECT_EQ(ring, c.ring);
  }
  overlay.setMarker(QPointF(60, 60));
  // The shape of the last case is still set, but its ring, at radius 20, and its outline stay
  // clear of the points tested. The mark reaches 6 to the right of its centre, and (69, 69) on the
  // diagonal stays empty.
  EXPECT_TRUE(drawn({60, 60}));
  EXPECT_TRUE(drawn({66, 60}));
  EXPECT_FALSE(drawn({69, 69}));
  // An empty shape has no circle, so the outline must disappear along with the ring.
  overlay.setShape({});
  overlay.setMarker(std::nullopt);
  EXPECT_FALSE(drawn({20, 60}));
}
