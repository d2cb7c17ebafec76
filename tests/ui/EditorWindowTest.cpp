/*
 * Checks that what the editor window shows follows the workspace and its sessions: tabs, titles,
 * panels, sheets and alerts. Tests change state through the workspace, a session, a menu action or
 * a synthetic mouse or drop event, then read the result from the widgets. Changes that must show
 * at once are read directly, while work that may end on a later event loop turn is waited for with
 * waitUntil. Modal alerts block their caller, so a timer started beforehand answers them. Where a
 * test builds a window, the workspace is declared first, so that the window is destroyed before
 * it.
 */
#include "ui/EditorWindow.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/ProjectTabStrip.h"

#include "canvas/CanvasView.h"
#include "io/CorpusFiles.h"
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/history/DocumentHistory.h"
#include "session/import/ImportController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasArea.h"
#include "ui/CanvasSizeSheet.h"
#include "ui/ContentView.h"
#include "ui/GridSettingsSheet.h"
#include "ui/NewCanvasSheet.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/StatusStrip.h"
#include "ui/WindowProjectPrompts.h"
#include "ui/layers/LayersPanel.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace {

/// Keeps the settings the window reads and writes in a folder of its own.
class EditorWindowTest : public ::testing::Test {
protected:
  // Each test starts from empty settings. setPath() affects only QSettings objects made after it,
  // so this must come before a test builds a window or writes a value.
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

/// The titles of the tabs the strip shows, left to right.
QStringList tabTitles(const ProjectTabStrip& strip) {
  // Requires every button to have a tab, since tab() is used without a null check.
  QStringList titles;
  for (ProjectTabButton* button : strip.buttons())
    titles.append(button->tab()->title());
  return titles;
}

/// The index of the selected tab among those the strip shows; -1 for none.
int selectedIndex(const ProjectTabStrip& strip) {
  const QList<ProjectTabButton*> buttons = strip.buttons();
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isSelected())
      return i;
  return -1;
}

// Sends the press and release straight to the button at index, which must exist in the strip.
// sendEvent() delivers both before it returns, so callers check the new selection at once, without
// waiting. Once the left button is released, it is no longer in the event's button state.
void clickTab(const ProjectTabStrip& strip, int index) {
  ProjectTabButton* button = strip.buttons().at(index);
  const QPointF at(20, 14);
  const QPointF global = button->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(button, &release);
}

} // namespace

TEST_F(EditorWindowTest, OpensWithOneEmptyUntitledTab) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  // windowTitle() returns the text as it was set, with the [*] that Qt replaces on screen by the
  // mark for unsaved changes.
  EXPECT_EQ(window.windowTitle(), "Untitled[*] — Velmora");
  EXPECT_FALSE(window.isWindowModified());
  EXPECT_EQ(window.size(), QSize(1180, 780));
  EXPECT_EQ(tabTitles(window.tabStrip()), QStringList({"Untitled"}));
  ContentView& content = window.workspaceView().contentView();
  EXPECT_EQ(&content.session(), &workspace.selectedTab().session());
  EXPECT_TRUE(content.canvasArea().newCanvasSheet().isVisible());
  EXPECT_TRUE(content.canvasArea().canvas().isVisible());
  EXPECT_EQ(content.layersPanel().width(), 261);
  EXPECT_EQ(content.statusStrip().height(), 30);
}

TEST_F(EditorWindowTest, ShowsAnOpenedPictureInItsTab) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  bool done = false;
  workspace.open({QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"))}, std::nullopt, std::nullopt,
                 [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  ContentView& content = window.workspaceView().contentView();
  EXPECT_FALSE(content.canvasArea().newCanvasSheet().isVisible());
  EXPECT_EQ(content.layersPanel().rowNames(), QStringList({"testorig"}));
  EXPECT_EQ(content.statusStrip().sizeLabelText(), QString::fromUtf8("227 × 149 px"));
  EXPECT_TRUE(window.isWindowModified()) << "the import is an unsaved change";

  // At zoom 1 one document pixel covers one device pixel, so a pixel of the grab can be compared
  // with one of the asset. For the 227 × 149 picture the centre is (113, 74), and the document's
  // origin in device pixels is added to find it in the grab.
  content.session().viewport().setZoom(1);
  CanvasView& canvas = content.canvasArea().canvas();
  ASSERT_TRUE(waitUntil([&] { return canvas.isPictureReady(); }));
  const QImage shown = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage& asset = content.session().document()->layers[0].asset->image.image();
  const QPoint centre(asset.width() / 2, asset.height() / 2);
  EXPECT_EQ(shown.pixel(canvas.documentOriginInDevicePixels() + centre), asset.pixel(centre));

  // A second picture gets a tab of its own, and the window follows it.
  done = false;
  workspace.open({QUrl::fromLocalFile(corpusFile("png/basn2c08.png"))}, std::nullopt, std::nullopt,
                 [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // Two titles, not three: the first picture went into the empty tab that was there from the
  // start, and only the second picture opened a new one.
  EXPECT_EQ(tabTitles(window.tabStrip()), QStringList({"Untitled", "Untitled 2"}));
  EXPECT_EQ(selectedIndex(window.tabStrip()), 1);
  EXPECT_EQ(&window.workspaceView().contentView().session(), &workspace.tabs()[1]->session());

  clickTab(window.tabStrip(), 0);
  EXPECT_EQ(workspace.selectedID(), workspace.tabs()[0]->id());
  EXPECT_EQ(&window.workspaceView().contentView().session(), &workspace.tabs()[0]->session());
}

TEST_F(EditorWindowTest, TabAndWindowTitlesFollowTheProjectFileAtOnce) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  ProjectTab& second = workspace.openTab(false);
  EXPECT_EQ(tabTitles(window.tabStrip()), QStringList({"Untitled", "Untitled 2"}));
  EXPECT_EQ(window.windowTitle(), "Untitled 2[*] — Velmora");

  // Saved (or saved as) under a name: the shown tab and the window follow
  // without waiting for any other change of the tabs.
  second.session().setProjectURL(QUrl::fromLocalFile("/pictures/Holiday.tess"));
  // The title is the file's name without its last suffix: Holiday.tess gives Holiday, and a.b.tess
  // further down gives a.b, keeping the inner dot.
  EXPECT_EQ(tabTitles(window.tabStrip()).at(1), "Holiday");
  EXPECT_EQ(window.tabStrip().buttons().at(1)->toolTip(), "Holiday");
  EXPECT_EQ(window.windowTitle(), "Holiday[*] — Velmora");
  EXPECT_EQ(window.windowFilePath(), "/pictures/Holiday.tess");
  // A tab in the background too, and the window stays with the shown one.
  workspace.tabs()[0]->session().setProjectURL(QUrl::fromLocalFile("/pictures/a.b.tess"));
  EXPECT_EQ(tabTitles(window.tabStrip()).at(0), "a.b");
  EXPECT_EQ(window.windowTitle(), "Holiday[*] — Velmora");
  clickTab(window.tabStrip(), 0);
  EXPECT_EQ(window.windowTitle(), "a.b[*] — Velmora");
  EXPECT_EQ(window.windowFilePath(), "/pictures/a.b.tess");
}

TEST_F(EditorWindowTest, RemovingTheShownTabShowsTheNextOne) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const QUuid first = workspace.selectedID();
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 300;
  document.height = 200;
  workspace.openTab(false).session().setDocument(document);
  window.workspaceView().contentView().canvasArea().canvas().grab();
  workspace.removeTab(workspace.selectedID());
  EXPECT_EQ(window.tabStrip().buttons().size(), 1);
  EXPECT_EQ(&window.workspaceView().contentView().session(), &workspace.tab(first)->session());
  // The removed tab's editor goes on a later turn, its session with it.
  runEventsFor(50);
  // The canvas was painted once before the removal and is painted again now that the old editor
  // has had time to go. This would touch anything in the window that still points into the removed
  // tab.
  window.workspaceView().contentView().canvasArea().canvas().grab();
}

// Closing the only tab leaves a fresh empty one: the window, its menus and
// its panels always have a tab to show.
TEST_F(EditorWindowTest, ClosingTheOnlyTabLeavesAFreshUntitledOne) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  CanvasDocument document;
  document.id = QUuid::createUuid();
  document.width = 300;
  document.height = 200;
  // The reference is used only up to the close, because the tab that owns this session is then
  // replaced.
  EditorSession& session = workspace.selectedTab().session();
  session.setDocument(document);
  // Saved as it is, so closing asks nothing.
  session.history().setSavedRevision(session.history().revision());
  const QUuid closed = workspace.selectedID();
  ASSERT_EQ(window.tabStrip().buttons().size(), 1);
  QToolButton& close = window.tabStrip().buttons().front()->closeButton();
  ASSERT_TRUE(close.isVisible());
  QTest::mouseClick(&close, Qt::LeftButton);
  // The tab count is 1 both before and after, so it cannot tell when the close is done. The
  // selected id can, since the fresh tab has a new one.
  ASSERT_TRUE(waitUntil([&] { return workspace.selectedID() != closed; }));
  EXPECT_EQ(workspace.tabs().size(), 1u);
  EXPECT_EQ(tabTitles(window.tabStrip()), QStringList({"Untitled"}));
  EXPECT_FALSE(workspace.selectedTab().session().document());
  EXPECT_EQ(window.windowTitle(), "Untitled[*] — Velmora");
  EXPECT_EQ(&window.workspaceView().contentView().session(), &workspace.selectedTab().session());
}

TEST_F(EditorWindowTest, ClosingWithUnsavedChangesAsksFirst) {
  if (!corpusAvailable())
    GTEST_SKIP() << "no corpus";
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  EXPECT_TRUE(window.close()) << "nothing to lose";
  window.show();
  bool done = false;
  workspace.open({QUrl::fromLocalFile(corpusFile("jpeg/testorig.jpg"))}, std::nullopt, std::nullopt,
                 [&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));

  // The alert runs modally: it is answered from a timer.
  const auto answerWith = [&](const QString& text) {
    // The timer polls every 10 ms and must be started before close(), which does not return while
    // the alert is open. The alert's own event loop keeps the timer running. The lambda copies
    // timer and text because answerWith() has returned by the time it fires.
    auto* timer = new QTimer(&window);
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
      auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!alert || alert->objectName() != "saveChangesAlert")
        return;
      for (QAbstractButton* button : alert->buttons())
        if (button->text() == text) {
          // The timer is stopped before the click so that it answers only once, and is deleted
          // later because its own slot is still running.
          timer->stop();
          timer->deleteLater();
          button->click();
        }
    });
    timer->start(10);
  };
  answerWith("Cancel");
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(workspace.selectedTab().session().document());
  EXPECT_FALSE(workspace.isManaging());

  // The text has to match the button exactly, curly apostrophe included; otherwise the timer would
  // keep polling and close() would not return.
  answerWith("Don’t Save");
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(workspace.tabs().size(), 1u);
  EXPECT_FALSE(workspace.selectedTab().session().document());
}

TEST_F(EditorWindowTest, CanvasOnlyLeavesTheCanvasColumn) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  ContentView& content = window.workspaceView().contentView();
  content.session().viewport().setCanvasOnly(true);
  EXPECT_FALSE(content.layersPanel().isVisible());
  EXPECT_FALSE(content.statusStrip().isVisible());
  EXPECT_TRUE(content.canvasArea().isVisible());
  content.session().viewport().setCanvasOnly(false);
  EXPECT_TRUE(content.layersPanel().isVisible());
}

// Widths are held to the range 261 to 372: a stored 500 is cut to 372 and 100 is raised to 261.
// Text that reads as a number counts as one, so "320" gives 320, while a missing or unreadable
// value gives 261.
TEST_F(EditorWindowTest, LayersPanelWidthIsShownClamped) {
  struct Case {
    const char* name;
    QVariant stored;
    int shown;
  } cases[] = {
      {"absent", QVariant(), 261},
      {"inside", QVariant(300), 300},
      {"too wide", QVariant(500), 372},
      {"too narrow", QVariant(100.0), 261},
      {"number as text", QVariant(QStringLiteral("320")), 320},
      {"not a number", QVariant(QStringLiteral("wide")), 261},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The value is stored before the content view is built, and each case builds a new one, so the
    // width can be taken in at construction.
    QSettings().setValue("layersPanelWidth", c.stored);
    ProjectWorkspace workspace;
    ContentView content(workspace.selectedTab().session(), {});
    EXPECT_EQ(content.layersPanel().width(), c.shown);
  }
}

TEST_F(EditorWindowTest, TabStripFollowsTheWidthOfTheEditor) {
  struct Case {
    double windowWidth;
    double tabStrip;
  } cases[] = {{1180, 828}, {900, 548}, {552, 200}, {400, 200}};
  // The strip gets the window's width less 352, but at least 200: 1180 gives 828, 552 gives
  // exactly 200, and 400 would give 48 and is raised to 200.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowWidth);
    EXPECT_EQ(EditorWindow::tabStripWidth(c.windowWidth), c.tabStrip);
  }

  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  ContentView& content = window.workspaceView().contentView();
  EXPECT_EQ(content.windowWidth(), ContentView::initialWindowWidth);
  window.resize(1000, 700);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return content.statusStrip().width() > 0; }));
  EXPECT_EQ(content.windowWidth(), content.statusStrip().width());
  EXPECT_EQ(content.windowWidth(), content.width());
  EXPECT_EQ(window.tabStrip().width(), std::lround(content.windowWidth() - 352));

  // Without the status strip the last width stays.
  const double before = content.windowWidth();
  content.session().viewport().setCanvasOnly(true);
  window.resize(1200, 700);
  // Once this wait ends the editor really has grown past its old width, so an unchanged
  // windowWidth() is not just a late layout.
  ASSERT_TRUE(waitUntil([&] { return content.width() > before; }));
  EXPECT_EQ(content.windowWidth(), before);
  content.session().viewport().setCanvasOnly(false);
  ASSERT_TRUE(waitUntil([&] { return content.windowWidth() == content.width(); }));
  EXPECT_EQ(window.tabStrip().width(), std::lround(content.windowWidth() - 352));
}

/// The action titled `title` in the window's menu titled `menu`.
static QAction* menuAction(EditorWindow& window, const QString& menu, const QString& title) {
  for (QAction* top : window.menuBar()->actions())
    if (top->text() == menu && top->menu())
      for (QAction* action : top->menu()->actions())
        if (action->text() == title)
          return action;
  return nullptr;
}

TEST_F(EditorWindowTest, CanvasSizeRunsThroughItsSheetAndGridSettingsWaitForIt) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  EditorSession& session = workspace.selectedTab().session();
  QAction* canvasSize = menuAction(window, "Image", "Canvas Size…");
  QAction* gridSettings = menuAction(window, "View", "Grid Settings…");
  ASSERT_TRUE(canvasSize && gridSettings);
  QMenu* imageMenu = canvasSize->associatedObjects().isEmpty()
                         ? nullptr
                         : qobject_cast<QMenu*>(canvasSize->associatedObjects().front());
  ASSERT_TRUE(imageMenu);
  // Emitting aboutToShow() by hand makes the menu update its items as opening it would, without
  // putting a popup on screen.
  emit imageMenu->aboutToShow();
  EXPECT_FALSE(canvasSize->isEnabled()) << "no document";
  session.imports().newCanvas(20, 10, true, std::nullopt, 72);
  ASSERT_TRUE(session.document());
  emit imageMenu->aboutToShow();
  EXPECT_TRUE(canvasSize->isEnabled());

  canvasSize->trigger();
  // trigger() returns while the sheet is open, so the sheet can be looked up and driven from here
  // without a timer.
  auto* sheet = window.findChild<CanvasSizeSheet*>();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowTitle(), "Canvas Size");
  gridSettings->trigger();
  EXPECT_FALSE(window.findChild<GridSettingsSheet*>()) << "one sheet at a time";

  sheet->findChild<QDoubleSpinBox*>("width")->setValue(30);
  sheet->accept();
  // The resize may end on a later turn than accept(), so the document's width is waited for before
  // the undo step is read.
  ASSERT_TRUE(waitUntil([&] { return session.document()->width == 30; }));
  EXPECT_EQ(session.history().undoName(), "Canvas Size");
  ASSERT_TRUE(waitUntil([&] { return !session.busyState().isProjectBusy(); }));
}

TEST_F(EditorWindowTest, FilesDroppedOnTheCanvasGoIntoItsTab) {
  QTemporaryDir dir;
  QImage picture(6, 4, QImage::Format_RGBA8888);
  picture.fill(Qt::red);
  const QString path = dir.filePath("Red.png");
  ASSERT_TRUE(picture.save(path));
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  CanvasArea& area = window.workspaceView().contentView().canvasArea();
  EditorSession& session = workspace.selectedTab().session();

  const auto dropAt = [&](QPointF point) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the widget: the application delivers only drops of a drag
    // the platform began.
    static_cast<QObject&>(area).event(&drop);
    EXPECT_TRUE(drop.isAccepted());
  };
  const QPointF centre(area.width() / 2.0, area.height() / 2.0);
  dropAt(centre);
  ASSERT_TRUE(waitUntil([&] { return session.document() && !workspace.isManaging(); }));
  EXPECT_EQ(session.document()->width, 6) << "the first picture makes the document";

  const QPointF corner = centre - QPointF(20, 20);
  const std::optional<QPointF> under = area.documentPointAt(corner);
  ASSERT_TRUE(under);
  dropAt(corner);
  ASSERT_TRUE(waitUntil([&] { return session.document()->layers.size() == 2; }));
  ASSERT_TRUE(waitUntil([&] { return !workspace.isManaging(); }));
  const QPointF origin = session.document()->layers.front().transform.origin;
  // The 6 × 4 picture is centred on the drop point, so half its size, 3 and 2, is taken off.
  // floor() rounds down to whole pixels below zero too: a drop at (1.5, 1) gives (-2, -1).
  const QPointF expected(std::floor(under->x() - 3), std::floor(under->y() - 2));
  // Either end of the layer list may hold the new layer, so the test does not depend on the
  // stacking order.
  const bool placedAtDrop = session.document()->layers.front().transform.origin == expected ||
                            session.document()->layers.back().transform.origin == expected;
  EXPECT_TRUE(placedAtDrop) << origin.x() << ", " << origin.y();
  EXPECT_EQ(workspace.tabs().size(), 1u);
}

TEST_F(EditorWindowTest, TheRevertAlertAnswersWithItsButtons) {
  QWidget parent;
  WindowProjectPrompts prompts(&parent);
  for (const QString& choice : {QStringLiteral("Revert"), QStringLiteral("Keep Mine")}) {
    SCOPED_TRACE(choice.toStdString());
    QStringList buttons;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!alert || alert->objectName() != "revertToDiskAlert")
        return;
      timer.stop();
      EXPECT_EQ(alert->text(), "“A.tess” was changed on disk.");
      // The texts of all buttons are collected before one is clicked, so their order can be
      // checked after the alert has closed.
      for (QAbstractButton* button : alert->buttons())
        buttons.append(button->text());
      for (QAbstractButton* button : alert->buttons())
        if (button->text() == choice)
          button->click();
    });
    timer.start(10);
    // The prompt blocks until the timer has clicked a button, and returns true for Revert and
    // false for Keep Mine.
    EXPECT_EQ(prompts.askRevertToDisk("“A.tess” was changed on disk.", "Another app…"),
              choice == "Revert");
    EXPECT_EQ(buttons, QStringList({"Revert", "Keep Mine"}));
  }
}
