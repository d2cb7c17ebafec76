// The magic wand and Select ▸ Color Range driven through the editor window: the rail, clicks on
// the canvas, the held keys, the Color Range panel and every way it ends.
#include "canvas/CanvasView.h"
#include "platform/WorkerPools.h"
#include "session/core/BusyStateController.h"
#include "session/selection/ColorRangeEdit.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EditorWindowFixture.h"
#include "support/EventLoopWait.h"
#include "ui/panels/ColorRangeSheet.h"
#include "ui/tools/ToolRail.h"
#include "ui/tools/ToolRailStack.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using WandAndColorRangeWindowTest = WindowTest;

/// A 400 × 300 document of one layer "A", red on its left half and blue on its right, with the
/// top-left 10 × 10 pixels selected.
CanvasDocument halvesDocument() {
  QImage pixels(400, 300, QImage::Format_RGBA8888_Premultiplied);
  pixels.fill(Qt::blue);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x)
      pixels.setPixelColor(x, y, Qt::red);
  CanvasDocument document = pictureDocument(pixels);
  QPainterPath corner;
  corner.addRect(0, 0, 10, 10);
  document.selection = DocumentSelection{corner, true, 0};
  return document;
}

/// The editor window at zoom 1 on the two halves, saved as they are: closing the tab or the
/// window asks nothing.
struct RangeWindow : EditorWindowFixture {
  RangeWindow() : EditorWindowFixture(halvesDocument()) {
    before = session().document()->selection;
    session().history().setSavedRevision(session().history().revision());
  }
  QRectF selectionBox() const {
    const std::optional<DocumentSelection>& selection = session().document()->selection;
    return selection ? selection->path.boundingRect() : QRectF();
  }
  void click(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&canvas(), Qt::LeftButton, modifiers, viewPoint(at));
  }
  bool idle() const {
    return waitUntil([&] { return !session().busyState().isProjectBusy(); });
  }
  /// Waits for every preview requested so far to be handled.
  void settle() const {
    drainWorkerPools();
    for (int i = 0; i < 4; ++i)
      QCoreApplication::processEvents();
  }
  /// Opens Select ▸ Color Range… and answers the dialog on screen.
  ColorRangeSheet* openColorRange() {
    action("Select/Color Range…").trigger();
    ColorRangeSheet* found = nullptr;
    waitUntil([&] {
      found = window.findChild<ColorRangeSheet*>();
      return found && found->isVisible() && session().selectionEdits().colorRange();
    });
    return found;
  }
  bool sheetShown() const {
    const ColorRangeSheet* sheet = window.findChild<ColorRangeSheet*>();
    return sheet && sheet->isVisible();
  }

  std::optional<DocumentSelection> before;
};

} // namespace

TEST_F(WandAndColorRangeWindowTest, TheRailsWandSelectsByColourAsOneStep) {
  RangeWindow w;
  w.key(Qt::Key_W);
  ASSERT_EQ(w.session().toolSettings().tool(), NavigationTool::wand);
  w.click({300, 150});
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.selectionBox(), QRectF(200, 0, 200, 300));
  // Shift adds the red half; Ctrl+Z takes that back.
  w.click({100, 150}, Qt::ShiftModifier);
  ASSERT_TRUE(w.idle());
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 400, 300));
  EXPECT_EQ(w.undoNames(), "Magic Wand, Magic Wand");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.selectionBox(), QRectF(200, 0, 200, 300));
}

TEST_F(WandAndColorRangeWindowTest, TheColorRangePanelPicksLiveAndOKKeepsIt) {
  RangeWindow w;
  ColorRangeSheet* sheet = w.openColorRange();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->window()->windowTitle(), "Color Range");
  EXPECT_EQ(sheet->hint().text(), "Click the image to pick the color to select.");
  EXPECT_EQ(sheet->previewBox().size(), QSize(267, 200));
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 10, 10)) << "opening changes nothing";
  EXPECT_FALSE(w.action("Select/Color Range…").isEnabled());

  w.click({100, 150});
  w.settle();
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 200, 300));
  EXPECT_EQ(sheet->hint().text(), "Shift-click adds a color, Alt-click takes one away.");
  // A held Alt lights Remove and shows the minus pipette; letting go, Sample again.
  QTest::keyPress(&w.canvas(), Qt::Key_Alt, Qt::AltModifier);
  EXPECT_EQ(w.session().selectionEdits().colorRange()->held(), HueSampleMode::remove);
  EXPECT_TRUE(sheet->modeButton(HueSampleMode::remove).property("lit").toBool());
  EXPECT_FALSE(sheet->modeButton(HueSampleMode::replace).property("lit").toBool());
  QTest::keyRelease(&w.canvas(), Qt::Key_Alt, Qt::NoModifier);
  EXPECT_FALSE(w.session().selectionEdits().colorRange()->held());
  EXPECT_TRUE(sheet->modeButton(HueSampleMode::replace).property("lit").toBool());

  w.click({300, 150}, Qt::ShiftModifier);
  w.settle();
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 400, 300));
  EXPECT_EQ(w.undoNames(), "") << "the live selection records nothing";
  w.key(Qt::Key_Return);
  EXPECT_FALSE(w.session().selectionEdits().colorRange());
  EXPECT_TRUE(waitUntil([&] { return !w.sheetShown(); }));
  EXPECT_EQ(w.selectionBox(), QRectF(0, 0, 400, 300));
  EXPECT_EQ(w.undoNames(), "Color Range");
  w.key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.session().document()->selection, w.before);
}

TEST_F(WandAndColorRangeWindowTest, FuzzinessAndInvertFollowTheControls) {
  RangeWindow w;
  ColorRangeSheet* sheet = w.openColorRange();
  ASSERT_TRUE(sheet);
  w.click({100, 150});
  w.settle();
  struct Case {
    const char* typed;
    double stored;
  };
  const Case cases[] = {{"250", 200}, {"-5", 0}, {"12.5", 13}, {"12.4", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    sheet->field().setText(QString::fromLatin1(c.typed));
    emit sheet->field().editingFinished();
    EXPECT_EQ(w.session().selectionEdits().colorRange()->fuzziness(), c.stored);
    EXPECT_EQ(sheet->slider().value(), int(c.stored));
  }
  sheet->slider().setValue(37);
  EXPECT_EQ(w.session().selectionEdits().colorRange()->fuzziness(), 37);
  // On its box: a check box stretched by its row takes clicks only on its
  // box and label.
  QTest::mouseClick(&sheet->invertToggle(), Qt::LeftButton, {},
                    QPoint(8, sheet->invertToggle().height() / 2));
  w.settle();
  EXPECT_TRUE(w.session().selectionEdits().colorRange()->invert());
  EXPECT_EQ(w.selectionBox(), QRectF(200, 0, 200, 300)) << "inverted: the blue half";
  QTest::mouseClick(&sheet->modeButton(HueSampleMode::add), Qt::LeftButton);
  EXPECT_EQ(w.session().selectionEdits().colorRange()->sampleMode(), HueSampleMode::add);
}

TEST_F(WandAndColorRangeWindowTest, EveryWayOutOfTheDialogAnswersIt) {
  struct Case {
    const char* name;
    std::function<void(RangeWindow&, ColorRangeSheet&)> leave;
  };
  const Case cases[] = {
      {"Escape", [](RangeWindow& w, ColorRangeSheet&) { w.key(Qt::Key_Escape); }},
      {"Cancel",
       [](RangeWindow&, ColorRangeSheet& sheet) {
         QTest::mouseClick(&sheet.cancelButton(), Qt::LeftButton);
       }},
      {"the panel's close button",
       [](RangeWindow&, ColorRangeSheet& sheet) { sheet.window()->close(); }},
      {"closing the tab",
       [](RangeWindow& w, ColorRangeSheet&) {
         w.workspace.closeTab(w.workspace.selectedTab().id());
       }},
      {"closing the window",
       [](RangeWindow& w, ColorRangeSheet&) { w.workspace.confirmCloseAll({}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeWindow w;
    ColorRangeSheet* sheet = w.openColorRange();
    ASSERT_TRUE(sheet);
    w.click({100, 150});
    w.settle();
    ASSERT_EQ(w.selectionBox(), QRectF(0, 0, 200, 300));
    // The tab is held, so that its session can be read once it is closed.
    const std::shared_ptr<ProjectTab> tab = w.workspace.tabs().front();
    const EditorSession& session = tab->session();
    c.leave(w, *sheet);
    EXPECT_FALSE(session.selectionEdits().colorRange());
    EXPECT_EQ(session.document()->selection, w.before) << "the live selection is not kept";
    EXPECT_TRUE(session.history().past().empty());
    EXPECT_TRUE(waitUntil([&] { return !w.sheetShown(); }));
  }
}
