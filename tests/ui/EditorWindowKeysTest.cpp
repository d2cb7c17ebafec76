// The editor window driven as a user drives it: keys and menu items sent
// through the real window, whatever part of it is shown.
#include "ui/EditorWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/CanvasWorkPool.h"
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/history/DocumentHistory.h"
#include "session/history/UndoController.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/StatusStrip.h"
#include "ui/chrome/WindowToolbar.h"
#include "ui/menus/EditorMenus.h"
#include "ui/shell/CanvasOnlyFrame.h"
#include "ui/shell/CanvasOnlyMode.h"
#include "ui/shortcuts/KeyboardShortcutsSheet.h"
#include "ui/shortcuts/ShortcutDefinition.h"
#include "ui/shortcuts/ShortcutSettings.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

/// An editor window, shown and active, whose settings live in a folder of
/// their own, with a 200 × 100 red picture open in its tab.
class EditorWindowKeysTest : public ::testing::Test {
protected:
  // The settings path is redirected and emptied before the window is built, because
  // QSettings::setPath() affects only QSettings objects created after it. A failed ASSERT here
  // keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
    window = std::make_unique<EditorWindow>(workspace);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    session().setDocument(
        test::testDocument({test::pixelLayer("Picture", std::nullopt, 0, 0, 200, 100)}, 200, 100));
    session().layerSelection().selectLayers({test::idOf("Picture")}, test::idOf("Picture"));
    canvas().setFocus();
  }

  // Looks up the selected tab on each call, so the result changes when a test opens or selects
  // another tab. A test that still needs the earlier session must keep a reference to it.
  EditorSession& session() const { return workspace.selectedTab().session(); }
  CanvasView& canvas() const { return window->workspaceView().contentView().canvasArea().canvas(); }
  QAction& action(const char* path) const {
    // An unknown path is recorded as a failure but does not stop the test. The shared action is
    // returned then, so that the caller's trigger() or isEnabled() still has an object to work on.
    QAction* found = window->menus().action(QString::fromUtf8(path));
    EXPECT_TRUE(found) << path;
    static QAction none;
    return found ? *found : none;
  }
  /// Chooses a menu item as a user would, once the menus caught up.
  void choose(const char* path) const {
    window->menus().refresh();
    action(path).trigger();
  }
  /// Presses a key on the canvas, as a user who clicked into the picture.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    // The shortcut of a disabled action does not fire, so the items' enabled states are brought up
    // to date before the key is sent. The focus is set again because an earlier step may have
    // moved it.
    window->menus().refresh();
    canvas().setFocus();
    QTest::keyClick(&canvas(), key, modifiers);
  }

  // Members are destroyed in reverse order: the window goes first, then the workspace it was built
  // on, then the settings folder.
  QTemporaryDir settingsFolder;
  ProjectWorkspace workspace;
  std::unique_ptr<EditorWindow> window;
};

} // namespace

// Runs the menu shortcuts while the menu bar is hidden. Qt matches no shortcut through a hidden
// in-window menu bar, so the keys need another way to their actions, such as the window's own
// action list.
TEST_F(EditorWindowKeysTest, MenuKeysWorkInCanvasOnlyMode) {
  session().layerCommands().addBlankLayer();
  ASSERT_EQ(session().document()->layers.size(), 2);
  choose("View/Toggle Fullscreen");
  ASSERT_TRUE(session().viewport().canvasOnly());
  ASSERT_FALSE(window->menuBar()->isVisible());

  const double zoom = session().viewport().viewport().zoom;
  press(Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_GT(session().viewport().viewport().zoom, zoom) << "Zoom In";
  press(Qt::Key_0, Qt::ControlModifier);
  press(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(session().viewport().viewport().zoom, 1) << "Actual Pixels";
  // The blank layer added at the start is still the last undoable step, since zooming records
  // none. Undo therefore takes the layer count from 2 to 1, and redo takes it back to 2.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session().document()->layers.size(), 1) << "Undo";
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(session().document()->layers.size(), 2) << "Redo";
  EXPECT_TRUE(session().viewport().canvasOnly());

  // F, the mode's own key, leaves it as it entered it.
  press(Qt::Key_F);
  EXPECT_FALSE(session().viewport().canvasOnly());
  EXPECT_TRUE(window->menuBar()->isVisible());
  press(Qt::Key_F);
  EXPECT_TRUE(session().viewport().canvasOnly());
}

TEST_F(EditorWindowKeysTest, CanvasOnlyModeShowsThePictureInTheWindowsOwnSurface) {
  choose("View/Toggle Fullscreen");
  ASSERT_TRUE(window->canvasOnlyMode().isEntered());
  CanvasOnlyFrame* frame = window->canvasOnlyMode().frame();
  ASSERT_TRUE(frame);
  // The frame is a child widget laid over the window rather than a window of its own, and its
  // geometry has to fill the window's whole area.
  EXPECT_FALSE(frame->isWindow());
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->geometry(), window->rect());

  session().viewport().zoomToFit();
  ASSERT_TRUE(waitUntil([&] { return canvas().isPictureReady(); }));
  // The grab has device pixels, so the sample points are worked out from the image's own size and
  // not the window's. RGB32 gives each pixel an alpha of 255, as qRgb() does, so the values
  // compare exactly.
  const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.pixel(0, shown.height() / 2), qRgb(0, 0, 0)) << "the black rim";
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(255, 0, 0))
      << "the picture, in the middle of the screen";
}

TEST_F(EditorWindowKeysTest, ImportShowsOneDialogOfImportableFiles) {
  // Every file dialog that shows is counted; any after the first is
  // cancelled as soon as it is up, so that one waiting in a loop of its own
  // gives the test back.
  struct DialogWatch : QObject {
    // QPointer turns null when its dialog is deleted, so the check before the filters are read
    // catches a dialog that is already gone.
    QList<QPointer<QFileDialog>> shown;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* dialog = qobject_cast<QFileDialog*>(watched);
      if (dialog && event->type() == QEvent::Show && !shown.contains(dialog)) {
        shown.append(dialog);
        // The reject is queued because the dialog is still being shown while this filter runs. It
        // takes effect in whichever event loop runs next, a nested one included.
        if (shown.size() > 1)
          QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  choose("File/Import…");
  // A few turns of the event loop let a second dialog appear if the command opens one late;
  // checking at once could miss it.
  for (int turn = 0; turn < 3; ++turn)
    QCoreApplication::processEvents();
  qApp->removeEventFilter(&watch);
  ASSERT_EQ(watch.shown.size(), 1);
  QFileDialog* dialog = watch.shown.front();
  ASSERT_TRUE(dialog);
  const QStringList filters = dialog->nameFilters();
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.front().contains(QStringLiteral("*.png")));
  EXPECT_TRUE(filters.front().contains(QStringLiteral("*.jpg")));
  dialog->reject();
  EXPECT_TRUE(waitUntil([&] { return !session().imports().showsImporter(); }));
}

TEST_F(EditorWindowKeysTest, TheShortcutEditorListsOnlyKeysThatWork) {
  KeyboardShortcutsSheet sheet(ShortcutSettings::shared());
  QList<QKeySequence> windowKeys;
  for (const QAction* each : window->actions())
    if (!each->shortcut().isEmpty())
      windowKeys.append(each->shortcut());
  // A menu key is listed exactly when one of the window's items answers it.
  int listed = 0;
  for (const ShortcutDefinition& definition : ShortcutDefinition::all()) {
    if (definition.group != QLatin1String(ShortcutDefinition::menusGroup) ||
        definition.original.key.isEmpty())
      continue;
    SCOPED_TRACE(definition.id().toStdString());
    const bool shows = sheet.showsRow(definition.id());
    listed += shows ? 1 : 0;
    EXPECT_EQ(shows, windowKeys.contains(definition.original.keySequence()));
  }
  // The loop would also pass if no row were listed and no action had a key, so a minimum count
  // shows that it compared something real.
  EXPECT_GT(listed, 10);
  struct Case {
    const char* id;
    bool listed;
  } cases[] = {
      {"Menus:Save", true},
      {"Menus:Zoom In", true},
      {"Canvas & Layers:Toggle Fullscreen: the canvas alone on black (Esc also leaves)", true},
      {"Canvas & Layers:Move / Transform tool", true},
      {"Menus:Show Grid", true},
      // Answered on the canvas and in the layers list.
      {"Canvas & Layers:Opacity digit 1 (type two for exact %)", true},
      {"Text Editing:Finish editing text", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(sheet.showsRow(QString::fromUtf8(c.id)), c.listed);
  }
  // The status bar's hint of the move tool lists no digit keys.
  EXPECT_FALSE(window->workspaceView().contentView().statusStrip().rightText().contains(
      QStringLiteral("1–0")));
}

TEST_F(EditorWindowKeysTest, ToggleFullscreenFollowsItsReboundKey) {
  ShortcutSettings& shortcuts = ShortcutSettings::shared();
  // The settings object is shared, so the overrides found here are put back at the end. The checks
  // in between use EXPECT, not ASSERT, because an early return would leave the rebound key in
  // force for later tests.
  const ShortcutSettings::Overrides before = shortcuts.overrides();
  shortcuts.setOverrides(
      {{QStringLiteral("Canvas & Layers:Toggle Fullscreen: the canvas alone on black (Esc also "
                       "leaves)"),
        ShortcutChord('g', 0)}});
  press(Qt::Key_F);
  EXPECT_FALSE(session().viewport().canvasOnly()) << "F moved away";
  press(Qt::Key_G);
  EXPECT_TRUE(session().viewport().canvasOnly());
  press(Qt::Key_G);
  EXPECT_FALSE(session().viewport().canvasOnly());
  shortcuts.setOverrides(before);
}

TEST_F(EditorWindowKeysTest, TheToolbarShowsTheZoomAndTheStatusBarNoWorkWhileADialogWaits) {
  QToolButton& actual = window->toolbar().actualPixelsButton();
  session().viewport().setZoom(0.5);
  EXPECT_EQ(actual.text(), QStringLiteral("50%"));
  actual.click();
  EXPECT_EQ(session().viewport().viewport().zoom, 1);
  EXPECT_EQ(actual.text(), QStringLiteral("100%"));

  StatusStrip& strip = window->workspaceView().contentView().statusStrip();
  choose("Image/Canvas Size…");
  QDialog* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return sheet != nullptr;
  }));
  // The sheet holds the project; the busy indicator's delay has run out.
  session().busyState().setShowsBusy(true);
  EXPECT_NE(strip.rightText(), QStringLiteral("Working…")) << "nothing works while it waits";
  EXPECT_FALSE(strip.showsBusyIndicator());
  sheet->reject();
  ASSERT_TRUE(waitUntil([&] { return !session().busyState().isProjectBusy(); }));
  EXPECT_FALSE(strip.showsBusyIndicator());
}

TEST_F(EditorWindowKeysTest, LeavingATabKeepsItsOpenEffectEdit) {
  const QUuid first = workspace.selectedID();
  session().effects().addEffect(LayerEffectKind::stroke);
  ASSERT_TRUE(session().effects().effectsEditing());
  // Taken before the next tab opens, because session() returns the new tab's session from then on.
  EditorSession& edited = session();
  workspace.openTab(false);
  ASSERT_NE(workspace.selectedID(), first);
  EXPECT_FALSE(edited.effects().effectsEditing()) << "the edit ended as it stood";
  ASSERT_TRUE(edited.document()->layers[0].effects);
  EXPECT_TRUE(edited.document()->layers[0].effects->contains(LayerEffectKind::stroke));

  // Back on the first tab: its commands are free again.
  ProjectTabButton* button = nullptr;
  for (ProjectTabButton* each : window->tabStrip().buttons())
    if (each->tab() && each->tab()->id() == first)
      button = each;
  ASSERT_TRUE(button);
  const QPointF at(20, 14);
  // A press and a release at the same point make the click. The last button argument is the state
  // after the event, so it holds the left button for the press and none for the release. From here
  // on the local press hides the fixture's key helper of that name.
  QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QApplication::sendEvent(button, &release);
  ASSERT_EQ(workspace.selectedID(), first);
  window->menus().refresh();
  EXPECT_TRUE(action("Edit/Undo").isEnabled());
  EXPECT_TRUE(action("View/Toggle Fullscreen").isEnabled());
  choose("Edit/Undo");
  // Both outcomes of the undo are accepted: a layer without any effects, or one whose effects no
  // longer hold a stroke.
  EXPECT_FALSE(session().document()->layers[0].effects &&
               session().document()->layers[0].effects->contains(LayerEffectKind::stroke));
}

TEST_F(EditorWindowKeysTest, SaveAsOffersTheProjectType) {
  struct PanelWatch : QObject {
    QStringList filters;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* panel = qobject_cast<QFileDialog*>(watched);
      if (panel && event->type() == QEvent::Show && filters.isEmpty()) {
        filters = panel->nameFilters();
        QMetaObject::invokeMethod(panel, &QDialog::reject, Qt::QueuedConnection);
      }
      return false;
    }
  } watch;
  qApp->installEventFilter(&watch);
  choose("File/Save As…");
  // Waits for two things: the panel has been seen, and the cancelled save has let go of the
  // project, so the test does not end in the middle of a save.
  ASSERT_TRUE(waitUntil(
      [&] { return !watch.filters.isEmpty() && !session().busyState().isProjectBusy(); }));
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(watch.filters, QStringList({QStringLiteral("Velmora projects (*.tess)")}));
}

// Blocks every thread of the canvas pool, so that the document can be set while its drawing cannot
// begin. This holds open the gap between reading and drawing, where the strip must still say that
// it is importing.
TEST_F(EditorWindowKeysTest, AnImportShowsItsProgressUntilItsPictureIsDrawn) {
  // The canvas composites on its own pool, which the test holds until it
  // lets the picture be drawn.
  QThreadPool& pool = canvasWorkPool();
  const int threads = pool.maxThreadCount();
  QSemaphore started;
  QSemaphore release;
  struct Releaser {
    QSemaphore& release;
    int threads;
    // A failed ASSERT returns early and would leave the pool's threads waiting; this destructor
    // wakes them. The object is declared after the semaphore it uses, so it runs before that is
    // destroyed.
    ~Releaser() { release.release(threads); }
  } releaser{release, threads};
  for (int i = 0; i < threads; ++i)
    pool.start([&started, &release] {
      started.release();
      release.acquire();
    });
  // Each job gives one permit when it starts. Having all of them means that every thread is held,
  // for instance four permits for four threads.
  ASSERT_TRUE(started.tryAcquire(threads, 60000)) << "the pool never freed its threads";

  StatusStrip& strip = window->workspaceView().contentView().statusStrip();
  session().imports().setImporting(true);
  session().setDocument(
      test::testDocument({test::pixelLayer("Imported", std::nullopt, 0, 0, 300, 200)}, 300, 200));
  session().imports().setImporting(false);
  ASSERT_FALSE(canvas().isPictureReady());
  EXPECT_EQ(strip.rightText(), QStringLiteral("Importing images…")) << "read, not drawn yet";
  EXPECT_TRUE(strip.showsBusyIndicator());

  release.release(threads);
  // The permits are already handed out, so the destructor is left with none to give.
  releaser.threads = 0;
  ASSERT_TRUE(waitUntil([&] {
    return canvas().isPictureReady() && strip.rightText() != QStringLiteral("Importing images…");
  }));
  EXPECT_FALSE(strip.showsBusyIndicator());
}
