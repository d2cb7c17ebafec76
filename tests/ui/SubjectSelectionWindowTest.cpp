// Select ▸ Subject and the wand's object mode driven through the editor window.
#include "canvas/CanvasView.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/BusyStateController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"

#include <QAction>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using SubjectSelectionWindowTest = WindowTest;

/// 400 × 300: a grainy grey backdrop with a blue disc of radius 70 at (200, 150) and a red
/// square at (20 … 79, 20 … 79).
CanvasDocument subjectDocument() {
  // Each channel gets the same grain offset, so the backdrop varies in brightness and not in hue.
  QImage pixels(400, 300, QImage::Format_RGBA8888_Premultiplied);
  // The fixed seed makes the grain identical on each run, so the tolerances below meet the same
  // picture every time.
  std::uint32_t seed = 7;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the grain runs from -8 to 7 and red, for example, from
      // 162 to 177.
      const int grain = int(seed >> 28) - 8;
      pixels.setPixelColor(x, y, QColor(170 + grain, 172 + grain, 168 + grain));
    }
  QPainter painter(&pixels);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 60, 210));
  painter.drawEllipse(QPointF(200, 150), 70, 70);
  painter.setBrush(QColor(210, 40, 30));
  // With no pen the square fills pixels 40 to 99 on both axes, clear of the disc, whose left edge
  // is at x = 130.
  painter.drawRect(40, 40, 60, 60);
  return pictureDocument(pixels);
}

struct SubjectWindow : EditorWindowFixture {
  SubjectWindow() : EditorWindowFixture(subjectDocument()) {
    // Marks the starting revision as the saved one, so the window begins without unsaved changes.
    session().history().setSavedRevision(session().history().revision());
  }
  // Without a selection the box is empty at (0, 0), which fails expectNear for the boxes used here
  // instead of crashing.
  QRectF selectionBox() const {
    const std::optional<DocumentSelection>& selection = session().document()->selection;
    return selection ? selection->path.boundingRect() : QRectF();
  }
  bool idle() const {
    return waitUntil([&] { return !session().busyState().isProjectBusy(); });
  }
};

// Compares the four edges, not position and size, so each side may be off by up to 3 on its own.
void expectNear(const QRectF& box, const QRectF& expected) {
  EXPECT_NEAR(box.left(), expected.left(), 3);
  EXPECT_NEAR(box.top(), expected.top(), 3);
  EXPECT_NEAR(box.right(), expected.right(), 3);
  EXPECT_NEAR(box.bottom(), expected.bottom(), 3);
}

} // namespace

TEST_F(SubjectSelectionWindowTest, SelectSubjectFromTheMenuAndItsKeySelectsTheSubjects) {
  SubjectWindow w;
  QAction& subject = w.action("Select/Subject");
  ASSERT_TRUE(subject.isEnabled());
  EXPECT_EQ(subject.shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
  w.key(Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  // Read before any wait runs the event loop, while the work started by the key is still pending.
  EXPECT_TRUE(w.session().busyState().isProjectBusy()) << "it works off the main thread";
  // The box must join the square (40 to 100) and the disc (130 to 270 across, 80 to 220 down): 40
  // + 230 = 270 and 40 + 180 = 220.
  ASSERT_TRUE(w.idle());
  // Both shapes stand out from the backdrop.
  expectNear(w.selectionBox(), QRectF(40, 40, 230, 180));
  EXPECT_EQ(w.undoNames(), "Select Subject");
}

TEST_F(SubjectSelectionWindowTest, TheWandInObjectModeSelectsTheObjectClicked) {
  SubjectWindow w;
  w.key(Qt::Key_W);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::wand);
  w.session().toolSettings().setWandMode(WandMode::object);
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, {}, w.viewPoint({200, 150}));
  ASSERT_TRUE(w.idle());
  // The disc alone: 200 - 70 = 130, 150 - 70 = 80, and 140 is its diameter.
  expectNear(w.selectionBox(), QRectF(130, 80, 140, 140));
  EXPECT_EQ(w.undoNames(), "Object Selection");
  // Shift adds the square.
  QTest::mouseClick(&w.canvas(), Qt::LeftButton, Qt::ShiftModifier, w.viewPoint({70, 70}));
  ASSERT_TRUE(w.idle());
  expectNear(w.selectionBox(), QRectF(40, 40, 230, 180));
  // Each click records a step of its own, even when it extends the selection.
  EXPECT_EQ(w.undoNames(), "Object Selection, Object Selection");
}

TEST_F(SubjectSelectionWindowTest, RemoveBackgroundPreviewsAndReturnAppliesIt) {
  SubjectWindow w;
  QAction& remove = w.action("Filter/Remove Background…");
  ASSERT_TRUE(remove.isEnabled());
  remove.trigger();
  AdjustmentEditController& edits = w.session().adjustmentEdits();
  ASSERT_TRUE(edits.filterEdit());
  // Return is sent once the preview is ready. The edit is fetched again on each poll, because it
  // may be gone by then.
  ASSERT_TRUE(waitUntil(
      [&] { return edits.filterEdit() && edits.filterEdit()->preparedPreview.has_value(); }));
  w.key(Qt::Key_Return);
  // The edit disappears when it has been applied, so the document is read after this wait.
  ASSERT_TRUE(waitUntil([&] { return !edits.filterEdit(); }));
  EXPECT_EQ(w.undoNames(), "Remove Background");
  // The layer keeps its pixels and gets a mask that hides the backdrop.
  const ImageLayer& layer = w.session().document()->layers[0];
  EXPECT_EQ(qAlpha(layer.asset->image.image().pixel(5, 5)), 255);
  ASSERT_TRUE(layer.mask);
  const QImage& mask = layer.mask->asset.image.image();
  // Black in the mask hides and white shows; the three samples lie on the backdrop, the disc and
  // the square.
  EXPECT_EQ(qGray(mask.pixel(5, 5)), 0);
  EXPECT_EQ(qGray(mask.pixel(200, 150)), 255);
  EXPECT_EQ(qGray(mask.pixel(70, 70)), 255);
}
