// The document dialogs as a user drives them from the menus: every choice
// made in a dialog reaches the document or the session.
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/tools/ToolSettingsController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/EditorWindow.h"
#include "ui/GridSettingsSheet.h"
#include "ui/ImageSizeSheet.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// An editor window over settings of its own, with a 20 × 10 white canvas.
class DocumentDialogsFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
    window = std::make_unique<EditorWindow>(workspace);
    window->show();
    // Everything the tests compute rests on this 20 × 10 canvas: 150 percent of its width is 30,
    // 50 percent is 10.
    session().imports().newCanvas(20, 10, true, QColor(Qt::white), 72);
    // A fatal failure in SetUp keeps the test body from running, so the bodies can dereference the
    // document without checking it again.
    ASSERT_TRUE(session().document());
  }

  EditorSession& session() const { return workspace.selectedTab().session(); }

  /// Runs the menu command `title` of `menu` and gives the sheet it shows.
  template <typename Sheet> Sheet* open(const QString& menu, const QString& title) {
    // Titles are compared whole, so "Canvas Size…" needs the single ellipsis character and would
    // not match three dots.
    for (QAction* top : window->menuBar()->actions())
      if (top->text() == menu && top->menu()) {
        // The menu never pops up here, so the signal is sent by hand for slots that prepare the
        // actions just before they are shown.
        emit top->menu()->aboutToShow();
        for (QAction* action : top->menu()->actions())
          if (action->text() == title)
            action->trigger();
      }
    // Null when the command showed no sheet, which callers must assert. A closed sheet still
    // waiting for its deletion would be found as well.
    auto* sheet = window->findChild<Sheet*>();
    if (sheet) {
      // QApplication::focusWidget() is null without an active window, and the tests send Return to
      // that widget.
      QApplication::setActiveWindow(sheet);
      waitUntil([&] { return sheet->isActiveWindow(); });
    }
    return sheet;
  }

  /// Types `text` over what `field` shows.
  static void type(QAbstractSpinBox* field, const QString& text) {
    // The field keeps the focus afterwards, so a Return sent to the focus widget lands in the
    // field typed last.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  void waitUntilIdle() {
    ASSERT_TRUE(waitUntil([&] { return !session().busyState().isProjectBusy(); }));
  }

  // Members are destroyed in reverse order: the window goes before the workspace it was built on,
  // and the settings folder goes last.
  QTemporaryDir settingsFolder;
  ProjectWorkspace workspace;
  std::unique_ptr<EditorWindow> window;
};

// Gives the first layer of that name, or null. The pointer leads into the document's own layers,
// so it holds only while they stay unchanged.
const ImageLayer* layerNamed(const CanvasDocument& document, const QString& name) {
  for (const ImageLayer& layer : document.layers)
    if (layer.name == name)
      return &layer;
  return nullptr;
}

} // namespace

TEST_F(DocumentDialogsFlowTest, CanvasSizeGrowsAboutTheAnchorIntoTheChosenColour) {
  auto* sheet = open<CanvasSizeSheet>("Image", "Canvas Size…");
  ASSERT_TRUE(sheet);
  sheet->findChild<QComboBox*>("units")->setCurrentIndex(1); // percent
  // anchor0 is the top left point, so the ten added columns, 20 to 29, all lie to the right.
  sheet->findChild<QToolButton*>("anchor0")->click();
  auto* extension = sheet->findChild<QComboBox*>("extension");
  extension->setCurrentIndex(extension->findData("Black"));
  type(sheet->findChild<QDoubleSpinBox*>("width"), "150");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  ASSERT_TRUE(waitUntil([&] { return session().document()->width == 30; }));
  // The new width can be visible before the work has ended, so history and layers are read once
  // the project is idle.
  waitUntilIdle();
  const CanvasDocument& document = *session().document();
  EXPECT_EQ(document.height, 10);
  EXPECT_EQ(session().history().undoName(), "Canvas Size");
  const ImageLayer* extensionLayer = layerNamed(document, "Canvas Extension");
  ASSERT_TRUE(extensionLayer && extensionLayer->asset);
  const QImage& added = extensionLayer->asset->image.image();
  // Column 25 lies in the added strip and column 5 in the old canvas, where the extension layer
  // must stay transparent.
  EXPECT_EQ(added.pixelColor(25, 5), QColor(Qt::black)) << "the added strip, right of the anchor";
  EXPECT_EQ(added.pixelColor(5, 5).alpha(), 0) << "the old canvas stays at the top left";
}

TEST_F(DocumentDialogsFlowTest, ImageSizeResamplesToTheTypedPercentAndResolution) {
  auto* sheet = open<ImageSizeSheet>("Image", "Image Size…");
  ASSERT_TRUE(sheet);
  sheet->setUnit("Percent");
  sheet->findChild<QComboBox*>("sampling")->setCurrentIndex(0);
  type(sheet->findChild<QDoubleSpinBox*>("width"), "50");
  // With percent chosen, a new resolution leaves the pixel size alone; in a print unit the pixels
  // would follow it.
  type(sheet->findChild<QDoubleSpinBox*>("resolution"), "300");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  ASSERT_TRUE(waitUntil([&] { return session().document()->width == 10; }));
  waitUntilIdle();
  EXPECT_EQ(session().document()->height, 5) << "the locked proportion";
  EXPECT_EQ(session().document()->resolution, 300);
  EXPECT_EQ(session().history().undoName(), "Image Size");
}

TEST_F(DocumentDialogsFlowTest, GridSettingsPreviewAndEscapeRestoresEverything) {
  ToolSettingsController& tools = session().toolSettings();
  tools.setShowsGrid(false);
  // Both values are copied before the dialog opens, because its previews change the controller's
  // own.
  const LayoutGrid grid = tools.layoutGrid();
  const GridAppearance appearance = tools.gridAppearance();

  auto* sheet = open<GridSettingsSheet>("View", "Grid Settings…");
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(tools.showsGrid()) << "shown while the dialog is open";
  // Setting a spin box to the value it already has emits no signal, so a spacing different from
  // the current one is chosen.
  sheet->findChild<QSpinBox*>("spacing")->setValue(grid.spacing == 32 ? 40 : 32);
  sheet->findChild<QComboBox*>("style")->setCurrentIndex(2);
  EXPECT_EQ(tools.gridAppearance().style, GridAppearance::Style::dots) << "previewed";
  QTest::keyClick(sheet, Qt::Key_Escape);
  waitUntilIdle();
  EXPECT_FALSE(window->findChild<GridSettingsSheet*>() &&
               window->findChild<GridSettingsSheet*>()->isVisible());
  EXPECT_EQ(tools.layoutGrid(), grid);
  EXPECT_EQ(tools.gridAppearance(), appearance);
  EXPECT_FALSE(tools.showsGrid());

  // The first sheet may still be waiting for its deferred deletion, and open() could then find it
  // instead of the new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  sheet = open<GridSettingsSheet>("View", "Grid Settings…");
  ASSERT_TRUE(sheet);
  sheet->findChild<QSpinBox*>("spacing")->setValue(32);
  sheet->findChild<QSpinBox*>("subdivisions")->setValue(4);
  type(sheet->findChild<QSpinBox*>("opacity"), "70");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(tools.layoutGrid(), (LayoutGrid{32, 4}));
  EXPECT_EQ(tools.gridAppearance().opacity, 70);
  EXPECT_FALSE(tools.showsGrid()) << "hidden again as before";
}
