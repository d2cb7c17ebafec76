// The canvas's own cursors: drawn at the screen's pixel ratio with their hot spots, and chosen by
// tool, held keys and state.
#include "canvas/CanvasCursors.h"
#include "CanvasFixtures.h"
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasView.h"
#include "model/selection/DocumentSelection.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// What a scan of a cursor's picture found. Each flag starts false and is only ever raised, so one
// matching pixel is enough and the order of the scan doesn't matter.
struct Ink {
  bool white = false;
  bool black = false;
  /// Some ink lies within `reach` device pixels of the hot spot.
  bool nearHotSpot = false;
};

// Scans the picture in device pixels, while QCursor gives its hot spot in logical ones, so the hot
// spot is scaled by `ratio` first. With hot spot (3, 21) at ratio 1.5 the search centres on (4.5,
// 31.5) with a reach of 4.5 device pixels, which keeps the tolerance at three logical pixels on
// every screen.
Ink inkOf(const QCursor& cursor, double ratio) {
  const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  const QPointF hot = QPointF(cursor.hotSpot()) * ratio;
  const double reach = 3 * ratio;
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      // Skips transparent and faint pixels. A fully transparent pixel usually has zero in its
      // colour channels too, so without this the empty background would count as black ink.
      if (qAlpha(pixel) < 200)
        continue;
      // The thresholds leave some room for blending at the edges, but mid-greys count as neither
      // colour.
      ink.white |= qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
      ink.black |= qRed(pixel) < 25 && qGreen(pixel) < 25 && qBlue(pixel) < 25;
      // Measures from the pixel's centre, hence the 0.5. With the hot spot at (10, 10) and a reach
      // of 3, pixel (12, 11) is about 2.9 away and counts, while (12, 12) is about 3.5 away and
      // doesn't. Ink of any colour will do.
      ink.nearHotSpot |= std::hypot(x + 0.5 - hot.x(), y + 0.5 - hot.y()) <= reach;
    }
  return ink;
}

} // namespace

// Makes every cursor in the table at three ratios and checks its size, hot spot, caching and ink.
// A new cursor needs only a new row.
TEST(CanvasCursorsTest, EveryCursorIsDrawnAtTheScreensRatioAroundItsHotSpot) {
  struct Case {
    const char* name;
    // Takes just the ratio, so plain functions fit as they are and those with more parameters are
    // wrapped in a lambda that fixes the rest.
    std::function<QCursor(double)> make;
    // Size and hot spot are in logical pixels: the expected pixmap size is multiplied by the ratio
    // below, the hot spot is compared unscaled.
    QSize size;
    QPoint hot;
  };
  const Case cases[] = {
      {"eyedropper", &CanvasCursors::eyedropper, {24, 24}, {3, 21}},
      {"eyedropper plus", &CanvasCursors::eyedropperAdd, {24, 24}, {3, 21}},
      {"eyedropper minus", &CanvasCursors::eyedropperRemove, {24, 24}, {3, 21}},
      {"zoom in", [](double r) { return CanvasCursors::zoom(false, r); }, {24, 24}, {10, 10}},
      {"zoom out", [](double r) { return CanvasCursors::zoom(true, r); }, {24, 24}, {10, 10}},
      {"rotate", &CanvasCursors::rotate, {24, 24}, {12, 12}},
      {"move", &CanvasCursors::moveArrows, {36, 36}, {2, 2}},
      {"move pixels", &CanvasCursors::movePixels, {36, 36}, {2, 2}},
      {"move selection", &CanvasCursors::moveSelection, {36, 36}, {2, 2}},
      {"hand selection", &CanvasCursors::handSelection, {36, 36}, {8, 2}},
      {"duplicate", &CanvasCursors::duplicate, {28, 32}, {4, 3}},
      {"distort", &CanvasCursors::distort, {28, 32}, {4, 3}},
      {"rectangle marquee, add",
       [](double r) {
         return CanvasCursors::selection(SelectionIcon::rectangleMarquee, SelectionMode::add, r);
       },
       {44, 36},
       {8, 8}},
      {"polygonal lasso, subtract",
       [](double r) {
         return CanvasCursors::selection(SelectionIcon::polygonalLasso, SelectionMode::subtract, r);
       },
       {44, 36},
       {8, 8}},
      {"wand",
       [](double r) { return CanvasCursors::wand(SelectionMode::replace, r); },
       {34, 34},
       {7, 7}},
  };
  for (const Case& c : cases)
    for (const double ratio : {1.0, 1.5, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
      const QCursor cursor = c.make(ratio);
      const QPixmap pixmap = cursor.pixmap();
      EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
      // The pixmap's size is in device pixels, rounded up. The even sizes in the table come out
      // whole at these ratios, 34 at 1.5 giving 51; an odd size such as 25 would give 37.5 and
      // need 38.
      EXPECT_EQ(pixmap.size(), QSize(static_cast<int>(std::ceil(c.size.width() * ratio)),
                                     static_cast<int>(std::ceil(c.size.height() * ratio))));
      EXPECT_EQ(cursor.hotSpot(), c.hot);
      // Kept: asked again, the same picture.
      EXPECT_EQ(c.make(ratio).pixmap().cacheKey(), pixmap.cacheKey());
      const Ink ink = inkOf(cursor, ratio);
      EXPECT_TRUE(ink.white && ink.black) << "black drawn over white";
      EXPECT_TRUE(ink.nearHotSpot);
    }
  // Each ratio has its own picture; a ratio out of range draws as the nearest.
  EXPECT_NE(CanvasCursors::rotate(1).pixmap().cacheKey(),
            CanvasCursors::rotate(2).pixmap().cacheKey());
  // Ratios below 1 are drawn as 1. Equal cache keys show that the very same picture is handed
  // back, not merely one that looks alike.
  EXPECT_EQ(CanvasCursors::rotate(0.5).pixmap().cacheKey(),
            CanvasCursors::rotate(1).pixmap().cacheKey());
  // NaN compares false with any bound, so an ordinary clamp would let it through; it has to end up
  // as ratio 1 too.
  EXPECT_EQ(CanvasCursors::rotate(std::nan("")).pixmap().cacheKey(),
            CanvasCursors::rotate(1).pixmap().cacheKey());
  EXPECT_EQ(CanvasCursors::blank(2).pixmap().size(), QSize(2, 2));
}

// Each case picks a tool, holds keys, hovers one fixed point and compares the view's cursor with
// the expected one. All cases share one session and view, so whatever a case changes must be
// undone by the loop or be harmless to the cases after it.
TEST(CanvasCursorsTest, TheCanvasShowsWhatAClickWillDo) {
  EditorSession session;
  session.setDocument(documentOf(400, 300, {pixelLayer("A", std::nullopt, 0, 0, 400, 300)}));
  ShownCanvas shown(session);
  CanvasView& view = shown.view;
  // Expected cursors must be made at the view's own ratio, since each ratio has its own picture
  // and the cache keys would differ otherwise.
  const double ratio = view.devicePixelRatioF();
  ToolSettingsController& tools = session.toolSettings();
  // A selection in the middle of the document, under the view's centre.
  QPainterPath middle;
  middle.addRect(QRectF(150, 100, 100, 100));

  struct Case {
    const char* name;
    NavigationTool tool;
    // May be left empty; the loop tests it first, because calling an empty std::function throws.
    std::function<void()> setUp;
    Qt::KeyboardModifiers held;
    // A function rather than a ready cursor, so it is made only after the case's set-up and hover
    // have run.
    std::function<QCursor()> expected;
  };
  // Wraps a standard shape as an `expected` function. The inner lambda copies `s`, which is gone
  // once the outer call returns.
  const auto shape = [](Qt::CursorShape s) { return [s] { return QCursor(s); }; };
  const Case cases[] = {
      {"hand", NavigationTool::hand, {}, {}, shape(Qt::OpenHandCursor)},
      {"zoom", NavigationTool::zoom, {}, {}, [&] { return CanvasCursors::zoom(false, ratio); }},
      {"zoom with Alt",
       NavigationTool::zoom,
       {},
       Qt::AltModifier,
       [&] { return CanvasCursors::zoom(true, ratio); }},
      {"type", NavigationTool::type, {}, {}, shape(Qt::IBeamCursor)},
      {"idle", NavigationTool::idle, {}, {}, shape(Qt::ArrowCursor)},
      {"move", NavigationTool::move, {}, {}, [&] { return CanvasCursors::moveArrows(ratio); }},
      {"move with Alt duplicates",
       NavigationTool::move,
       {},
       Qt::AltModifier,
       [&] { return CanvasCursors::duplicate(ratio); }},
      {"brush", NavigationTool::brush, {}, {}, shape(Qt::CrossCursor)},
      {"brush with Alt samples",
       NavigationTool::brush,
       {},
       Qt::AltModifier,
       [&] { return CanvasCursors::eyedropper(ratio); }},
      {"eyedropper",
       NavigationTool::eyedropper,
       {},
       {},
       [&] { return CanvasCursors::eyedropper(ratio); }},
      {"clone stamp with a source hides the pointer",
       NavigationTool::cloneStamp,
       [&] { tools.setCloneSource(QPointF(10, 10)); },
       {},
       [&] { return CanvasCursors::blank(ratio); }},
      {"clone stamp with a source and Alt", NavigationTool::cloneStamp,
       [&] { tools.setCloneSource(QPointF(10, 10)); }, Qt::AltModifier, shape(Qt::CrossCursor)},
      {"marquee",
       NavigationTool::marquee,
       {},
       {},
       [&] {
         return CanvasCursors::selection(SelectionIcon::rectangleMarquee, SelectionMode::replace,
                                         ratio);
       }},
      {"marquee with Shift adds",
       NavigationTool::marquee,
       {},
       Qt::ShiftModifier,
       [&] {
         return CanvasCursors::selection(SelectionIcon::rectangleMarquee, SelectionMode::add,
                                         ratio);
       }},
      {"lasso with Alt subtracts",
       NavigationTool::lasso,
       {},
       Qt::AltModifier,
       [&] {
         return CanvasCursors::selection(SelectionIcon::freehandLasso, SelectionMode::subtract,
                                         ratio);
       }},
      {"wand",
       NavigationTool::wand,
       {},
       {},
       [&] { return CanvasCursors::wand(SelectionMode::replace, ratio); }},
      {"marquee over the selection moves it",
       NavigationTool::marquee,
       [&] {
         // Edits a copy and sets it back as a whole. Nothing removes this selection afterwards, so
         // the case stays last: a plain marquee case after it would hover the selection and get
         // the move cursor.
         CanvasDocument document = *session.document();
         document.selection = DocumentSelection{middle, true, 0};
         session.setDocument(document);
       },
       {},
       [&] { return CanvasCursors::moveSelection(ratio); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the source left by an earlier clone stamp case, so each case starts without one
    // unless its own set-up sets it.
    tools.setCloneSource(std::nullopt);
    tools.selectTool(c.tool);
    if (c.setUp)
      c.setUp();
    // The keys reach the view both here and in the modifiers of the mouse move, so the two agree
    // as they would with a real keyboard.
    view.followModifiers(c.held);
    moveTo(view, QPointF(300, 200), c.held);
    const QCursor expected = c.expected();
    EXPECT_EQ(view.cursor().shape(), expected.shape());
    // Every custom cursor has the same BitmapCursor shape, so only the picture's cache key and hot
    // spot tell them apart. This relies on the pictures being kept between calls.
    if (expected.shape() == Qt::BitmapCursor) {
      EXPECT_EQ(view.cursor().pixmap().cacheKey(), expected.pixmap().cacheKey());
      EXPECT_EQ(view.cursor().hotSpot(), expected.hotSpot());
    }
    // Lets go of the keys, so that selecting the next case's tool doesn't happen with Alt or Shift
    // still held.
    view.followModifiers({});
  }

  // Space held shows the open hand whatever the tool, and gives the tool's back.
  tools.selectTool(NavigationTool::brush);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  view.holdTemporaryHand(space);
  EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  // sendEvent delivers before it returns, so the cursor can be checked straight away.
  QApplication::sendEvent(&view, &release);
  EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
}

TEST(CanvasCursorsTest, HoverMovesTheOutlineAndAPolygonalLassosRubberBand) {
  EditorSession session;
  session.setDocument(documentOf(400, 300, {pixelLayer("A", std::nullopt, 0, 0, 400, 300)}));
  ShownCanvas shown(session);
  CanvasView& view = shown.view;
  session.toolSettings().selectTool(NavigationTool::brush);
  moveTo(view, QPointF(120, 80));
  // Asserts rather than expects, because the next line dereferences the circle.
  ASSERT_TRUE(view.brushCursor().shape().circle);
  // The outline is in view coordinates: its centre equals the hovered point with no mapping,
  // unlike the lasso's cursor below.
  EXPECT_EQ(view.brushCursor().shape().circle->center(), QPointF(120, 80));
  moveTo(view, QPointF(200, 150));
  EXPECT_EQ(view.brushCursor().shape().circle->center(), QPointF(200, 150));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&view, &leave);
  // Once the pointer has left the view there is no circle at all, rather than one left at the last
  // position.
  EXPECT_FALSE(view.brushCursor().shape().circle);

  // Between clicks the open end of a polygonal lasso follows the pointer.
  session.toolSettings().selectTool(NavigationTool::lasso);
  SelectionEditController& edits = session.selectionEdits();
  const CanvasViewport& viewport = session.viewport().viewport();
  edits.setLassoDraft(LassoDraft{{QPointF(10, 10)}, LassoKind::polygonal, std::nullopt});
  moveTo(view, QPointF(250, 170));
  ASSERT_TRUE(edits.lassoDraft() && edits.lassoDraft()->cursor);
  // The draft keeps its points in document coordinates, so the hovered view point is mapped
  // through the viewport, with the document's 400 by 300 size, before comparing.
  EXPECT_EQ(*edits.lassoDraft()->cursor, viewport.documentPoint(QPointF(250, 170), 400, 300));
  // A freehand draft is not moved by hovering.
  edits.setLassoDraft(LassoDraft{{QPointF(10, 10)}, LassoKind::freehand, std::nullopt});
  moveTo(view, QPointF(260, 170));
  EXPECT_FALSE(edits.lassoDraft()->cursor);
  // Shift held while hovering a selection tool holds the add mode.
  moveTo(view, QPointF(260, 170), Qt::ShiftModifier);
  EXPECT_EQ(session.toolSettings().heldSelectionMode(), SelectionMode::add);
  // The same point without Shift: the held mode follows the modifiers of each move, so it ends
  // even though the pointer hasn't gone anywhere.
  moveTo(view, QPointF(260, 170));
  EXPECT_FALSE(session.toolSettings().heldSelectionMode());
}
