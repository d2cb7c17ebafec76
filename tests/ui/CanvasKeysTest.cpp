// The canvas's keys through the shortcut table, its focus loss and the brush outline's hiding,
// driven through the editor window.
#include "ui/tools/CanvasKeys.h"
#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "model/transform/TransformEdit.h"
#include "render/paint/BrushStroke.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ShapeDraft.h"
#include "session/tools/TextDraftController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideDrag.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/layers/LayerTableView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tools/CanvasEventMonitor.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// Sends real key, focus and mouse events to the canvas of a live editor window and checks what
// they do to the session. A test builds a KeysWindow, puts the session into some state through its
// controllers, presses a key on the canvas or another widget, and reads the outcome back from the
// session or the canvas. PassedUp, hung on the canvas's parent, tells a key the canvas swallowed
// from one it let through. Shortcut overrides live in one shared ShortcutSettings object, so the
// fixture empties them before and after a test; otherwise one test's rebinding would change the
// next one's keys.
class CanvasKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    // The path counts for QSettings objects created after this call, so it has to come before the
    // clear on the next line.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
    ShortcutSettings::shared().setOverrides({});
  }
  // GoogleTest runs this even when the test body stopped at a failed ASSERT, so a rebinding cannot
  // outlive its test. It also runs before the fixture's members are destroyed, while
  // settingsFolder still exists.
  void TearDown() override { ShortcutSettings::shared().setOverrides({}); }
  QTemporaryDir settingsFolder;
};

/// Counts the key presses the canvas passes up to the widget holding it.
class PassedUp : public QObject {
public:
  // Qt offers a key press the canvas ignores to its parent widget next, and a filter on that
  // parent sees it on arrival. A press the canvas accepts never gets there, which is how the two
  // outcomes are told apart.
  explicit PassedUp(QWidget& parent) { parent.installEventFilter(this); }
  int presses = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The modifier keys QTest presses around a chord do not count.
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
          key != Qt::Key_Meta)
        ++presses;
    }
    // Returning false lets the event travel on as usual, so counting a press does not change who
    // handles it.
    return false;
  }
};

/// The editor window with an 800 × 600 document of two layers at zoom 1.
struct KeysWindow {
  // The window is shown before the document is set so that the canvas gets a real size. Layer A
  // ends up as the sole selected layer, which is why the tests of the blend keys read A's mode.
  KeysWindow() {
    window.show();
    CanvasDocument document;
    document.id = QUuid::createUuid();
    document.width = 800;
    document.height = 600;
    document.layers = {pixelLayer("A", std::nullopt, 0, 0, 400, 300),
                       pixelLayer("B", std::nullopt, 300, 200, 400, 300)};
    session().setDocument(document);
    session().layerSelection().selectLayers({idOf("A")}, idOf("A"));
    // The zoom is set once the viewport has taken over the canvas's size, so that the tests start
    // from zoom 1 on a settled view.
    waitUntil([&] { return session().viewport().viewport().viewSize == QSizeF(canvas().size()); });
    session().viewport().setZoom(1);
  }
  // Looked up anew on each call, so it follows the selected tab. A reference kept across a tab
  // change would still mean the old tab's session.
  EditorSession& session() const { return workspace.selectedTab().session(); }
  ContentView& content() const { return window.workspaceView().contentView(); }
  CanvasView& canvas() const { return content().canvasArea().canvas(); }
  LayerTableView& list() const { return content().layersPanel().list(); }
  NavigationTool tool() const { return session().toolSettings().tool(); }
  double zoom() const { return session().viewport().viewport().zoom; }
  LayerBlendMode blendOfA() const {
    const CanvasDocument& document = *session().document();
    return document.layers[document.indexOfLayer(idOf("A"))].blendMode;
  }

  // Declared before the window because the window is built on it; members are destroyed in
  // reverse, so the window goes first.
  ProjectWorkspace workspace;
  EditorWindow window{workspace};
};

/// A gradient being placed over layer A from (50, 50) to (300, 50), as a
/// drag of the gradient tool leaves it.
void placeGradient(KeysWindow& w) {
  w.session().toolSettings().selectTool(NavigationTool::gradient);
  GradientController& gradient = w.session().gradient();
  gradient.beginGradient(QPointF(50, 50));
  gradient.moveHandle(true, QPointF(300, 50), false);
  // A failed ASSERT in a helper leaves the helper and not the test. The case then runs on, but the
  // test is already marked as failed.
  ASSERT_TRUE(gradient.gradientEdit());
}

/// A rectangular marquee from (10, 10) to (50, 40) still being drawn.
LassoDraft marqueeBeingDrawn() {
  return LassoDraft{{QPointF(10, 10), QPointF(50, 10), QPointF(50, 40), QPointF(10, 40)},
                    LassoKind::rectangle,
                    std::nullopt,
                    SelectionMode::replace,
                    QPointF(10, 10)};
}

/// The names of the undo steps, oldest first, joined by ", ".
std::string keysUndoNames(const KeysWindow& w) {
  // A history without steps gives an empty string, so the cases use empty() to show that nothing
  // was recorded. Comparing with a single name such as "Gradient" also proves there is just one
  // step, since two would be joined by a comma.
  QStringList names;
  for (const DocumentHistory::Entry& entry : w.session().history().past())
    names.append(entry.name);
  return names.join(", ").toStdString();
}

/// A free transform of layer A where it lies.
TransformEdit transformOfA(const KeysWindow& w) {
  TransformEdit edit;
  edit.layerID = idOf("A");
  // Relies on A being the first layer, as KeysWindow creates it, and on a document being set.
  edit.draft = w.session().document()->layers[0].transform;
  return edit;
}

/// Moves the command `id` to `chord`; the menus take it on their next turn.
void rebind(const char* id, ShortcutChord chord) {
  // Starts from a copy of the current overrides because setOverrides takes the whole set. Several
  // rebinds in one test therefore add up, and a second one for the same id replaces the first.
  ShortcutSettings::Overrides overrides = ShortcutSettings::shared().overrides();
  overrides.insert(QString::fromLatin1(id), chord);
  ShortcutSettings::shared().setOverrides(overrides);
  QCoreApplication::processEvents();
}

/// The pointer moving over `view` to `at` without a button.
void hoverTo(QWidget& view, QPointF at) {
  // No button is reported, so the move counts as hovering and not as a drag. sendEvent delivers it
  // before returning, so callers can check the canvas straight away.
  QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
}

} // namespace

// Each row names a state, a key and two outcomes: what must hold afterwards, and whether the
// canvas's parent got to see the key. The second matters because a key can do nothing and still be
// swallowed.
TEST_F(CanvasKeysTest, EscapeReturnAndTheLettersActByTheStateTheyFind) {
  struct Case {
    const char* name;
    std::function<void(KeysWindow&)> setUp;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Called after the press and before the release. It may wait for work to finish, as the row
    // that applies a gradient does.
    std::function<bool(KeysWindow&)> holds;
    bool passedUp;
  };
  const Case cases[] = {
      {"Escape drops a shape draft",
       [](KeysWindow& w) { w.session().textDrafts().setShapeDraft(ShapeDraft{}); },
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) { return !w.session().textDrafts().shapeDraft(); },
       false},
      {"Escape drops a pending gradient without painting it",
       placeGradient,
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) {
         // Both halves are needed: the pending edit would also be gone if Escape had applied it,
         // but then the history would hold a step.
         return !w.session().gradient().gradientEdit() && keysUndoNames(w).empty();
       },
       false},
      {"keypad Enter applies a pending gradient", placeGradient, Qt::Key_Enter, Qt::KeypadModifier,
       [](KeysWindow& w) {
         // Waits for both conditions, so the row does not depend on the gradient being painted
         // before the key press returns.
         return waitUntil([&] {
           return !w.session().gradient().gradientEdit() && keysUndoNames(w) == "Gradient";
         });
       },
       false},
      {"Escape with the crop tool clears the crop rectangle",
       [](KeysWindow& w) {
         w.session().toolSettings().selectTool(NavigationTool::crop);
         w.session().transform().setCropRect(QRectF(10, 10, 100, 100));
       },
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) { return !w.session().transform().cropRect(); },
       false},
      {"Escape drops the guide being dragged",
       [](KeysWindow& w) {
         GuideDrag drag;
         drag.id = QUuid::createUuid();
         w.session().transform().setGuideDrag(drag);
       },
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) { return !w.session().transform().guideDrag(); },
       false},
      {"Return ends a free transform",
       [](KeysWindow& w) { w.session().transform().setTransformEdit(transformOfA(w)); },
       Qt::Key_Return,
       {},
       [](KeysWindow& w) { return !w.session().transform().transformEdit(); },
       false},
      {"Escape with nothing running goes up",
       [](KeysWindow&) {},
       Qt::Key_Escape,
       {},
       [](KeysWindow&) { return true; },
       true},
      {"Return with nothing running goes up",
       [](KeysWindow&) {},
       Qt::Key_Return,
       {},
       [](KeysWindow&) { return true; },
       true},
      {"with Levels open a letter goes up and chooses nothing",
       [](KeysWindow& w) {
         w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
       },
       Qt::Key_V,
       {},
       [](KeysWindow& w) { return w.tool() == NavigationTool::idle; },
       true},
      {"with Levels open Escape cancels it",
       [](KeysWindow& w) {
         w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
       },
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) { return !w.session().adjustmentEdits().levels(); },
       false},
      {"with Levels open Space still holds the hand",
       [](KeysWindow& w) {
         w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
       },
       Qt::Key_Space,
       {},
       [](KeysWindow& w) { return w.canvas().spaceHeld(); },
       false},
      {"Escape drops a running stroke",
       [](KeysWindow& w) { w.session().paint().brushStroke = std::make_shared<BrushStroke>(); },
       Qt::Key_Escape,
       {},
       [](KeysWindow& w) { return !w.session().paint().brushStroke && keysUndoNames(w).empty(); },
       false},
      {"a running stroke swallows the tool keys",
       [](KeysWindow& w) { w.session().paint().brushStroke = std::make_shared<BrushStroke>(); },
       Qt::Key_V,
       {},
       [](KeysWindow& w) { return w.tool() == NavigationTool::idle; },
       false},
      {"Shift-U with the shape tool cycles the shape kind",
       [](KeysWindow& w) { w.session().toolSettings().selectTool(NavigationTool::shape); },
       Qt::Key_U, Qt::ShiftModifier,
       [](KeysWindow& w) { return w.session().toolSettings().shapeKind() == ShapeKind::ellipse; },
       false},
      {"Shift-Delete with nothing selected keeps the layers", [](KeysWindow&) {}, Qt::Key_Delete,
       Qt::ShiftModifier,
       [](KeysWindow& w) {
         // "Nothing selected" means no selected area in the document; layer A is still the
         // selected layer. Had the key deleted that layer, one layer would be left and the history
         // would not be empty.
         return w.session().document()->layers.size() == 2 && keysUndoNames(w).empty();
       },
       false},
      {"Shift-Backspace with nothing selected keeps the layers", [](KeysWindow&) {},
       Qt::Key_Backspace, Qt::ShiftModifier,
       [](KeysWindow& w) {
         return w.session().document()->layers.size() == 2 && keysUndoNames(w).empty();
       },
       false},
      {"Return closes a marquee being drawn",
       [](KeysWindow& w) {
         w.session().toolSettings().selectTool(NavigationTool::marquee);
         w.session().selectionEdits().setLassoDraft(marqueeBeingDrawn());
       },
       Qt::Key_Return,
       {},
       [](KeysWindow& w) {
         const std::optional<DocumentSelection>& selection = w.session().document()->selection;
         // The draft's corners run from (10, 10) to (50, 40), so the closed selection must measure
         // 40 by 30. A missing draft alone would not tell closing from dropping.
         return !w.session().selectionEdits().lassoDraft() && selection &&
                selection->path.boundingRect() == QRectF(10, 10, 40, 30);
       },
       false},
      {"Delete takes back a freehand lasso's last point, not a layer",
       [](KeysWindow& w) {
         w.session().toolSettings().selectTool(NavigationTool::lasso);
         w.session().selectionEdits().setLassoDraft(
             LassoDraft{{QPointF(10, 10), QPointF(50, 10), QPointF(50, 50)},
                        LassoKind::freehand,
                        std::nullopt,
                        SelectionMode::replace,
                        std::nullopt});
       },
       Qt::Key_Delete,
       {},
       [](KeysWindow& w) {
         const std::optional<LassoDraft>& draft = w.session().selectionEdits().lassoDraft();
         // Three points went in, so two must be left. The layer count shows that the same key did
         // not also delete the selected layer A.
         return draft && draft->points.size() == 2 && w.session().document()->layers.size() == 2;
       },
       false},
      {"an arrow while a marquee is drawn goes up and leaves the selection",
       [](KeysWindow& w) {
         w.session().toolSettings().selectTool(NavigationTool::marquee);
         w.session().selection().selectAll();
         w.session().selectionEdits().setLassoDraft(marqueeBeingDrawn());
       },
       Qt::Key_Right,
       {},
       [](KeysWindow& w) {
         // Selecting all covers the 800 by 600 canvas from (0, 0). If the arrow had nudged the
         // selection, its bounds would no longer start at 0.
         return w.session().document()->selection->path.boundingRect() == QRectF(0, 0, 800, 600);
       },
       true},
      {"Meta with a letter goes up", [](KeysWindow&) {}, Qt::Key_B, Qt::MetaModifier,
       [](KeysWindow& w) { return w.tool() == NavigationTool::idle; }, true},
      {"a letter of no row goes up",
       [](KeysWindow&) {},
       Qt::Key_Q,
       {},
       [](KeysWindow& w) { return w.tool() == NavigationTool::idle; },
       true},
  };
  // A new window for each row keeps one row's drafts, tool or open edit from reaching the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeysWindow w;
    // Set before the row's own setup, which may choose another tool. Rows that expect idle
    // afterwards thus prove that their letter chose no tool.
    w.session().toolSettings().selectTool(NavigationTool::idle);
    c.setUp(w);
    // Attached after the setup, so it counts the row's key alone. Being declared after the window,
    // it is also destroyed before it.
    PassedUp passed(*w.canvas().parentWidget());
    // Pressed only: a released Space would let the hand go.
    QTest::keyPress(&w.canvas(), c.key, c.modifiers);
    EXPECT_TRUE(c.holds(w));
    EXPECT_EQ(passed.presses > 0, c.passedUp);
    QTest::keyRelease(&w.canvas(), c.key, c.modifiers);
  }
}

TEST_F(CanvasKeysTest, AKeyReboundAwayDoesNothingAndTheNewKeyActs) {
  KeysWindow w;
  CanvasView& canvas = w.canvas();
  // Starting from the move tool makes both results visible: B must leave it as it is, and Y must
  // change it to the brush.
  w.session().toolSettings().selectTool(NavigationTool::move);
  rebind("Canvas & Layers:Brush tool", ShortcutChord(QStringLiteral("y"), 0));
  PassedUp passed(*canvas.parentWidget());
  QTest::keyClick(&canvas, Qt::Key_B);
  EXPECT_EQ(w.tool(), NavigationTool::move);
  // This differs from a letter that never had a command, such as Q in the table above, which does
  // go up to the parent.
  EXPECT_EQ(passed.presses, 0) << "a key moved away is not passed up";
  QTest::keyClick(&canvas, Qt::Key_Y);
  EXPECT_EQ(w.tool(), NavigationTool::brush);

  // Cancel moved to K: Escape is dropped and K cancels.
  w.session().textDrafts().setShapeDraft(ShapeDraft{});
  rebind("Canvas & Layers:Cancel current canvas operation", ShortcutChord(QStringLiteral("k"), 0));
  QTest::keyClick(&canvas, Qt::Key_Escape);
  EXPECT_TRUE(w.session().textDrafts().shapeDraft());
  QTest::keyClick(&canvas, Qt::Key_K);
  EXPECT_FALSE(w.session().textDrafts().shapeDraft());
  // The counter has run since before the first key, so it covers B, Y, Escape and K together:
  // neither the old keys nor the new ones went up.
  EXPECT_EQ(passed.presses, 0);
}

TEST_F(CanvasKeysTest, TheTemporaryHandEndsOnTheReleaseOfThePhysicalKeyHeld) {
  KeysWindow w;
  CanvasView& canvas = w.canvas();
  w.session().toolSettings().selectTool(NavigationTool::brush);
  QTest::keyPress(&canvas, Qt::Key_Space);
  EXPECT_TRUE(canvas.spaceHeld());
  EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
  // A repeat's release does not let go.
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                          true);
  // Built by hand because its last argument marks it as an auto-repeat. While a key is held down
  // the system may send such releases, and taking one for the real release would drop the hand in
  // the middle of a pan.
  QApplication::sendEvent(&canvas, &repeatRelease);
  EXPECT_TRUE(canvas.spaceHeld());
  QTest::keyRelease(&canvas, Qt::Key_Space);
  EXPECT_FALSE(canvas.spaceHeld());
  EXPECT_NE(canvas.cursor().shape(), Qt::OpenHandCursor);

  // Moved to Q: Q engages the hand (arriving as Space) and Q's release ends it.
  rebind("Canvas & Layers:Temporary Hand tool (hold)", ShortcutChord(QStringLiteral("q"), 0));
  QTest::keyPress(&canvas, Qt::Key_Space);
  EXPECT_FALSE(canvas.spaceHeld()) << "Space no longer holds the hand";
  QTest::keyRelease(&canvas, Qt::Key_Space);
  QTest::keyPress(&canvas, Qt::Key_Q);
  EXPECT_TRUE(canvas.spaceHeld());
  // The hand was engaged by Q, so a Space release must not end it, even though Space is the
  // default key for the hand.
  QTest::keyRelease(&canvas, Qt::Key_Space);
  EXPECT_TRUE(canvas.spaceHeld()) << "only the key held lets go";
  QTest::keyRelease(&canvas, Qt::Key_Q);
  EXPECT_FALSE(canvas.spaceHeld());
  // The hand was held several times by now, and the chosen tool never changed.
  EXPECT_EQ(w.tool(), NavigationTool::brush);

  // While a marquee is drawn the hand is held but the cursor stays.
  w.session().toolSettings().selectTool(NavigationTool::marquee);
  // Taken after the marquee tool is chosen and before the draft exists, so it is the cursor the
  // held hand must leave in place.
  const QCursor before = canvas.cursor();
  w.session().selectionEdits().setLassoDraft(
      LassoDraft{{QPointF(10, 10), QPointF(50, 10), QPointF(50, 50), QPointF(10, 50)},
                 LassoKind::rectangle,
                 std::nullopt});
  QTest::keyPress(&canvas, Qt::Key_Q);
  EXPECT_TRUE(canvas.spaceHeld());
  EXPECT_EQ(canvas.cursor().shape(), before.shape());
  QTest::keyRelease(&canvas, Qt::Key_Q);
  EXPECT_FALSE(canvas.spaceHeld());
}

TEST_F(CanvasKeysTest, ZoomChordsStepWhileTheMenuKeepsThemAndShiftPlusCyclesTheBlend) {
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    // How many zoom steps the chord should make: positive zooms in, negative zooms out, and 0
    // means the chord is not a zoom key.
    int rungs;
  };
  const Case cases[] = {
      {"Ctrl-=", Qt::Key_Equal, Qt::ControlModifier, "=", 1},
      {"Ctrl-+ (Shift held)", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 1},
      {"Ctrl with keypad plus", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", 1},
      {"Ctrl with keypad minus", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "-", -1},
      {"Ctrl-Shift-minus is no zoom key", Qt::Key_Underscore,
       Qt::ControlModifier | Qt::ShiftModifier, "_", 0},
      {"Ctrl-Alt-= is no zoom key", Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier, "=", 0},
  };
  // The whole table runs twice, the second time with Zoom In moved to another chord. The zoom-in
  // rows must then do nothing, while the minus row still works because Zoom Out was not moved.
  for (const bool zoomInMoved : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (zoomInMoved ? ", Zoom In rebound" : ""));
      KeysWindow w;
      if (zoomInMoved)
        rebind("Menus:Zoom In", ShortcutChord(QStringLiteral("9"), ShortcutChord::command));
      const double start = w.zoom();
      if (c.rungs != 0)
        w.session().viewport().stepZoom(c.rungs);
      // The expected zoom comes from stepZoom itself and not from a fixed number. For "Ctrl-=" the
      // view is stepped one rung up from 1, the result is noted, the zoom is put back to 1, and
      // the key must then reach the same value. With Zoom In moved, the expected value is the
      // starting zoom.
      const double expected = c.rungs > 0 && zoomInMoved ? start : w.zoom();
      w.session().viewport().setZoom(start);
      QTest::keyClick(&w.canvas(), c.key, c.modifiers);
      EXPECT_DOUBLE_EQ(w.zoom(), expected);
    }
  }

  KeysWindow w;
  const LayerBlendMode mode = w.blendOfA();
  QTest::keyClick(&w.canvas(), Qt::Key_Plus, Qt::ShiftModifier);
  const LayerBlendMode next = w.blendOfA();
  EXPECT_NE(next, mode);
  // Shift with the minus key arrives as an underscore. It must undo the step Shift-plus made,
  // bringing back the first mode.
  QTest::keyClick(&w.canvas(), Qt::Key_Underscore, Qt::ShiftModifier);
  EXPECT_EQ(w.blendOfA(), mode);
  // A running transform keeps the mode.
  w.session().transform().setTransformEdit(transformOfA(w));
  QTest::keyClick(&w.canvas(), Qt::Key_Plus, Qt::ShiftModifier);
  EXPECT_EQ(w.blendOfA(), mode);
}

TEST_F(CanvasKeysTest, LosingTheKeyboardEndsDragsTheHandAndDraftsButAPolygonalLasso) {
  struct Case {
    const char* name;
    LassoKind lasso;
    Qt::FocusReason reason;
    // Stands for the lasso draft and, where one is set, the shape draft. The hand is expected to
    // end in every row, whatever this says.
    bool draftsDropped;
  };
  const Case cases[] = {
      {"focus to another view drops a marquee", LassoKind::rectangle, Qt::TabFocusReason, true},
      {"focus to another view drops a freehand lasso", LassoKind::freehand, Qt::MouseFocusReason,
       true},
      {"a polygonal lasso waits for its next click", LassoKind::polygonal, Qt::TabFocusReason,
       false},
      {"another window only borrows the keyboard", LassoKind::rectangle,
       Qt::ActiveWindowFocusReason, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeysWindow w;
    CanvasView& canvas = w.canvas();
    w.session().toolSettings().selectTool(NavigationTool::brush);
    hoverTo(canvas, QPointF(200, 200));
    // An outline must exist first, or its absence after the focus loss would prove nothing. Space
    // hides it next, so the later check shows that it stays hidden even though the hand has ended.
    ASSERT_TRUE(canvas.brushCursor().shape().circle);
    QTest::keyPress(&canvas, Qt::Key_Space);
    ASSERT_TRUE(canvas.spaceHeld());
    w.session().selectionEdits().setLassoDraft(
        LassoDraft{{QPointF(10, 10), QPointF(50, 10), QPointF(50, 50)}, c.lasso, std::nullopt});
    // The polygonal row is about the lasso alone, so it gets no shape draft and the matching check
    // at the end is skipped.
    if (c.lasso != LassoKind::polygonal)
      w.session().textDrafts().setShapeDraft(ShapeDraft{});
    if (c.reason == Qt::ActiveWindowFocusReason) {
      // The event is sent straight to the canvas, so the reason can be tested without really
      // opening another window.
      QFocusEvent out(QEvent::FocusOut, c.reason);
      QApplication::sendEvent(&canvas, &out);
    } else {
      // Qt delivers focus changes to widgets of the active window, so the window is activated
      // first. The canvas must then hold the focus, or moving it to the list would send the canvas
      // no focus-out event.
      w.window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
      canvas.setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(canvas.hasFocus());
      w.list().setFocus(c.reason);
    }
    EXPECT_FALSE(canvas.spaceHeld());
    EXPECT_FALSE(canvas.brushCursor().shape().circle);
    EXPECT_EQ(w.session().selectionEdits().lassoDraft().has_value(), !c.draftsDropped);
    if (c.lasso != LassoKind::polygonal) {
      EXPECT_EQ(w.session().textDrafts().shapeDraft().has_value(), !c.draftsDropped);
    }
  }
}

TEST_F(CanvasKeysTest, TheBrushOutlineHidesWhileSpaceOrAMiddleButtonNavigates) {
  KeysWindow w;
  CanvasView& canvas = w.canvas();
  w.session().toolSettings().selectTool(NavigationTool::brush);
  hoverTo(canvas, QPointF(200, 200));
  ASSERT_TRUE(canvas.brushCursor().shape().circle);
  EXPECT_EQ(canvas.brushCursor().shape().circle->center(), QPointF(200, 200));

  QTest::keyPress(&canvas, Qt::Key_Space);
  EXPECT_FALSE(canvas.brushCursor().shape().circle);
  QTest::keyRelease(&canvas, Qt::Key_Space);
  EXPECT_TRUE(canvas.brushCursor().shape().circle);

  // During a stroke the outline keeps the stroke's tip, whatever the settings say now.
  const CanvasViewport& viewport = w.session().viewport().viewport();
  // Turns document pixels into widget units. At zoom 1 on a screen with a backing scale of 2, the
  // stroke's 80 pixels give an outline 40 wide.
  const double scale = viewport.zoom / viewport.backingScale;
  BrushSettings settings = w.session().toolSettings().brushSettings();
  settings.diameter = 30;
  w.session().toolSettings().setBrushSettings(settings);
  auto stroke = std::make_shared<BrushStroke>();
  // The stroke's 80 differs from the 30 in the tool settings, so the measured width shows which of
  // the two the outline follows.
  stroke->settings.diameter = 80;
  w.session().paint().brushStroke = stroke;
  hoverTo(canvas, QPointF(205, 200));
  ASSERT_TRUE(canvas.brushCursor().shape().circle);
  EXPECT_DOUBLE_EQ(canvas.brushCursor().shape().circle->width(), 80 * scale);
  w.session().paint().brushStroke.reset();
  // With the stroke gone, the next pointer move must bring the outline back to the tool's own
  // diameter of 30.
  hoverTo(canvas, QPointF(200, 200));
  EXPECT_DOUBLE_EQ(canvas.brushCursor().shape().circle->width(), 30 * scale);

  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
  };
  const Case cases[] = {{"middle-button pan", Qt::NoModifier},
                        {"middle-button zoom", Qt::ControlModifier}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mousePress(&canvas, Qt::MiddleButton, c.modifiers, QPoint(200, 200));
    EXPECT_FALSE(canvas.brushCursor().shape().circle);
    QTest::mouseRelease(&canvas, Qt::MiddleButton, c.modifiers, QPoint(200, 200));
    // Here the outline is expected after the pointer moves again, while after Space it is expected
    // right on the release. The move also leaves an outline in place for the next row to hide.
    hoverTo(canvas, QPointF(210, 200));
    EXPECT_TRUE(canvas.brushCursor().shape().circle);
  }
}

TEST_F(CanvasKeysTest, ZoomAndBlendKeysReachTheCanvasFromTheLayerListButNotFromATextField) {
  KeysWindow w;
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  auto* field = new QLineEdit(&w.content());
  // A child added to a window that is already visible stays hidden until shown, and a hidden
  // widget cannot take the focus.
  field->show();
  struct Case {
    const char* name;
    QWidget* focus;
    bool reaches;
  };
  const Case cases[] = {{"the layer list", &w.list(), true}, {"a text field", field, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focus->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(c.focus->hasFocus());
    // Both rows share one window, so the zoom and the blend mode are read just before each key.
    // The layer list's row leaves both changed for the text field's row.
    const double zoom = w.zoom();
    QTest::keyClick(c.focus, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(w.zoom() > zoom, c.reaches);
    const LayerBlendMode mode = w.blendOfA();
    QTest::keyClick(c.focus, Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_EQ(w.blendOfA() != mode, c.reaches);
  }
  EXPECT_TRUE(field->text().contains(QLatin1Char('+'))) << "the field types the plus";
}

TEST_F(CanvasKeysTest, OneMonitorPerCanvasInAWindowAndNoneOnceItLeaves) {
  const auto flushDeletes = [] {
    // Objects released with deleteLater live on until their deferred delete event is handled.
    // Sending those events now makes the monitor counts below exact.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  // The counts are compared with this starting value, so monitors that exist already do not upset
  // the test.
  const int before = CanvasEventMonitor::installedCount();
  {
    KeysWindow w;
    EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
    // Another tab shows an editor of its own; the old one's canvas goes with it.
    ProjectTab& second = w.workspace.openTab(false);
    w.workspace.selectTab(second.id());
    flushDeletes();
    EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
    // Removing the tab ends the life of `second`, so the reference must not be used after this
    // line.
    w.workspace.removeTab(second.id());
    flushDeletes();
    EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
  }
  flushDeletes();
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before);

  // Moved between windows a canvas keeps one; out of any window, none.
  EditorSession session;
  QWidget first;
  QWidget second;
  auto* canvas = new CanvasView(session, &first);
  CanvasEventMonitor& monitor = CanvasEventMonitor::attach(*canvas);
  // Attaching a second time must return the monitor already there; a duplicate would handle each
  // key twice.
  EXPECT_EQ(&CanvasEventMonitor::attach(*canvas), &monitor);
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
  canvas->setParent(&second);
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
  EXPECT_TRUE(monitor.isInstalled());
  // The canvas has no parent to delete it from here until it is given one again.
  canvas->setParent(nullptr);
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before);
  canvas->setParent(&first);
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before + 1);
  // Deleting a child takes it off its parent's list, so `first` will not delete it again when it
  // goes out of scope.
  delete canvas;
  EXPECT_EQ(CanvasEventMonitor::installedCount(), before);
}

TEST_F(CanvasKeysTest, BracketsFromTheLayerListStepTheBrushUnlessLevelsIsOpen) {
  KeysWindow w;
  w.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
  w.session().toolSettings().selectTool(NavigationTool::brush);
  BrushSettings brush = w.session().toolSettings().brushSettings();
  brush.diameter = 10;
  w.session().toolSettings().setBrushSettings(brush);
  w.list().setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(w.list().hasFocus());
  QTest::keyClick(&w.list(), Qt::Key_BracketRight);
  // One press of the right bracket takes a diameter of 10 to 12. The same value is expected again
  // below, where the focus is unchanged and the open Levels edit is the one difference.
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 12);
  w.session().adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
  QTest::keyClick(&w.list(), Qt::Key_BracketRight);
  EXPECT_DOUBLE_EQ(w.session().toolSettings().brushSettings().diameter, 12);
  w.session().adjustmentEdits().setLevels(nullptr);
}
