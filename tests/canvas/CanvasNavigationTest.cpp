// Run a second time with QT_SCALE_FACTOR=2 (see the build file), so every
// case holds at device pixel ratios 1 and 2.
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"

#include "CanvasFixtures.h"
#include "model/tools/BrushSettings.h"
#include "render/paint/BrushStroke.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideDrag.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// An empty pixels value plays a wheel mouse, which reports only angles, in eighths of a degree
// with 120 to a notch. A filled one plays a trackpad. The position goes in twice, local and
// global, so that the event agrees with itself wherever the window lies.
void wheel(CanvasView& view, QPointF at, QPoint pixels, QPoint angle,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool inverted = false) {
  QWheelEvent event(at, view.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, inverted);
  send(view, event);
}

// button is the one that changed and held is the state after the event, as Qt reports them: a
// press names the button in both, a move passes NoButton with the button still held, and a release
// passes the button with NoButton held.
void mouse(CanvasView& view, QEvent::Type type, QPointF at, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, at, view.mapToGlobal(at), button, held, modifiers);
  send(view, event);
}

// value is the change of scale that one gesture event reports, not the scale itself: 0.25 asks for
// 1.25 times the zoom. The 2 is the number of fingers.
void magnify(CanvasView& view, QPointF at, double value) {
  QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at,
                            at, view.mapToGlobal(at), value, QPointF());
  send(view, event);
}

/// A shown canvas of an 800 × 600 document at zoom 1.
struct Navigation {
  // shown is built from the return value of makeSession(), so the canvas already finds a document
  // when it is created. The zoom is set last, once the canvas exists, so that nothing done while
  // showing it can leave another zoom behind.
  Navigation() : shown(makeSession()) { session.viewport().setZoom(1); }
  EditorSession& makeSession() {
    session.setDocument(documentOf(800, 600, {}));
    return session;
  }
  // This is a reference into the session, so it shows later changes too. A test that compares
  // before with after has to copy it.
  const CanvasViewport& viewport() const { return session.viewport().viewport(); }
  // The size must match the document set in makeSession(), since the mapping from view to document
  // depends on it.
  QPointF documentPoint(QPointF at) const { return viewport().documentPoint(at, 800, 600); }
  // session must stay declared before shown: members are constructed in this order, and
  // makeSession() uses session while shown is being initialised.
  EditorSession session;
  ShownCanvas shown;
};

} // namespace

// Every case runs a gesture on a fresh canvas and checks two things: the zoom changed by the
// expected factor, and the document point under the anchor stayed where it was. The anchors lie
// well off the centre in most cases, so zooming about the middle of the view would not pass.
TEST(CanvasNavigationTest, ZoomAboutThePointerKeepsTheDocumentPointUnderIt) {
  // A notch is 120 eighths of a degree, thus 15 degrees, and zooming takes 0.015 in the exponent
  // for each degree: exp(0.225), about 1.252. Three notches back give exp(-0.675), about 0.509.
  const double notch = std::exp(0.015 * 15);
  struct Case {
    const char* name;
    QPointF anchor;
    double factor;
    std::function<void(CanvasView&, QPointF)> act;
  } cases[] = {
      {"Ctrl-wheel a notch away zooms in",
       {50, 40},
       notch,
       [](CanvasView& v, QPointF at) {
         wheel(v, at, {}, {0, 120}, Qt::ControlModifier);
       }},
      {"Ctrl-wheel three notches back zooms out",
       {550, 380},
       std::pow(notch, -3),
       [](CanvasView& v, QPointF at) {
         wheel(v, at, {}, {0, -360}, Qt::ControlModifier);
       }},
      {"Alt-wheel turned sideways zooms the same",
       {300, 200},
       notch,
       [](CanvasView& v, QPointF at) {
         // The turn arrives on the x axis here, as Qt may deliver a wheel turned with Alt held.
         // The factor has to be the same as for a vertical notch.
         wheel(v, at, {}, {120, 0}, Qt::AltModifier);
       }},
      {"Ctrl on a trackpad, fingers up 10 points",
       {120, 330},
       std::exp(0.15),
       [](CanvasView& v, QPointF at) {
         // Both deltas are filled, and the pixels must win: 10 points at 0.015 give exp(0.15). The
         // angle of 30 is 3.75 degrees and would give only exp(0.056).
         wheel(v, at, {0, 10}, {0, 30}, Qt::ControlModifier);
       }},
      {"natural scrolling reports the fingers the other way",
       {120, 330},
       std::exp(-0.15),
       [](CanvasView& v, QPointF at) {
         // The same deltas as in the case before, but with the inverted flag set, so the sign of
         // the exponent must flip.
         wheel(v, at, {0, 10}, {0, 30}, Qt::ControlModifier, true);
       }},
      {"a pinch of 0.25", {410, 90}, 1.25, [](CanvasView& v, QPointF at) { magnify(v, at, 0.25); }},
      {"a pinch closing by half",
       {20, 390},
       0.5,
       [](CanvasView& v, QPointF at) { magnify(v, at, -0.5); }},
      {"Ctrl-middle-drag 100 points up doubles about the press",
       {200, 250},
       2,
       [](CanvasView& v, QPointF at) {
         // The drag zooms by 2 to the power of the upward travel divided by 100, so 100 points up
         // give 2. The 37 points sideways must not count, and the anchor is the press, not the
         // place the pointer has reached.
         mouse(v, QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton,
               Qt::ControlModifier);
         mouse(v, QEvent::MouseMove, at + QPointF(37, -100), Qt::NoButton, Qt::MiddleButton,
               Qt::ControlModifier);
         mouse(v, QEvent::MouseButtonRelease, at + QPointF(37, -100), Qt::MiddleButton,
               Qt::NoButton);
       }},
      {"Meta-middle-drag 50 points down",
       {500, 100},
       std::exp2(-0.5),
       [](CanvasView& v, QPointF at) {
         mouse(v, QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton,
               Qt::MetaModifier);
         // The move carries no modifier, unlike the press. The press alone decides that this is a
         // zoom, so letting go of the key mid-drag must not turn it into something else. 50 points
         // down give 2 to the power of -0.5, about 0.707.
         mouse(v, QEvent::MouseMove, at + QPointF(0, 50), Qt::NoButton, Qt::MiddleButton);
         mouse(v, QEvent::MouseButtonRelease, at + QPointF(0, 50), Qt::MiddleButton, Qt::NoButton);
       }},
  };
  // Other starting zooms prove that a gesture multiplies the zoom instead of adding to it. The
  // tolerance for the zoom grows with the start for the same reason.
  for (const double start : {1.0, 0.37, 5.0}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " from zoom " << start);
      Navigation n;
      n.session.viewport().setZoom(start);
      // Read before the gesture, since the mapping changes with the zoom.
      const QPointF held = n.documentPoint(c.anchor);
      c.act(n.shown.view, c.anchor);
      EXPECT_NEAR(n.viewport().zoom, start * c.factor, 1e-9 * start);
      EXPECT_FALSE(n.viewport().followsFit);
      const QPointF now = n.documentPoint(c.anchor);
      EXPECT_NEAR(now.x(), held.x(), 1e-6);
      EXPECT_NEAR(now.y(), held.y(), 1e-6);
    }
  }
}

// Without a zoom modifier the same events pan. The shift of the document's top-left corner in the
// view measures the pan, and the zoom has to stay exactly 1.
TEST(CanvasNavigationTest, WheelsPanByLinesAndTrackpadsByPoints) {
  // A notch scrolls the system's number of lines at 12 points a line, 36 points when the setting
  // is 3. Reading the setting keeps the test independent of the machine. Shift with an angle of
  // 240 is two notches, hence 2 * line, moved from y to x.
  const double line = 12 * QApplication::wheelScrollLines();
  struct Case {
    const char* name;
    QPoint pixels;
    QPoint angle;
    Qt::KeyboardModifiers modifiers;
    QPointF moved;
  } cases[] = {
      {"a wheel notch back pans the document up", {}, {0, -120}, Qt::NoModifier, {0, -line}},
      {"a tilt of the wheel pans sideways", {}, {120, 0}, Qt::NoModifier, {line, 0}},
      {"Shift turns the wheel sideways", {}, {0, 240}, Qt::ShiftModifier, {2 * line, 0}},
      {"a trackpad moves the document with the fingers",
       {3, -7},
       {24, -56},
       Qt::NoModifier,
       {3, -7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigation n;
    const QPointF before = n.viewport().viewPoint({0, 0}, 800, 600);
    // In the trackpad case the pixel delta is taken as it is, so (3, -7) moves the document by
    // just that much and the angle beside it is ignored.
    wheel(n.shown.view, {100, 100}, c.pixels, c.angle, c.modifiers);
    const QPointF after = n.viewport().viewPoint({0, 0}, 800, 600);
    EXPECT_NEAR(after.x() - before.x(), c.moved.x(), 1e-9);
    EXPECT_NEAR(after.y() - before.y(), c.moved.y(), 1e-9);
    EXPECT_EQ(n.viewport().zoom, 1);
  }
}

TEST(CanvasNavigationTest, ScrollAndMagnifyAreDroppedWhileADragOrStrokeRuns) {
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> begin;
  } cases[] = {
      {"a guide drag",
       [](EditorSession& s) {
         s.transform().setGuideDrag(
             GuideDrag{QUuid::createUuid(), CanvasGuide::Axis::vertical, 40, true, {}});
       }},
      {"a brush stroke",
       [](EditorSession& s) { s.paint().brushStroke = std::make_shared<BrushStroke>(); }},
      {"no document", [](EditorSession& s) { s.setDocument(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigation n;
    c.begin(n.session);
    // This copy is taken after begin, because removing the document or starting a drag may itself
    // touch the viewport. Only what the events do afterwards is compared.
    const CanvasViewport before = n.viewport();
    // Built by hand instead of through wheel(), because the accepted flag has to be read after the
    // event was delivered.
    QWheelEvent pan({100, 100}, n.shown.view.mapToGlobal(QPointF(100, 100)), {5, 5}, {40, 40},
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    send(n.shown.view, pan);
    EXPECT_TRUE(pan.isAccepted()) << "scrolling is never passed on";
    wheel(n.shown.view, {100, 100}, {}, {0, 120}, Qt::ControlModifier);
    magnify(n.shown.view, {100, 100}, 0.5);
    // Compares the whole viewport once after a pan, a wheel zoom and a pinch, so a single one
    // getting through fails the case.
    EXPECT_EQ(n.viewport(), before);
  }
}

TEST(CanvasNavigationTest, MiddleZoomScrubShowsItsDirection) {
  Navigation n;
  CanvasView& view = n.shown.view;
  // The pointer rests away from the view: the move tool shows its own cursor.
  QCursor::setPos(QPoint(-1000, -1000));
  const QPointF press(300, 200);
  mouse(view, QEvent::MouseButtonPress, press, Qt::MiddleButton, Qt::MiddleButton,
        Qt::ControlModifier);
  ASSERT_TRUE(view.middleZoom());
  // Copies of a pixmap share their cache key, while one drawn anew gets another. The comparison
  // therefore works only as long as CanvasCursors::zoom returns the same pixmap for the same
  // arguments. Passing true gives the zoom-out cursor.
  const qint64 zoomIn = CanvasCursors::zoom(false, view.devicePixelRatioF()).pixmap().cacheKey();
  const qint64 zoomOut = CanvasCursors::zoom(true, view.devicePixelRatioF()).pixmap().cacheKey();
  // The press alone, before any travel, already shows the zoom-in cursor.
  EXPECT_EQ(view.cursor().pixmap().cacheKey(), zoomIn);
  // No dead zone: a point down already zooms out, and the cursor says so.
  mouse(view, QEvent::MouseMove, press + QPointF(0, 1), Qt::NoButton, Qt::MiddleButton);
  EXPECT_LT(n.viewport().zoom, 1);
  EXPECT_EQ(view.cursor().pixmap().cacheKey(), zoomOut);
  mouse(view, QEvent::MouseMove, press + QPointF(0, -300), Qt::NoButton, Qt::MiddleButton);
  // 300 points above the press are 2 to the power of 3, thus 8. The zoom is now above the one at
  // the press, so the cursor has to turn back to zooming in.
  EXPECT_DOUBLE_EQ(n.viewport().zoom, 8);
  EXPECT_EQ(view.cursor().pixmap().cacheKey(), zoomIn);
  mouse(view, QEvent::MouseButtonRelease, press, Qt::MiddleButton, Qt::NoButton);
  EXPECT_FALSE(view.middleZoom());
  // A middle drag can also pan, so neither of the two states may outlive the release.
  EXPECT_FALSE(view.middlePanPoint());
  // The move tool's cursor returns.
  EXPECT_EQ(view.cursor().hotSpot(), CanvasCursors::moveArrows(view.devicePixelRatioF()).hotSpot());
}

TEST(CanvasNavigationTest, SecondaryDragResizesTheBrushTipOrItsHardness) {
  struct Step {
    // Travel from the press, not from the step before.
    double dx;
    Qt::KeyboardModifiers modifiers;
    double diameter;
    double hardness;
  };
  struct Case {
    const char* name;
    double zoom;
    double diameter;
    double hardness;
    std::vector<Step> steps;
  };
  // A point of travel is two points of diameter: 2 ÷ s document pixels.
  const double b = std::max(qApp->devicePixelRatio(), 1.0);
  const Case cases[] = {
      {"100 points right at zoom 1", 1, 40, 0.5, {{100, Qt::NoModifier, 40 + 200 * b, 0.5}}},
      {"at zoom 4 the tip grows in smaller steps",
       4,
       40,
       0.5,
       {{10, Qt::NoModifier, 40 + 5 * b, 0.5}}},
      {"never beyond 2000", 1, 1900, 0.5, {{400, Qt::NoModifier, 2000, 0.5}}},
      {"never below 1", 1, 40, 0.5, {{-300, Qt::NoModifier, 1, 0.5}}},
      {"Shift: 100 points raise the hardness by a half",
       1,
       40,
       0.25,
       {{100, Qt::ShiftModifier, 40, 0.75}}},
      {"Shift pressed and released mid-drag restores the other value",
       1,
       40,
       0.25,
       {{100, Qt::ShiftModifier, 40, 0.75},
        {50, Qt::NoModifier, 40 + 100 * b, 0.25},
        {-100, Qt::ShiftModifier, 40, 0}}},
  };
  // Each step is worked out from the brush as it was at the press. In the last case 50 points
  // without Shift give 40 + 100 * b and put the hardness back to 0.25. Then -100 with Shift
  // restores the diameter to 40, while 0.25 - 0.5 is held at 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigation n;
    n.session.viewport().setZoom(c.zoom);
    ToolSettingsController& tools = n.session.toolSettings();
    tools.setTool(NavigationTool::brush);
    BrushSettings brush = tools.brushSettings();
    brush.diameter = c.diameter;
    brush.hardness = c.hardness;
    tools.setBrushSettings(brush);
    CanvasView& view = n.shown.view;
    const QPointF press(300, 200);
    mouse(view, QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    ASSERT_TRUE(view.brushTipDrag());
    for (const Step& step : c.steps) {
      // The 13 points downwards are there to show that only the horizontal travel counts.
      mouse(view, QEvent::MouseMove, press + QPointF(step.dx, 13), Qt::NoButton, Qt::RightButton,
            step.modifiers);
      EXPECT_DOUBLE_EQ(tools.brushSettings().diameter, step.diameter);
      EXPECT_DOUBLE_EQ(tools.brushSettings().hardness, step.hardness);
      // The outline stays on the press, showing the hardness while Shift is held.
      const BrushCursorOverlay::Shape& shape = view.brushCursor().shape();
      ASSERT_TRUE(shape.circle);
      EXPECT_NEAR(shape.circle->center().x(), press.x(), 1e-9);
      EXPECT_NEAR(shape.circle->center().y(), press.y(), 1e-9);
      EXPECT_EQ(shape.hardness.has_value(), step.modifiers == Qt::ShiftModifier);
    }
    mouse(view, QEvent::MouseButtonRelease, press + QPointF(7, 9), Qt::RightButton, Qt::NoButton);
    // With the drag over, the outline leaves the press and follows the pointer again, here to the
    // point of the release, 7 to the right.
    EXPECT_FALSE(view.brushTipDrag());
    ASSERT_TRUE(view.brushCursor().shape().circle);
    EXPECT_NEAR(view.brushCursor().shape().circle->center().x(), press.x() + 7, 1e-9);
  }
}

TEST(CanvasNavigationTest, SecondaryPressesOutsideABrushToolChangeNoBrush) {
  struct Case {
    const char* name;
    NavigationTool tool;
    std::function<void(EditorSession&, CanvasView&)> prepare;
  } cases[] = {
      {"the move tool", NavigationTool::move, [](EditorSession&, CanvasView&) {}},
      {"a stroke running", NavigationTool::brush,
       [](EditorSession& s, CanvasView&) {
         s.paint().brushStroke = std::make_shared<BrushStroke>();
       }},
      {"Space held", NavigationTool::brush,
       [](EditorSession&, CanvasView& v) {
         // Puts the view in the state of a held Space by a direct call, so the case does not
         // depend on keyboard focus.
         QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
         v.holdTemporaryHand(space);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Navigation n;
    n.session.toolSettings().setTool(c.tool);
    c.prepare(n.session, n.shown.view);
    const double diameter = n.session.toolSettings().brushSettings().diameter;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 200),
                      n.shown.view.mapToGlobal(QPointF(300, 200)), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    send(n.shown.view, press);
    // Qt creates events as accepted, so a cleared flag shows that the view ignored the press and
    // left it to others.
    EXPECT_FALSE(press.isAccepted()) << "passed on";
    // A move of 100 points to the right would change the diameter if a tip drag had started after
    // all.
    mouse(n.shown.view, QEvent::MouseMove, {400, 200}, Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(n.shown.view.brushTipDrag());
    EXPECT_EQ(n.session.toolSettings().brushSettings().diameter, diameter);
  }
}
