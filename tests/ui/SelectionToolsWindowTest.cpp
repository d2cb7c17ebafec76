// The marquee and lasso driven through the editor window: the rail, the canvas, the keys and the
// Select menu.
#include "canvas/CanvasView.h"
#include "session/core/BusyStateController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"
#include "support/SelectionPaths.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using SelectionToolsWindowTest = WindowTest;

/// A 400 × 300 document of one opaque grey layer "A".
CanvasDocument greyDocument() {
  // Fully opaque everywhere, so any pixel with alpha 0 in a later check must have been cleared by
  // the test's own edit.
  QImage pixels(400, 300, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(0xff808080u);
  return pictureDocument(pixels);
}

/// The editor window on the grey document at zoom 1.
struct SelectWindow : EditorWindowFixture {
  SelectWindow() : EditorWindowFixture(greyDocument()) {}
  // Reads the document's current selection. An empty optional means no selection, while a value
  // with an empty path means that a selection exists but covers nothing.
  const std::optional<DocumentSelection>& selection() const {
    return session().document()->selection;
  }
  // Gives an empty rectangle both for no selection and for an empty one, so tests that care about
  // the difference look at selection() itself.
  QRectF selectionBox() const { return selection() ? selection()->path.boundingRect() : QRectF(); }
  /// The whole pixel a marquee corner at `d`'s view pixel snaps to.
  QPointF snapped(QPointF d) const {
    const QPointF p = at(d);
    return QPointF(std::round(p.x()), std::round(p.y()));
  }
  // The first point must be the top left corner, because QRectF does not reorder its corners and a
  // swapped pair would give negative sides.
  QRectF box(QPointF from, QPointF to) const { return QRectF(snapped(from), snapped(to)); }
  // Goes through the rail's button rather than the settings, so the click path is covered too. The
  // assertion ends just this helper if the tool did not change.
  void chooseTool(NavigationTool tool) {
    QTest::mouseClick(content().toolRail().shownStack().button(tool), Qt::LeftButton);
    ASSERT_EQ(session().toolSettings().tool(), tool);
  }
  // Press, two moves and a release, with the middle point giving the canvas a move on the way
  // before it reaches the end. QTest::mouseMove takes no modifiers, so they travel with the press
  // and the release.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(&canvas(), Qt::LeftButton, modifiers, viewPoint(from));
    const QPointF middle = (from + to) / 2;
    QTest::mouseMove(&canvas(), viewPoint(middle));
    QTest::mouseMove(&canvas(), viewPoint(to));
    QTest::mouseRelease(&canvas(), Qt::LeftButton, modifiers, viewPoint(to));
  }
  void click(QPointF at) { QTest::mouseClick(&canvas(), Qt::LeftButton, {}, viewPoint(at)); }
};

} // namespace

TEST_F(SelectionToolsWindowTest, MarqueeDragsMakeAddAndSubtractOutlinesThatUndoTakesBack) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  // The first drag has nothing to combine with, so its box is the whole selection. The expected
  // box is snapped because marquee corners land on whole pixels.
  w.drag({50, 40}, {150, 120});
  EXPECT_EQ(w.selectionBox(), w.box({50, 40}, {150, 120}));
  // Shift adds, Alt subtracts; neither squares nor moves the outline.
  w.drag({200, 40}, {260, 60}, Qt::ShiftModifier);
  EXPECT_EQ(w.selectionBox(), w.box({50, 40}, {260, 120}));
  // The subtracted box spans the full height of the first one, from 30 to 130 against 40 to 120.
  // It therefore cuts a clean strip away, and the left side of the bounds moves from 50 to 100.
  w.drag({40, 30}, {100, 130}, Qt::AltModifier);
  EXPECT_EQ(w.selectionBox(), w.box({100, 40}, {260, 120}));
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Rectangular Marquee, Rectangular Marquee");
  EXPECT_FALSE(w.session().selectionEdits().lassoDraft());

  // Takes back the subtraction alone. The click that follows records a new step in its place, so
  // the history ends in Deselect after two marquees.
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.selectionBox(), w.box({50, 40}, {260, 120}));
  // A click outside the selection deselects.
  w.click({350, 250});
  EXPECT_FALSE(w.selection());
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Rectangular Marquee, Deselect");
}

TEST_F(SelectionToolsWindowTest, TheEllipseKeyAndAPressInsideMoveTheOutline) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  w.session().toolSettings().cycleMarqueeKind();
  ASSERT_EQ(w.session().toolSettings().marqueeKind(), LassoKind::ellipse);
  w.drag({100, 100}, {200, 160});
  const QPointF corner = w.snapped({100, 100});
  ASSERT_TRUE(w.selection());
  // The drag spans 100 by 60, so the half axes are 50 and 30 and the area is about 4712. The
  // tolerance of 60 leaves room for corner snapping and for the way the area is measured, yet a
  // rectangle of 6000 would fail.
  EXPECT_NEAR(enclosedArea(w.selection()->path), M_PI * 50 * 30, 60);
  // A plain drag from inside moves the outline, the arrows nudge it.
  w.drag({150, 130}, {170, 120});
  EXPECT_EQ(w.selectionBox().topLeft(), corner + QPointF(20, -10));
  // Shift with an arrow moves by 10 and a plain arrow by 1, which takes the offset from 20, -10 to
  // 30, -11. Each key press is its own history step.
  w.key(Qt::Key_Right, Qt::ShiftModifier);
  w.key(Qt::Key_Up);
  EXPECT_EQ(w.selectionBox().topLeft(), corner + QPointF(30, -11));
  EXPECT_EQ(w.undoNames(), "Elliptical Marquee, Move Selection, Move Selection, Move Selection");
}

TEST_F(SelectionToolsWindowTest, APolygonalLassoTakesCornersDeleteAndReturn) {
  SelectWindow w;
  w.chooseTool(NavigationTool::lasso);
  w.session().toolSettings().setLassoKind(LassoKind::polygonal);
  for (const QPointF corner : {QPointF(10, 10), QPointF(110, 10), QPointF(300, 200)})
    w.click(corner);
  ASSERT_TRUE(w.session().selectionEdits().lassoDraft());
  w.key(Qt::Key_Backspace); // takes the last corner back
  EXPECT_EQ(w.session().selectionEdits().lassoDraft()->points.size(), 2);
  // Replaces the corner that was taken back. The outline is now 10, 10 to 110, 10 to 110, 110, and
  // Return closes it without a click on the first corner.
  w.click({110, 110});
  w.key(Qt::Key_Return);
  EXPECT_FALSE(w.session().selectionEdits().lassoDraft());
  EXPECT_EQ(w.undoNames(), "Polygonal Lasso");
  // Compared with the points as they are, not with box(), since lasso corners are not snapped to
  // whole pixels.
  EXPECT_EQ(w.selectionBox(), QRectF(w.at({10, 10}), w.at({110, 110})));

  // Escape drops an outline; a click near the first corner closes one.
  w.click({200, 200});
  w.click({250, 200});
  w.key(Qt::Key_Escape);
  EXPECT_FALSE(w.session().selectionEdits().lassoDraft());
  // Without the add mode the next outline would replace the first, and the final bounds could not
  // start at 10, 10.
  w.session().toolSettings().setSelectionModeChoice(SelectionMode::add);
  // The fourth click is 3 pixels off the first corner on both axes, about 4.2 in all. That is near
  // enough to close the outline instead of adding a corner, so no draft remains and the bounds end
  // at 250, 250.
  for (const QPointF corner :
       {QPointF(200, 200), QPointF(250, 200), QPointF(250, 250), QPointF(203, 203)})
    w.click(corner);
  EXPECT_FALSE(w.session().selectionEdits().lassoDraft());
  // Two names for three outlines: the one dropped by Escape left nothing in the history.
  EXPECT_EQ(w.undoNames(), "Polygonal Lasso, Polygonal Lasso");
  EXPECT_EQ(w.selectionBox(), QRectF(w.at({10, 10}), w.at({250, 250})));
}

TEST_F(SelectionToolsWindowTest, TheSelectMenuAndItsKeys) {
  SelectWindow w;
  // With no selection, the items that work on one are disabled, while those that make one from the
  // picture are available.
  EXPECT_FALSE(w.action("Select/Deselect").isEnabled());
  EXPECT_FALSE(w.action("Select/Inverse").isEnabled());
  EXPECT_FALSE(w.action("Select/Expand…").isEnabled());
  EXPECT_TRUE(w.action("Select/Subject").isEnabled());
  EXPECT_TRUE(w.action("Select/Color Range…").isEnabled());
  w.key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 400, 300));
  EXPECT_TRUE(w.action("Select/Deselect").isEnabled());
  EXPECT_TRUE(w.action("Select/Feather…").isEnabled());
  // Inverting a selection of the whole canvas leaves nothing covered, which is how the test gets a
  // selection that exists with an empty path.
  w.key(Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(w.selection());
  EXPECT_TRUE(w.selection()->path.isEmpty());
  // An empty selection may be deselected or inverted, not refined.
  EXPECT_FALSE(w.action("Select/Expand…").isEnabled());
  EXPECT_TRUE(w.action("Select/Inverse").isEnabled());
  w.key(Qt::Key_D, Qt::ControlModifier);
  EXPECT_FALSE(w.selection());
  EXPECT_EQ(w.undoNames(), "Select All, Inverse, Deselect");

  // Expand… opens the amount panel, which holds every other item back.
  w.key(Qt::Key_A, Qt::ControlModifier);
  w.action("Select/Expand…").trigger();
  EXPECT_EQ(w.session().selectionEdits().selectionAmountOperation(),
            SelectionEditController::SelectionAmountOperation::expand);
  EXPECT_FALSE(w.action("Select/Contract…").isEnabled());
  EXPECT_FALSE(w.action("Select/Deselect").isEnabled());
  // All is the exception among the items checked here: it stays enabled while the panel's
  // operation is set.
  EXPECT_TRUE(w.action("Select/All").isEnabled());
  // Ends the operation by hand, since the test neither confirms nor cancels the panel.
  w.session().selectionEdits().setSelectionAmountOperation(std::nullopt);
}

TEST_F(SelectionToolsWindowTest, DeleteKeepsTheLayerWhileSomethingIsSelected) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  w.drag({50, 40}, {150, 120});
  // The selected pixels' turn: they are cleared and the layer stays.
  w.key(Qt::Key_Delete);
  // The clearing may finish after the key event returns, so the test waits for the second history
  // step, the first being the marquee, before it reads pixels.
  ASSERT_TRUE(waitUntil([&] { return w.session().history().past().size() == 2; }));
  EXPECT_EQ(w.session().document()->layers.size(), 1);
  const QImage cleared = w.session().document()->layers[0].asset->image.image();
  // 100, 80 is the middle of the marquee and 10, 10 lies outside it, so the pair shows that
  // clearing stopped at the outline.
  EXPECT_EQ(cleared.pixelColor(100, 80).alpha(), 0);
  EXPECT_EQ(cleared.pixelColor(10, 10).alpha(), 255);
  w.key(Qt::Key_D, Qt::ControlModifier);
  // The same key with the selection gone now removes the layer. The Deselect step in between is
  // what changes its meaning.
  w.key(Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return w.session().document()->layers.isEmpty(); }));
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Clear, Deselect, Delete Layer");
}

TEST_F(SelectionToolsWindowTest, ClipboardKeysActOnPixelsOrOnTheTextBeingEdited) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  w.drag({50, 40}, {150, 120});
  w.key(Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(w.session().selectionEdits().pixelClipboard);
  // The copy is cut to the marquee: 150 - 50 = 100 wide and 120 - 40 = 80 high.
  EXPECT_EQ(w.session().selectionEdits().pixelClipboard->image.size(), QSize(100, 80));
  w.key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(w.session().document()->layers.size(), 2);
  w.key(Qt::Key_Backspace, Qt::AltModifier);
  // The fill can still be running when the key event returns, and its history step must be in
  // place before the names are compared.
  ASSERT_TRUE(waitUntil([&] { return !w.session().busyState().isProjectBusy(); }));
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Paste, Fill") << "the pasted layer, whole";
  w.key(Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Paste, Fill, Duplicate Layer");

  // In a text field the same keys edit the text and leave the document alone.
  QLineEdit* field = nullptr;
  // Takes the first line edit that is visible and enabled, as a hidden or disabled one could not
  // get the focus the keys need.
  for (QLineEdit* each : w.window.findChildren<QLineEdit*>())
    if (!field && each->isVisible() && each->isEnabled())
      field = each;
  ASSERT_TRUE(field) << "the layers panel's search field";
  field->setFocus();
  ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
  // Run before each chord, because the previous one may have changed the text. The caret goes to
  // the end without selecting, so a deletion acts on the word before it, and the menus are
  // refreshed with the field in focus.
  const auto typed = [&] {
    field->setText(QStringLiteral("two words"));
    field->end(false);
    w.window.menus().refresh();
  };
  // Alt+Backspace deletes the word before the caret, unless the platform's
  // key scheme gives that chord to the field's own undo (with nothing to
  // undo after setText).
  const bool fieldUndoes = QKeySequence::keyBindings(QKeySequence::Undo)
                               .contains(QKeySequence(Qt::AltModifier | Qt::Key_Backspace));
  typed();
  QTest::keyClick(field, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(field->text(), fieldUndoes ? QStringLiteral("two words") : QStringLiteral("two "));
  // Ctrl+Backspace deletes the word where the key scheme gives the field
  // that chord, else the program's own route deletes to the line's start.
  const bool fieldDeletesWord =
      QKeySequence::keyBindings(QKeySequence::DeleteStartOfWord)
          .contains(QKeySequence(Qt::ControlModifier | Qt::Key_Backspace));
  typed();
  QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
  EXPECT_EQ(field->text(), fieldDeletesWord ? QStringLiteral("two ") : QString());
  // Same names as before the field was used, so neither chord reached the document as a fill or a
  // clear.
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Paste, Fill, Duplicate Layer");
}

TEST_F(SelectionToolsWindowTest, ImageInvertAndTheLayersPixelsFromTheMenus) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  // Covers the left half of the picture, which leaves the right half as the untouched reference.
  w.drag({0, 0}, {200, 300});
  EXPECT_EQ(w.action("Image/Invert").text(), "Invert");
  w.key(Qt::Key_I, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return w.undoNames() == "Rectangular Marquee, Invert"; }));
  const QImage pixels = w.session().document()->layers[0].asset->image.image();
  // Inverting takes each channel from 0xff: 0xff - 0x80 = 0x7f. At x = 300, outside the marquee,
  // the grey stays 0x80.
  EXPECT_EQ(pixels.pixelColor(10, 10), QColor(0x7f, 0x7f, 0x7f));
  EXPECT_EQ(pixels.pixelColor(300, 10), QColor(0x80, 0x80, 0x80));

  w.action("Select/Layer's Pixels").trigger();
  // The layer is opaque over the whole canvas, so loading its pixels replaces the half-width
  // marquee with the full 400 by 300.
  ASSERT_TRUE(waitUntil([&] { return w.selectionBox() == QRectF(0, 0, 400, 300); }));
  EXPECT_EQ(w.session().history().undoName(), "Load Layer Selection");
  EXPECT_FALSE(w.action("Select/Mask's Black Areas").isEnabled());
}

TEST_F(SelectionToolsWindowTest, CtrlDragsAndArrowsMoveTheSelectedPixels) {
  SelectWindow w;
  w.chooseTool(NavigationTool::marquee);
  w.drag({50, 40}, {150, 120});
  // Takes document coordinates and subtracts the layer's origin, since an edit may shift where the
  // layer's image begins. It reads the layer anew on each call and assumes one image pixel per
  // document pixel.
  const auto pixel = [&](int x, int y) {
    const ImageLayer& layer = w.session().document()->layers[0];
    return layer.asset->image.image().pixelColor(x - int(layer.transform.origin.x()),
                                                 y - int(layer.transform.origin.y()));
  };
  // Waits for an exact number of history steps, because a pixel move may be recorded after the
  // input event returns. The marquee counts as the first step.
  const auto settle = [&](size_t steps) {
    return waitUntil([&] { return w.session().history().past().size() == steps; });
  };
  // Escape while dragging puts the pixels back and records nothing.
  QTest::mousePress(&w.canvas(), Qt::LeftButton, Qt::ControlModifier, w.viewPoint({100, 80}));
  ASSERT_TRUE(w.session().selectionEdits().pixelMove());
  QTest::mouseMove(&w.canvas(), w.viewPoint({120, 80}));
  QTest::keyClick(&w.canvas(), Qt::Key_Escape);
  QTest::mouseRelease(&w.canvas(), Qt::LeftButton, Qt::ControlModifier, w.viewPoint({120, 80}));
  EXPECT_FALSE(w.session().selectionEdits().pixelMove());
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee");

  w.drag({100, 80}, {130, 80}, Qt::ControlModifier);
  ASSERT_TRUE(settle(2));
  // The pixels went from 50 to 150 across to 80 to 180. So x = 60 lies in the strip they vacated,
  // and x = 170 in the strip they moved onto.
  EXPECT_EQ(pixel(60, 60).alpha(), 0) << "the pixels left";
  EXPECT_EQ(pixel(170, 60).alpha(), 255) << "and landed 30 to the right";
  EXPECT_EQ(w.selectionBox(), QRectF(w.box({80, 40}, {180, 120})));

  // The press at 130, 80 is inside the selection's new place, so it takes hold of the pixels. Alt
  // held with Ctrl turns the move into a copy.
  w.drag({130, 80}, {130, 100}, Qt::ControlModifier | Qt::AltModifier);
  ASSERT_TRUE(settle(3));
  EXPECT_EQ(pixel(170, 60).alpha(), 255) << "a duplicate leaves them";

  w.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(settle(4));
  EXPECT_EQ(w.undoNames(), "Rectangular Marquee, Move Pixels, Duplicate Pixels, Move Pixels");
}
