// Presses, drags and releases on the canvas driven through the editor window: clicks inside the
// selection, the brush's Shift axis lock and its drags while the project is busy, Ctrl-presses
// outside the selection, the marquee's answer to Shift and Space without a pointer move, the
// outline's autoscroll, the progressive blur's handles, samples for open panels and the move
// tool's cursor.
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "model/adjustments/LevelsSample.h"
#include "model/tools/BrushSettings.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/adjustments/LevelsController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/paint/PaintController.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"

#include <QCursor>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace velmora;
using namespace velmora::test;

namespace {

using CanvasPointerWindowTest = WindowTest;

/// A 400 × 300 document of one layer "A", red on its left half and blue on its right.
CanvasDocument redAndBlueHalves() {
  QImage pixels(400, 300, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::blue);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x)
      pixels.setPixelColor(x, y, Qt::red);
  return pictureDocument(pixels);
}

struct PointerWindow : EditorWindowFixture {
  explicit PointerWindow(const CanvasDocument& document) : EditorWindowFixture(document) {}
  std::optional<QRectF> selectionBox() const {
    const std::optional<DocumentSelection>& selection = session().document()->selection;
    if (!selection)
      return std::nullopt;
    return selection->path.boundingRect();
  }
  /// The box of the outline being drawn; none without one.
  std::optional<QRectF> draftBox() const {
    const std::optional<LassoDraft>& draft = session().selectionEdits().lassoDraft();
    if (!draft)
      return std::nullopt;
    return QPolygonF(draft->points).boundingRect();
  }
  /// Chooses `tool`, as its key or its button on the rail would.
  void use(NavigationTool tool) const {
    session().toolSettings().selectTool(tool);
    ASSERT_EQ(session().toolSettings().tool(), tool);
  }
  bool idle() const {
    return waitUntil([&] { return !session().busyState().isProjectBusy(); });
  }
  /// The visible floating panel named `name`, once it is up.
  QWidget* shownPanel(const char* name) const {
    QWidget* found = nullptr;
    waitUntil([&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String(name) && top->isVisible())
          found = top;
      return found != nullptr;
    });
    return found;
  }
  /// The left button held down and moved to document point `d` with `modifiers`.
  void dragTo(QPointF d, Qt::KeyboardModifiers modifiers = {}) const {
    const QPointF v = viewPoint(d);
    QMouseEvent move(QEvent::MouseMove, v, canvas().mapToGlobal(v), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QApplication::sendEvent(&canvas(), &move);
  }
};

} // namespace

// After Select All a click inside the selection that moves nothing is a
// click: the wand selects anew at the point (the object under it in object
// mode), the marquee and the lasso deselect.
TEST_F(CanvasPointerWindowTest, AClickInsideTheSelectionSelectsAnewOrDeselects) {
  struct Case {
    const char* name;
    NavigationTool tool;
    std::optional<QRectF> selected;
    const char* undoNames;
  };
  const Case cases[] = {
      {"the wand selects the colour at the click", NavigationTool::wand, QRectF(0, 0, 200, 300),
       "Select All, Magic Wand"},
      {"the marquee deselects", NavigationTool::marquee, std::nullopt, "Select All, Deselect"},
      {"the lasso deselects", NavigationTool::lasso, std::nullopt, "Select All, Deselect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w(redAndBlueHalves());
    w.use(c.tool);
    w.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(w.selectionBox(), QRectF(0, 0, 400, 300));
    QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 150}));
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(waitUntil([&] { return w.undoNames() == c.undoNames; })) << w.undoNames();
    EXPECT_EQ(w.selectionBox(), c.selected);
  }

  // A drag from inside still moves the outline, as one step.
  PointerWindow w(redAndBlueHalves());
  w.use(NavigationTool::wand);
  w.key(Qt::Key_A, Qt::ControlModifier);
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 150}));
  w.dragTo({120, 150});
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({120, 150}));
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.undoNames(), "Select All, Move Selection");
  ASSERT_TRUE(w.selectionBox());
  EXPECT_EQ(w.selectionBox()->left(), 20);
}

// Shift held from the press keeps the brush where it began for the first
// 3 pixels, then on the axis the pointer chose: a drift across stays on the
// press's row.
TEST_F(CanvasPointerWindowTest, AShiftDragOfTheBrushPaintsAStraightLineAfterThreePixels) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::brush);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 4;
  brush.hardness = 1;
  w.session().toolSettings().setBrushSettings(brush);

  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::ShiftModifier, w.viewPoint({100, 100}));
  w.dragTo({101, 102}, Qt::ShiftModifier); // within 3 pixels: the stroke waits
  w.dragTo({130, 110}, Qt::ShiftModifier); // mostly across: the row it is
  w.dragTo({200, 125}, Qt::ShiftModifier);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::ShiftModifier, w.viewPoint({200, 100}));
  ASSERT_TRUE(w.idle());
  ASSERT_EQ(w.undoNames(), "Brush Stroke");
  const QImage pixels = w.pixels();
  const auto at = [&](QPointF d) {
    const QPointF p = w.at(d);
    return pixels.pixelColor(int(p.x()), int(p.y()));
  };
  for (const double x : {110.0, 150.0, 190.0})
    EXPECT_EQ(at({x, 100}), QColor(Qt::black)) << "on the row at " << x;
  // Where the pointer itself went, nothing.
  EXPECT_EQ(at({130, 110}), QColor(Qt::white));
  EXPECT_EQ(at({165, 117}), QColor(Qt::white));
}

// Ctrl-presses lift the pixels only inside the selection: outside it they
// draw a new marquee, replacing the selection.
TEST_F(CanvasPointerWindowTest, ACtrlPressOutsideTheSelectionStartsANewMarquee) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::marquee);
  const auto drag = [&](QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(&w.canvas(), Qt::LeftButton, modifiers, w.viewPoint(from));
    w.dragTo((from + to) / 2, modifiers);
    w.dragTo(to, modifiers);
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, modifiers, w.viewPoint(to));
  };
  drag({50, 40}, {150, 120}, {});
  ASSERT_TRUE(w.selectionBox());
  drag({230, 180}, {330, 270}, Qt::ControlModifier);
  EXPECT_FALSE(w.session().selectionEdits().pixelMove());
  ASSERT_TRUE(w.selectionBox());
  const QPointF from = w.at({230, 180});
  const QPointF to = w.at({330, 270});
  EXPECT_EQ(*w.selectionBox(), QRectF(QPointF(std::round(from.x()), std::round(from.y())),
                                      QPointF(std::round(to.x()), std::round(to.y()))));
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Rectangular Marquee");
}

// Shift pressed during a marquee drag squares it at once and releasing it
// gives the rectangle back, with the pointer resting; Space then moves the
// whole marquee by whole pixels, keeping its size.
TEST_F(CanvasPointerWindowTest, TheMarqueeFollowsShiftAndSpaceWithoutAPointerMove) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::marquee);
  w.canvas().setFocus();
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({50, 50}));
  w.dragTo({150, 100});
  ASSERT_TRUE(w.draftBox());
  const QRectF rectangle = *w.draftBox();
  EXPECT_EQ(rectangle.width(), 100);
  EXPECT_EQ(rectangle.height(), 50);

  QTest::keyPress(&w.canvas(), Qt::Key_Shift);
  ASSERT_TRUE(w.draftBox());
  EXPECT_EQ(w.draftBox()->size(), QSizeF(100, 100)) << "squared";
  QTest::keyRelease(&w.canvas(), Qt::Key_Shift);
  EXPECT_EQ(w.draftBox(), rectangle);

  // At 150 % a pointer step lands between pixels; the marquee does not.
  w.session().viewport().setZoom(1.5);
  w.dragTo({150, 100});
  const QRectF before = *w.draftBox();
  QTest::keyPress(&w.canvas(), Qt::Key_Space);
  ASSERT_TRUE(w.canvas().spaceHeld());
  w.dragTo({170.4, 110.3});
  const QRectF moved = *w.draftBox();
  EXPECT_EQ(moved.size(), before.size());
  EXPECT_EQ(moved.left(), std::round(moved.left()));
  EXPECT_EQ(moved.top(), std::round(moved.top()));
  EXPECT_NEAR(moved.left() - before.left(), 20.4, 1);
  EXPECT_NEAR(moved.top() - before.top(), 10.3, 1);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({170.4, 110.3}));
  QTest::keyRelease(&w.canvas(), Qt::Key_Space);
  EXPECT_EQ(w.selectionBox(), moved);
}

// Dragging the selection's outline to the edge of the view scrolls it, and
// each tick carries the outline on with the resting pointer; Meta keeps it
// from snapping to the canvas's edges meanwhile.
TEST_F(CanvasPointerWindowTest, TheOutlineDraggedToTheEdgeScrollsAndTravelsOn) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::marquee);
  w.key(Qt::Key_A, Qt::ControlModifier);
  const CanvasPointer& pointer = w.canvas().pointer();
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({200, 150}));
  // 2 points from the left edge: 10 points into the 12-point band.
  const QPoint edge(2, w.viewPoint({200, 150}).y());
  QMouseEvent move(QEvent::MouseMove, QPointF(edge), w.canvas().mapToGlobal(QPointF(edge)),
                   Qt::NoButton, Qt::LeftButton, Qt::MetaModifier);
  QApplication::sendEvent(&w.canvas(), &move);
  ASSERT_TRUE(pointer.autoscrolls());
  const double left = w.selectionBox()->left();
  QMetaObject::invokeMethod(pointer.autoscrollTimer(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(w.selectionBox()->left(), left - 6) << "0.4 × 10 + 2 points a tick";
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, edge);
  EXPECT_FALSE(pointer.autoscrolls());
  EXPECT_EQ(w.undoNames(), "Select All, Move Selection");
}

// An armed eyedropper of an open Levels samples whatever the tool, the hand
// included, and the canvas shows it is sampling; disarmed, the hand pans again.
TEST_F(CanvasPointerWindowTest, AnArmedLevelsEyedropperTakesTheHandsPress) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::hand);
  w.key(Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] {
    const std::shared_ptr<LevelsEdit>& edit = w.session().adjustmentEdits().levels();
    return edit && edit->histogramReady;
  }));
  w.session().levelsAdjustment().setSampleMode(LevelsSample::black);
  w.canvas().refreshFromSession();
  EXPECT_TRUE(w.canvas().isSampling());
  EXPECT_NE(w.canvas().cursor().shape(), Qt::OpenHandCursor);
  const QSizeF pan = w.session().viewport().viewport().pan;
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 100}));
  w.dragTo({120, 100});
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({120, 100}));
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::levels);
  EXPECT_EQ(w.session().adjustmentEdits().levels()->settings.ranges[1].black, 254)
      << "the white picked as black";
  EXPECT_EQ(w.session().viewport().viewport().pan, pan);

  w.session().levelsAdjustment().setSampleMode(std::nullopt);
  w.canvas().refreshFromSession();
  EXPECT_FALSE(w.canvas().isSampling());
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 100}));
  w.dragTo({120, 100});
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({120, 100}));
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::pan);
  EXPECT_EQ(w.session().viewport().viewport().pan, pan + QSizeF(20, 0));
}

// The move tool's cursor over the canvas says whether a press would move
// anything: the arrow where no layer would move, and while the project is busy.
TEST_F(CanvasPointerWindowTest, TheMoveToolsHoverCursorIsTheArrowWhereAPressMovesNothing) {
  CanvasDocument document = testDocument({pixelLayer("A", std::nullopt, 0, 0, 200, 150)}, 400, 300);
  document.id = QUuid::createUuid();
  PointerWindow w(document);
  w.use(NavigationTool::move);
  // No layer chosen and auto-select on: only a press on a layer would move one.
  w.session().layerSelection().selectLayers({}, std::nullopt);
  w.session().toolSettings().setTransformAutoSelect(true);
  w.hover({100, 100});
  EXPECT_NE(w.canvas().cursor().shape(), Qt::ArrowCursor) << "over layer A";
  w.hover({300, 250});
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ArrowCursor) << "over no layer";
  w.session().busyState().setProjectBusy(true);
  w.hover({100, 100});
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ArrowCursor) << "busy";
  w.session().busyState().setProjectBusy(false);
  // A stored preference: put back for the tests after.
  w.session().toolSettings().setTransformAutoSelect(false);
}

// The Camera Raw Filter's readout of the colour under the pointer is
// cleared when the pointer leaves the canvas.
TEST_F(CanvasPointerWindowTest, LeavingTheCanvasClearsTheCameraRawReadout) {
  PointerWindow w(whiteLayerDocument(400, 300));
  auto edit = std::make_shared<FilterEdit>();
  edit->kind = FilterKind::cameraRaw;
  edit->cameraRawReadout = std::array<int, 3>{10, 20, 30};
  w.session().adjustmentEdits().setFilterEdit(edit);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&w.canvas(), &leave);
  EXPECT_FALSE(edit->cameraRawReadout);
  w.session().adjustmentEdits().setFilterEdit(nullptr);
}

// While the project is busy a brush drag feeds the stroke nothing, the
// release included: the stroke ends once the project is free, with only
// what was drawn before.
TEST_F(CanvasPointerWindowTest, ABrushDragWhileTheProjectIsBusyAddsNothingToTheStroke) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::brush);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 4;
  brush.hardness = 1;
  w.session().toolSettings().setBrushSettings(brush);

  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 100}));
  w.dragTo({150, 100});
  w.session().busyState().setProjectBusy(true);
  w.dragTo({250, 100});
  w.dragTo({250, 200});
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({250, 200}));
  EXPECT_EQ(w.undoNames(), "") << "the stroke waits for the project";
  w.session().busyState().setProjectBusy(false);
  ASSERT_TRUE(waitUntil([&] { return w.undoNames() == "Brush Stroke"; })) << w.undoNames();
  const QImage pixels = w.pixels();
  const auto at = [&](QPointF d) {
    const QPointF p = w.at(d);
    return pixels.pixelColor(int(p.x()), int(p.y()));
  };
  EXPECT_EQ(at({125, 100}), QColor(Qt::black)) << "drawn before the project was busy";
  EXPECT_EQ(at({200, 100}), QColor(Qt::white)) << "dragged over while busy";
  EXPECT_EQ(at({250, 150}), QColor(Qt::white)) << "towards the release while busy";
}

// Shift keeps the dragged handle of a progressive blur's line on a
// multiple of 45° about the other handle, at the pointer's distance.
TEST_F(CanvasPointerWindowTest, ShiftKeepsAProgressiveBlursHandleToStepsOf45Degrees) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::brush);
  w.action("Filter/Progressive Blur…").trigger();
  const auto edit = [&] { return w.session().adjustmentEdits().filterEdit(); };
  ASSERT_TRUE(waitUntil([&] { return edit() && edit()->kind == FilterKind::progressiveBlur; }));
  const auto handles = [&] {
    const FilterSettings& settings = edit()->settings;
    return std::pair(settings.progressiveStart.value_or(QPointF(-1, -1)),
                     settings.progressiveEnd.value_or(QPointF(-1, -1)));
  };
  const auto expectNear = [](QPointF actual, QPointF expected, const char* which) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << which;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << which;
  };
  const auto drag = [&](QPointF from, QPointF to, Qt::KeyboardModifiers modifiers) {
    QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint(from));
    w.dragTo((from + to) / 2, modifiers);
    w.dragTo(to, modifiers);
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, modifiers, w.viewPoint(to));
  };
  // Each a new line from a press on no handle: its end follows the pointer.
  struct Case {
    const char* name;
    QPointF from;
    QPointF to;
    Qt::KeyboardModifiers modifiers;
    /// The end's angle about the start, in degrees; none: at the pointer.
    std::optional<double> degrees;
  };
  const Case cases[] = {
      {"free, the end is where the pointer is", {100, 100}, {180, 130}, {}, std::nullopt},
      {"20.6° goes across", {100, 200}, {180, 230}, Qt::ShiftModifier, 0},
      {"56° goes to 45°", {250, 50}, {290, 110}, Qt::ShiftModifier, 45},
      {"-120° goes to -135°", {300, 250}, {275, 207}, Qt::ShiftModifier, -135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    drag(c.from, c.to, c.modifiers);
    const QPointF start = w.at(c.from);
    const QPointF pointer = w.at(c.to);
    QPointF expected = pointer;
    if (c.degrees) {
      const double distance = std::hypot(pointer.x() - start.x(), pointer.y() - start.y());
      const double angle = *c.degrees * std::numbers::pi / 180;
      expected = start + distance * QPointF(std::cos(angle), std::sin(angle));
    }
    expectNear(handles().first, start, "the start stays");
    expectNear(handles().second, expected, "the end");
  }
  // The start handle grabbed and dragged with Shift keeps to 45° about the end.
  drag({50, 150}, {150, 150}, {});
  const QPointF end = w.at({150, 150});
  drag({50, 150}, {100, 80}, Qt::ShiftModifier);
  const QPointF pointer = w.at({100, 80});
  const double distance = std::hypot(pointer.x() - end.x(), pointer.y() - end.y());
  expectNear(handles().second, end, "the end stays");
  expectNear(handles().first, end + distance * QPointF(-std::sqrt(0.5), -std::sqrt(0.5)),
             "the start");
  w.session().filters().cancelFilterEdit();
}

// With a progressive blur open, a press with the hand or the zoom tool
// draws the blur's line instead of panning or zooming; with Space held it
// pans and leaves the line.
TEST_F(CanvasPointerWindowTest, AnOpenFiltersLineTakesTheHandAndZoomToolsPress) {
  struct Case {
    const char* name;
    NavigationTool tool;
    bool space;
  };
  const Case cases[] = {
      {"hand", NavigationTool::hand, false},
      {"zoom", NavigationTool::zoom, false},
      {"hand with Space", NavigationTool::hand, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w(whiteLayerDocument(400, 300));
    w.use(c.tool);
    w.action("Filter/Progressive Blur…").trigger();
    const auto edit = [&] { return w.session().adjustmentEdits().filterEdit(); };
    ASSERT_TRUE(waitUntil([&] { return edit() && edit()->kind == FilterKind::progressiveBlur; }));
    const FilterSettings before = edit()->settings;
    const CanvasViewport view = w.session().viewport().viewport();
    w.canvas().setFocus();
    if (c.space)
      QTest::keyPress(&w.canvas(), Qt::Key_Space);
    QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 100}));
    w.dragTo({200, 150});
    QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({200, 150}));
    if (c.space)
      QTest::keyRelease(&w.canvas(), Qt::Key_Space);
    const FilterSettings& after = edit()->settings;
    EXPECT_EQ(w.session().viewport().viewport().zoom, view.zoom);
    if (c.space) {
      EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::pan);
      EXPECT_EQ(after.progressiveStart, before.progressiveStart);
      EXPECT_EQ(after.progressiveEnd, before.progressiveEnd);
      EXPECT_EQ(w.session().viewport().viewport().pan, view.pan + QSizeF(100, 50));
    } else {
      EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::filter);
      EXPECT_EQ(after.progressiveStart, w.at({100, 100}));
      EXPECT_EQ(after.progressiveEnd, w.at({200, 150}));
      EXPECT_EQ(w.session().viewport().viewport().pan, view.pan);
    }
    w.session().filters().cancelFilterEdit();
  }
}

// A click on the picture that samples for an open Levels, Color Range or
// Hue/Saturation gives the keyboard back to its panel, also when the
// editor window had it.
TEST_F(CanvasPointerWindowTest, ASampleForAnOpenPanelGivesThePanelTheKeyboard) {
  struct Case {
    const char* name;
    const char* panel;
    std::function<void(PointerWindow&)> open;
  };
  const Case cases[] = {
      {"Levels' black eyedropper", "levelsPanel",
       [](PointerWindow& w) {
         w.key(Qt::Key_L, Qt::ControlModifier);
         ASSERT_TRUE(waitUntil([&] {
           const std::shared_ptr<LevelsEdit>& edit = w.session().adjustmentEdits().levels();
           return edit && edit->histogramReady;
         }));
         w.session().levelsAdjustment().setSampleMode(LevelsSample::black);
       }},
      {"Color Range", "colorRangePanel",
       [](PointerWindow& w) { w.action("Select/Color Range…").trigger(); }},
      {"Hue/Saturation's sample mode", "adjustmentPanel",
       [](PointerWindow& w) {
         w.key(Qt::Key_U, Qt::ControlModifier);
         ASSERT_TRUE(
             waitUntil([&] { return w.session().adjustmentEdits().hueSaturation() != nullptr; }));
         w.session().toolSettings().setHueSampleMode(HueSampleMode::replace);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointerWindow w(whiteLayerDocument(400, 300));
    w.use(NavigationTool::move);
    c.open(w);
    QWidget* panel = w.shownPanel(c.panel);
    ASSERT_TRUE(panel);
    w.canvas().refreshFromSession();
    ASSERT_TRUE(w.canvas().isSampling());
    // The editor window has the keyboard, the canvas its focus.
    QApplication::setActiveWindow(&w.window);
    w.canvas().setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &w.window; }));
    QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({100, 100}));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == panel; }));
  }
}

// The move tool's cursor is taken where the pointer is, not where the last
// pointer event was: once the keyboard leaves the canvas with the pointer
// resting over no layer, it stays the arrow.
TEST_F(CanvasPointerWindowTest, TheMoveToolsCursorIsTakenWhereThePointerRests) {
  CanvasDocument document = testDocument({pixelLayer("A", std::nullopt, 0, 0, 200, 150)}, 400, 300);
  document.id = QUuid::createUuid();
  PointerWindow w(document);
  w.use(NavigationTool::move);
  w.session().layerSelection().selectLayers({}, std::nullopt);
  w.session().toolSettings().setTransformAutoSelect(true);
  QCursor::setPos(w.canvas().mapToGlobal(w.viewPoint({300, 250})));
  QCoreApplication::processEvents();
  w.hover({300, 250});
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ArrowCursor) << "over no layer";
  w.canvas().setFocus();
  w.canvas().clearFocus();
  EXPECT_EQ(w.canvas().cursor().shape(), Qt::ArrowCursor) << "the pointer has not moved";
  // A pointer that rests over layer A with Alt held shows the copy cursor.
  QCursor::setPos(w.canvas().mapToGlobal(w.viewPoint({100, 100})));
  QCoreApplication::processEvents();
  w.canvas().setFocus();
  QTest::keyPress(&w.canvas(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(w.canvas().cursor().pixmap().cacheKey(),
            CanvasCursors::duplicate(w.canvas().devicePixelRatioF()).pixmap().cacheKey());
  QTest::keyRelease(&w.canvas(), Qt::Key_Alt);
  QCursor::setPos(QPoint(-1000, -1000));
  QCoreApplication::processEvents();
  // A stored preference: put back for the tests after.
  w.session().toolSettings().setTransformAutoSelect(false);
}

// The autoscroll re-runs the outline's move at each tick with the keys held
// then, which no pointer event reports: Shift pressed while the pointer
// rests keeps the move across.
TEST_F(CanvasPointerWindowTest, TheAutoscrollTakesTheKeysHeldAtEachTick) {
  PointerWindow w(whiteLayerDocument(400, 300));
  w.use(NavigationTool::marquee);
  w.key(Qt::Key_A, Qt::ControlModifier);
  const CanvasPointer& pointer = w.canvas().pointer();
  const QPoint pressed = w.viewPoint({200, 150});
  QTest::mousePress(&w.canvas(), Qt::LeftButton, {}, pressed);
  // 2 points from the left edge and 40 below the press; Meta: no snapping.
  const QPoint edge(2, pressed.y() + 40);
  QMouseEvent move(QEvent::MouseMove, QPointF(edge), w.canvas().mapToGlobal(QPointF(edge)),
                   Qt::NoButton, Qt::LeftButton, Qt::MetaModifier);
  QApplication::sendEvent(&w.canvas(), &move);
  ASSERT_TRUE(pointer.autoscrolls());
  ASSERT_TRUE(w.selectionBox());
  EXPECT_EQ(w.selectionBox()->top(), 40);
  QTest::keyPress(&w.canvas(), Qt::Key_Shift, Qt::ShiftModifier | Qt::MetaModifier);
  ASSERT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::ShiftModifier | Qt::MetaModifier);
  QMetaObject::invokeMethod(pointer.autoscrollTimer(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(w.selectionBox()->top(), 0) << "Shift keeps the move across";
  QTest::keyRelease(&w.canvas(), Qt::Key_Shift, Qt::MetaModifier);
  QTest::keyRelease(&w.canvas(), Qt::Key_Meta);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, {}, edge);
  EXPECT_FALSE(pointer.autoscrolls());
}
