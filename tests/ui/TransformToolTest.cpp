// The move tool through the editor window: drags on a layer and on the transform box's handles,
// Ctrl on a handle to distort, arrows to nudge, Alt-drag to copy, Escape and Return, Ctrl+T,
// the quarter turns of the Image menu, and the move tool's bar with its fields and Align.
#include "canvas/CanvasPointer.h"
#include "canvas/CanvasView.h"
#include "canvas/TransformOverlay.h"
#include "model/transform/DistortQuad.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "support/EditorWindowFixture.h"
#include "support/LineEditText.h"
#include "ui/tools/AlignButton.h"
#include "ui/tools/TransformInspector.h"
#include "ui/tools/TransformValueField.h"

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

using TransformToolTest = WindowTest;

/// The editor window at zoom 1 on a 400 × 300 document: a 100 × 50 layer
/// "A" at (100, 100) over a 40 × 40 layer "B" at (0, 0); "A" is active and
/// the rail's move tool chosen.
struct MoveWindow : EditorWindowFixture {
  // The list runs from the bottom layer up: "B" is given first and "A", given last, lies over it.
  MoveWindow()
      : EditorWindowFixture(testDocument({pixelLayer("B", std::nullopt, 0, 0, 40, 40),
                                          pixelLayer("A", std::nullopt, 100, 100, 100, 50)},
                                         400, 300)) {
    choose(NavigationTool::move);
  }
  TransformController& transform() const { return session().transform(); }
  // Looks the layer up again on each call, so a test reads its state after the latest edit. The
  // name has to belong to a layer of the document, since the result is dereferenced unchecked.
  const ImageLayer& layer(const char* name) const {
    return *session().document()->layer(idOf(name));
  }
  // `d` is a point of the document, which viewPoint() turns into one of the canvas. The canvas
  // takes the keyboard first, so a bar field still being edited lets go of it before the drag
  // begins.
  void press(QPointF d, Qt::KeyboardModifiers modifiers = {}) {
    canvas().setFocus();
    QTest::mousePress(&canvas(), Qt::LeftButton, modifiers, viewPoint(d));
  }
  void move(QPointF d) { QTest::mouseMove(&canvas(), viewPoint(d)); }
  void release(QPointF d, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseRelease(&canvas(), Qt::LeftButton, modifiers, viewPoint(d));
  }
  // Two moves lie between press and release: a drag from (150, 125) to (170, 135) passes (160,
  // 130) on the way. QTest::mouseMove() takes no modifiers, so Ctrl or Alt goes out with the press
  // and the release only.
  void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
    press(from, modifiers);
    move((from + to) / 2);
    move(to);
    release(to, modifiers);
  }
  /// The bar on screen (a bar made for an earlier active layer may wait to be deleted).
  TransformInspector& bar() const {
    TransformInspector* shown = nullptr;
    // isHidden() asks whether the bar itself was hidden, where isVisible() would also need its
    // parents on screen. Should several bars qualify, the last one found wins.
    for (TransformInspector* bar : window.findChildren<TransformInspector*>())
      if (!bar->isHidden())
        shown = bar;
    EXPECT_TRUE(shown);
    return *shown;
  }
  /// Types `text` into the bar's field `index` and moves the focus away.
  void type(int index, const QString& text) {
    QLineEdit& box = bar().field(index).textBox();
    // The selected text is replaced by the first key. keyClicks() sends one character at a time,
    // so the field passes through every shorter entry: "120" arrives as "1", "12", "120". The box
    // still has the focus afterwards; a test that wants the field to let go calls
    // canvas().setFocus() next.
    box.setFocus();
    box.selectAll();
    QTest::keyClicks(&box, text);
  }
};

} // namespace

TEST_F(TransformToolTest, ADragMovesTheLayerAsOneStep) {
  MoveWindow w;
  // With snapping off the layer follows the pointer exactly.
  w.session().toolSettings().setSnapEnabled(false);
  // The expected shift is the difference of two at() points rather than a written-out (20, 10).
  const QPointF from = w.at({150, 125}), to = w.at({170, 135});
  w.drag({150, 125}, {170, 135});
  EXPECT_EQ(w.canvas().pointer().lastRoute(), PointerRoute::move);
  // Without Ctrl+T the transform belongs to the drag and closes with the release. The drag's two
  // moves still give a single undo name below.
  EXPECT_FALSE(w.transform().transformEdit());
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(100, 100) + (to - from));
  EXPECT_EQ(w.undoNames(), "Transform Layer");
  EXPECT_EQ(w.layer("B").transform.origin, QPointF(0, 0));
  // Snapping is a stored preference: it is put back for the tests after.
  w.session().toolSettings().setSnapEnabled(true);
}

TEST_F(TransformToolTest, CtrlOnAHandleDistortsAndReturnCommits) {
  MoveWindow w;
  w.key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(w.transform().transformEdit());
  EXPECT_TRUE(w.transform().transformEdit()->persistent);
  EXPECT_TRUE(w.bar().applyButton().isVisible());

  // Handle 2 is the top-right corner.
  w.drag({200, 100}, {210, 95}, Qt::ControlModifier);
  ASSERT_TRUE(w.transform().transformEdit()) << "a distortion stays open";
  // The corners come from the open transform and are read only before Return ends it.
  const std::optional<DistortQuad>& corners = w.transform().transformEdit()->corners;
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0], QPointF(100, 100));
  // Corner 1 is the dragged one, while corner 0, the top left, has to stay exactly in place. The
  // tolerance of 1 leaves room for mouse events landing on whole view pixels.
  EXPECT_NEAR((*corners)[1].x(), 210, 1);
  EXPECT_NEAR((*corners)[1].y(), 95, 1);
  EXPECT_FALSE(w.bar().field(0).textBox().isEnabled()) << "a distortion disables the fields";
  EXPECT_TRUE(w.bar().applyButton().isEnabled());
  EXPECT_FALSE(w.bar().alignButton().isEnabled());
  EXPECT_TRUE(w.transform().distortPreview(w.layer("A")));

  w.key(Qt::Key_Return);
  EXPECT_FALSE(w.transform().transformEdit());
  EXPECT_EQ(w.undoNames(), "Distort");
  // The raised corner is now the highest point, so the committed layer's origin goes up with it,
  // from y 100 to about 95.
  EXPECT_NEAR(w.layer("A").transform.origin.y(), 95, 1);
}

TEST_F(TransformToolTest, EscapeDropsTheTransformWithItsDrag) {
  MoveWindow w;
  w.key(Qt::Key_T, Qt::ControlModifier);
  // This drag ends inside a transform opened by Ctrl+T, so its release changes only the draft. The
  // second drag below is still held down when Escape arrives, and one Escape has to end both the
  // drag and the transform.
  w.drag({150, 125}, {180, 125});
  ASSERT_TRUE(w.transform().transformEdit());
  EXPECT_NE(w.transform().transformEdit()->draft.origin, QPointF(100, 100));
  w.press({150, 125});
  w.move({160, 140});
  w.key(Qt::Key_Escape);
  EXPECT_FALSE(w.transform().transformEdit());
  EXPECT_FALSE(w.canvas().pointer().transformDrag());
  // The button comes up after the drag is gone; this late release must neither move the layer nor
  // record a step.
  w.release({160, 140});
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(100, 100));
  EXPECT_TRUE(w.session().history().past().isEmpty());
}

TEST_F(TransformToolTest, ArrowsNudgeAsOneStepEach) {
  MoveWindow w;
  w.key(Qt::Key_Right);
  w.key(Qt::Key_Down, Qt::ShiftModifier);
  // A plain arrow moves by 1 and Shift makes it 10: (100, 100) goes to (101, 100), then to (101,
  // 110).
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(101, 110));
  EXPECT_EQ(w.undoNames(), "Transform Layer, Transform Layer");

  // Inside an open transform they only move its draft.
  w.key(Qt::Key_T, Qt::ControlModifier);
  w.key(Qt::Key_Left, Qt::ShiftModifier);
  // The two earlier nudges remain the whole history; the draft alone goes from x 101 to 91.
  EXPECT_EQ(w.session().history().past().size(), 2);
  EXPECT_EQ(w.transform().transformEdit()->draft.origin, QPointF(91, 110));
}

TEST_F(TransformToolTest, AltDragThenEscapeLeavesNoLayerAndNoStep) {
  MoveWindow w;
  w.press({150, 125}, Qt::AltModifier);
  w.move({160, 125});
  w.move({170, 125});
  EXPECT_EQ(w.session().document()->layers.size(), 3) << "the first move copies the layer";
  w.key(Qt::Key_Escape);
  w.release({170, 125}, Qt::AltModifier);
  // Escape takes the copy away again and makes "A" active as before. The release that follows
  // still carries Alt and must not bring a copy back.
  EXPECT_EQ(w.session().document()->layers.size(), 2);
  EXPECT_EQ(w.session().layerSelection().activeLayerID(), idOf("A"));
  EXPECT_TRUE(w.session().history().past().isEmpty());
  EXPECT_EQ(w.session().history().depth(), 0);

  // The same gesture carried through to its end: copying and moving make one step together, and
  // the original stays where it was.
  w.drag({150, 125}, {170, 125}, Qt::AltModifier);
  EXPECT_EQ(w.session().document()->layers.size(), 3);
  EXPECT_EQ(w.undoNames(), "Duplicate Layer");
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(100, 100));
}

TEST_F(TransformToolTest, LosingTheKeyboardMidDragPutsTheDraftBack) {
  MoveWindow w;
  w.press({150, 125});
  w.move({170, 140});
  ASSERT_TRUE(w.transform().transformEdit());
  // Focus goes to a field while the button is still down. Nobody pressed Ctrl+T here, so the open
  // transform is the drag's own and goes with it, unlike a persistent one.
  w.bar().field(0).textBox().setFocus();
  EXPECT_FALSE(w.transform().transformEdit()) << "the drag's own transform is dropped";
  w.release({170, 140});
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(100, 100));
  EXPECT_TRUE(w.session().history().past().isEmpty());
}

TEST_F(TransformToolTest, TheBarsFieldsEditTheBox) {
  MoveWindow w;
  // The fields count X, Y, width, height, scale and angle from 0 to 5. The three checked first
  // read x 100, width 100 and scale 100.
  TransformInspector& bar = w.bar();
  EXPECT_EQ(bar.field(0).textBox().text(), QStringLiteral("100"));
  EXPECT_EQ(bar.field(2).textBox().text(), QStringLiteral("100"));
  EXPECT_EQ(bar.field(4).textBox().text(), QStringLiteral("100"));

  // X typed with no transform open moves the layer live and commits when
  // the field lets go of the keyboard.
  w.type(0, "120");
  EXPECT_EQ(w.transform().transformEdit()->draft.origin.x(), 120);
  EXPECT_FALSE(bar.applyButton().isVisible());
  w.canvas().setFocus();
  EXPECT_FALSE(w.transform().transformEdit());
  EXPECT_EQ(w.layer("A").transform.origin.x(), 120);
  EXPECT_EQ(w.undoNames(), "Transform Layer");

  // Each case starts from the layer at (120, 100), 100 × 50. A width of 300 triples the height to
  // 150. A scale of 50 keeps the centre (170, 125), so a 50 × 25 box begins at (145, 112.5). An
  // angle of 400 wraps to 400 - 360 = 40. Entries that are refused leave the box as it was, and
  // "12,5" ends at 12, not at 12.5 or 125.
  struct Case {
    const char* name;
    int field;
    const char* text;
    LayerTransform expected;
  } cases[] = {
      {"locked width", 2, "300", placement(120, 100, 300, 150)},
      {"width below 1", 2, "0.5", placement(120, 100, 100, 50)},
      {"comma is no decimal point", 0, "12,5", placement(12, 100, 100, 50)},
      {"scale about the centre", 4, "50", placement(145, 112.5, 50, 25)},
      {"angle past a turn", 5, "400", placement(120, 100, 100, 50, 40)},
      {"exponent", 1, "1e2", placement(120, 100, 100, 50)},
      {"a lone minus is no number", 0, "-", placement(120, 100, 100, 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(w.transform().transformEdit());
    w.type(c.field, QString::fromUtf8(c.text));
    EXPECT_EQ(w.transform().transformEdit()->draft, c.expected);
    w.canvas().setFocus();
    ASSERT_TRUE(w.transform().transformEdit()) << "an open transform stays open";
    // Cancelling puts the draft away, so the next case starts from the committed layer and not
    // from this one's result.
    w.transform().cancelTransform();
  }
}

TEST_F(TransformToolTest, TheBarsFieldsShowTheirWidestValuesWhole) {
  MoveWindow w;
  w.key(Qt::Key_T, Qt::ControlModifier);
  ASSERT_TRUE(w.transform().transformEdit());
  w.type(4, "152.42");
  w.canvas().setFocus();
  QLineEdit& scale = w.bar().field(4).textBox();
  EXPECT_EQ(scale.text(), QStringLiteral("152.42"));
  EXPECT_TRUE(showsTextWhole(scale)) << "the first digit was cut off";

  struct Case {
    const char* name;
    int field;
    const char* text;
  } cases[] = {
      {"X", 0, "-29999.99"}, {"Y", 1, "-29999.99"},    {"W", 2, "29999.99"},
      {"H", 3, "29999.99"},  {"Scale", 4, "29999.99"}, {"angle", 5, "-359.99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit& box = w.bar().field(c.field).textBox();
    // The text is set directly, without key events, because only the room in the box is being
    // tested: a sign, five digits and two decimals for X and Y.
    box.setText(QString::fromUtf8(c.text));
    EXPECT_TRUE(showsTextWhole(box));
  }
  w.transform().cancelTransform();
}

TEST_F(TransformToolTest, AlignLinesTheLayersUpStepByStep) {
  MoveWindow w;
  w.session().layerSelection().selectLayers(idSetOf({"A", "B"}), idOf("A"));
  AlignButton& align = w.bar().alignButton();
  ASSERT_TRUE(align.isEnabled());
  QTest::mouseClick(&align, Qt::LeftButton);
  ASSERT_TRUE(align.popover() && align.popover()->isVisible());
  const QList<QToolButton*> items = align.items();
  ASSERT_EQ(items.size(), 10);
  EXPECT_FALSE(items[3]->isEnabled()) << "distributing needs three layers";
  // "B" already lies at (0, 0), so aligning left edges brings "A" to x 0, and item 5, the top
  // edges, brings it to y 0. The popover has to survive the first click, and each click is an undo
  // step of its own.
  items[0]->click();
  items[5]->click();
  EXPECT_TRUE(align.popover()->isVisible());
  EXPECT_EQ(w.undoNames(), "Align Left Edges, Align Top Edges");
  EXPECT_EQ(w.layer("A").transform.origin, QPointF(0, 0));
}

TEST_F(TransformToolTest, QuarterTurnsFromTheImageMenu) {
  MoveWindow w;
  w.action("Image/Rotate Canvas 90° Counterclockwise").trigger();
  EXPECT_EQ(w.session().document()->width, 300);
  // Clockwise angles are positive, so the counterclockwise turn gives -90. The turn back has to
  // restore the placement exactly, with rotation 0 again.
  EXPECT_EQ(w.layer("A").transform.rotation, -90);
  w.action("Image/Rotate Canvas 90° Clockwise").trigger();
  EXPECT_EQ(w.layer("A").transform, placement(100, 100, 100, 50));
  EXPECT_EQ(w.undoNames(), "Rotate Canvas 90° Counterclockwise, Rotate Canvas 90° Clockwise");
  w.key(Qt::Key_T, Qt::ControlModifier);
  // An open transform locks the canvas turns until it is ended.
  EXPECT_FALSE(w.action("Image/Rotate Canvas 90° Clockwise").isEnabled());
}
