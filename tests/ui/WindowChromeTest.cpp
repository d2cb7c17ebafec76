/*
 * Drives the window's toolbar and its handling of drops through a real workspace and window, with
 * settings kept in a temporary folder. Toolbar tests click the buttons and read the session of the
 * selected tab; drop tests send Qt drag events to the window or to the new canvas button and then
 * look at the tabs and documents that result. Opening and importing may finish after the event
 * returns, so those tests wait for the outcome, usually until the workspace is no longer managing,
 * before they check it.
 */
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/LevelsEdit.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/view/ViewportController.h"
#include "support/EventLoopWait.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/StatusStrip.h"
#include "ui/chrome/NewCanvasButton.h"
#include "ui/chrome/WindowDrops.h"
#include "ui/chrome/WindowToolbar.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class WindowChromeTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder.isValid());
    // Set before the test body creates a window, because setPath has no effect on QSettings
    // objects made earlier.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings().clear();
  }
  QTemporaryDir settingsFolder;
};

// A document with a size and no layers, which is enough to enable the zoom buttons and to map
// canvas points.
CanvasDocument chromeDocumentOf(int width, int height) {
  CanvasDocument document;
  document.width = width;
  document.height = height;
  return document;
}

/// A picture file of 6 × 4 red pixels in `folder`.
QString redPicture(const QTemporaryDir& folder) {
  // The small, unusual width lets a test tell from a document's width of 6 that this picture was
  // opened. The file lasts only as long as `folder`.
  QImage picture(6, 4, QImage::Format_RGBA8888);
  picture.fill(Qt::red);
  const QString path = folder.filePath(QStringLiteral("Red.png"));
  picture.save(path);
  return path;
}

/// Drops `data` at `position` of `target` as the application delivers it:
/// through the event filters.
bool dropOn(QWidget& target, QPointF position, QMimeData& data) {
  // The enter event goes first, as in a real drag, but its answer is not looked at: the drop is
  // sent even if the enter was refused. Qt creates drop events unaccepted, so a true result means
  // that something took the drop itself.
  QDragEnterEvent enter(position.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  return drop.isAccepted();
}

} // namespace

TEST_F(WindowChromeTest, ToolbarItemsInOrderAndEnabledByTheSession) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  WindowToolbar& toolbar = window.toolbar();
  // Each item's left edge is mapped to the window, since positions relative to different parents
  // could not be compared. The loop below then requires them to grow strictly from left to right.
  QStringList order;
  for (QWidget* item :
       {static_cast<QWidget*>(&toolbar.newCanvasButton()),
        static_cast<QWidget*>(&window.tabStrip()), static_cast<QWidget*>(&toolbar.fitButton()),
        static_cast<QWidget*>(&toolbar.actualPixelsButton()),
        static_cast<QWidget*>(&toolbar.zoomInButton()),
        static_cast<QWidget*>(&toolbar.zoomOutButton())})
    order.append(QString::number(item->mapTo(&window, QPoint()).x()));
  for (qsizetype i = 1; i < order.size(); ++i)
    EXPECT_LT(order[i - 1].toInt(), order[i].toInt()) << "item " << i;
  EXPECT_EQ(toolbar.fitButton().text(), QStringLiteral("Fit"));
  EXPECT_EQ(toolbar.fitButton().objectName(), QStringLiteral("fitCanvas"));
  EXPECT_EQ(toolbar.actualPixelsButton().text(), QStringLiteral("100%"));
  EXPECT_EQ(toolbar.actualPixelsButton().objectName(), QStringLiteral("actualPixels"));
  EXPECT_EQ(toolbar.newCanvasButton().objectName(), QStringLiteral("newCanvasToolbar"));
  EXPECT_EQ(window.tabStrip().width(), 828) << "1180 − 352";

  EditorSession& session = workspace.selectedTab().session();
  const auto zoomButtonsEnabled = [&] {
    return toolbar.fitButton().isEnabled() && toolbar.actualPixelsButton().isEnabled() &&
           toolbar.zoomInButton().isEnabled() && toolbar.zoomOutButton().isEnabled();
  };
  // Not written as the negation of zoomButtonsEnabled(), which would already hold with one button
  // disabled. Without a document all four must be off.
  EXPECT_FALSE(toolbar.fitButton().isEnabled() || toolbar.actualPixelsButton().isEnabled() ||
               toolbar.zoomInButton().isEnabled() || toolbar.zoomOutButton().isEnabled());
  EXPECT_TRUE(toolbar.newCanvasButton().isEnabled());
  // Each state is cleared before the next is set, so that each refusal has a single cause:
  // importing, then busy, then open levels. The button must be enabled again once the last one is
  // gone.
  session.imports().setImporting(true);
  EXPECT_FALSE(toolbar.newCanvasButton().isEnabled());
  session.imports().setImporting(false);
  session.busyState().setShowsBusy(true);
  EXPECT_FALSE(toolbar.newCanvasButton().isEnabled());
  session.busyState().setShowsBusy(false);
  session.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>());
  EXPECT_FALSE(toolbar.newCanvasButton().isEnabled());
  session.adjustmentEdits().setLevels(nullptr);
  EXPECT_TRUE(toolbar.newCanvasButton().isEnabled());

  session.setDocument(chromeDocumentOf(400, 300));
  EXPECT_TRUE(zoomButtonsEnabled());
  toolbar.actualPixelsButton().click();
  EXPECT_EQ(session.viewport().viewport().zoom, 1.0);
  // The steps from 1 are out to 2/3 and then twice in to 1.25. Multiplying by 1.5 on each step in
  // would end at 1.5 instead, so the zoom does not simply scale by the factor it went out by.
  toolbar.zoomOutButton().click();
  EXPECT_DOUBLE_EQ(session.viewport().viewport().zoom, 2.0 / 3);
  toolbar.zoomInButton().click();
  toolbar.zoomInButton().click();
  EXPECT_DOUBLE_EQ(session.viewport().viewport().zoom, 1.25);
}

TEST_F(WindowChromeTest, NewCanvasOpensAFreshTabWhenTheSelectedOneHasADocument) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  // The selected tab needs a document here: the test is about the click leaving it alone and
  // opening another tab.
  workspace.selectedTab().session().setDocument(chromeDocumentOf(40, 30));
  window.toolbar().newCanvasButton().click();
  ASSERT_TRUE(waitUntil([&] { return workspace.tabs().size() == 2; }));
  // The new tab is the selected one and starts without a document.
  EXPECT_FALSE(workspace.selectedTab().session().document());
}

TEST_F(WindowChromeTest, DropsAreRefusedWhileTheSessionIsOccupied) {
  // `occupy` puts a fresh session into one state in which drops must be refused. To cover another
  // such state, add a case here.
  struct Case {
    const char* name;
    std::function<void(EditorSession&)> occupy;
  } cases[] = {
      {"levels open",
       [](EditorSession& s) { s.adjustmentEdits().setLevels(std::make_shared<LevelsEdit>()); }},
      {"project busy", [](EditorSession& s) { s.busyState().setProjectBusy(true); }},
      {"new document sheet", [](EditorSession& s) { s.imports().setShowsNewDocument(true); }},
      {"importer shows", [](EditorSession& s) { s.imports().setShowsImporter(true); }},
      {"renaming a layer",
       [](EditorSession& s) { s.layerSelection().setRenamingLayerID(QUuid::createUuid()); }},
  };
  QTemporaryDir folder;
  const QString picture = redPicture(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that no state carries over from the one before.
    ProjectWorkspace workspace;
    EditorWindow window(workspace);
    window.show();
    EditorSession& session = workspace.selectedTab().session();
    c.occupy(session);
    // Checks the rule itself first, then that the window follows it when real events arrive: the
    // drop is not accepted, no frame stays up and no import starts.
    EXPECT_TRUE(WindowDrops::refusesDrops(session));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture)});
    EXPECT_FALSE(dropOn(window, QPointF(10, 10), data));
    EXPECT_FALSE(window.drops().showsFrame());
    EXPECT_FALSE(workspace.isManaging());
    EXPECT_FALSE(session.document());
    // Takes back the flag that the "project busy" case set, before the window and the workspace
    // are destroyed at the end of the pass.
    session.busyState().setProjectBusy(false);
  }
}

TEST_F(WindowChromeTest, APictureDroppedOutsideTheCanvasIsImportedIntoTheSelectedTab) {
  QTemporaryDir folder;
  const QString picture = redPicture(folder);
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  ContentView& content = window.workspaceView().contentView();
  EditorSession& session = workspace.selectedTab().session();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(picture)});

  // The point (5, 5) is near the window's top left corner, outside the canvas. The enter event is
  // sent by hand here, because dropOn() would go straight on to the drop and the frame could not
  // be seen in between.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(window.drops().showsFrame()) << "the frame marks the canvas wherever the drag is";
  QDragLeaveEvent leave;
  QApplication::sendEvent(&window, &leave);
  EXPECT_FALSE(window.drops().showsFrame());

  // Over the status strip: no drop point, still accepted.
  const QPoint overStatus = content.statusStrip().mapTo(&window, QPoint(40, 10));
  EXPECT_TRUE(dropOn(window, overStatus, data));
  // dropOn() sent another enter event first, so the drop has to take the frame down itself; no
  // leave event follows it.
  EXPECT_FALSE(window.drops().showsFrame());
  // The import goes on after the drop returns. Both conditions are needed: the document must be
  // there and the workspace must have finished.
  ASSERT_TRUE(waitUntil([&] { return session.document() && !workspace.isManaging(); }));
  EXPECT_EQ(session.document()->width, 6);
  // The selected tab had no document, so the picture goes into it and no second tab is opened.
  EXPECT_EQ(workspace.tabs().size(), 1u);
}

TEST_F(WindowChromeTest, ACanvasDropLandsAtTheDocumentPointUnderIt) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  EditorSession& session = workspace.selectedTab().session();
  session.setDocument(chromeDocumentOf(1000, 600));
  CanvasArea& area = window.workspaceView().contentView().canvasArea();
  // Lets pending layout events run, so that the geometry read next is the one the canvas keeps.
  QCoreApplication::processEvents();
  const QRect canvas = area.canvas().geometry();
  // A copy, which takes effect only when it is handed back with setViewport(). Zoom 1 at backing
  // scale 2 makes s = 0.5, so a mapping that left out the backing scale would fail.
  CanvasViewport viewport = session.viewport().viewport();
  viewport.zoom = 1;
  viewport.backingScale = 2;
  viewport.pan = QSizeF();
  viewport.viewSize = QSizeF(canvas.size());
  session.viewport().setViewport(viewport);
  // x = (location − canvas origin − (pan + (view width × 0.5 − s × W × 0.5))) ÷ s, with s
  // = zoom ÷ backing scale points per pixel, as the canvas draws the document.
  const CanvasViewport shown = session.viewport().viewport();
  const double s = shown.zoom / shown.backingScale;
  // With no pan and a view as large as the canvas, its centre is the centre of the document. For
  // x, the canvas offset is width × 0.5, less (width × 0.5 − 0.5 × 1000 × 0.5), which leaves 250,
  // and 250 ÷ 0.5 = 500. For y the same steps give 150 ÷ 0.5 = 300.
  const QPointF at = QRectF(canvas).center();
  const std::optional<QPointF> point = window.drops().canvasPoint(at);
  ASSERT_TRUE(point);
  EXPECT_DOUBLE_EQ(point->x(),
                   (at.x() - canvas.left() -
                    (shown.pan.width() + (shown.viewSize.width() * 0.5 - s * 1000 * 0.5))) /
                       s);
  EXPECT_DOUBLE_EQ(point->y(),
                   (at.y() - canvas.top() -
                    (shown.pan.height() + (shown.viewSize.height() * 0.5 - s * 600 * 0.5))) /
                       s);
  // Ten points further right at half a point per pixel: 20 pixels.
  EXPECT_DOUBLE_EQ(window.drops().canvasPoint(at + QPointF(10, 0))->x(), point->x() + 20);
  // QRect::right() is left + width − 1, so this point is four points beyond the right edge.
  // Outside the canvas there is no document point, and the result is empty.
  EXPECT_FALSE(window.drops().canvasPoint(QPointF(canvas.right() + 5, canvas.top() + 5)));
}

TEST_F(WindowChromeTest, ALayerRowIsRefusedOverItsOwnProjectAndCopiedFromAnother) {
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  QTemporaryDir folder;
  // The first tab gets a picture, so it holds a layer.
  workspace.open({QUrl::fromLocalFile(redPicture(folder))});
  ASSERT_TRUE(waitUntil(
      [&] { return workspace.selectedTab().session().document() && !workspace.isManaging(); }));
  // The workspace holds its tabs by shared pointer, so this reference stays valid when a second
  // tab is added below.
  ProjectTab& source = workspace.selectedTab();
  const QUuid layer = source.session().document()->layers.front().id;
  QMimeData row;
  // The data carries only the layer's id, as text without braces, and does not name the project.
  // Which project the layer belongs to has to be found from the id.
  row.setData(QString::fromLatin1(ProjectWorkspace::layerRowType),
              layer.toByteArray(QUuid::WithoutBraces));

  // The tab that owns the layer is selected, so both the enter and the drop must be refused.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &row, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_FALSE(enter.isAccepted());
  EXPECT_FALSE(window.drops().showsFrame()) << "no frame over its own project";
  EXPECT_FALSE(dropOn(window, QPointF(5, 5), row));

  // From another tab it is copied into the selected one.
  window.toolbar().newCanvasButton().click();
  ASSERT_TRUE(waitUntil([&] { return workspace.tabs().size() == 2 && !workspace.isManaging(); }));
  EditorSession& target = workspace.selectedTab().session();
  // Makes sure that the selection has moved: the same data is now over a project other than the
  // layer's own.
  ASSERT_NE(&target, &source.session());
  QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &row, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &again);
  EXPECT_TRUE(again.isAccepted());
  EXPECT_TRUE(window.drops().showsFrame());
  EXPECT_TRUE(dropOn(window, QPointF(5, 5), row));
  // The new tab was empty, so the copied layer must be its only one, and the selection must still
  // be on that tab afterwards.
  ASSERT_TRUE(waitUntil([&] {
    return target.document() && target.document()->layers.size() == 1 && !workspace.isManaging();
  }));
  EXPECT_EQ(&workspace.selectedTab().session(), &target);
}

TEST_F(WindowChromeTest, TheNewCanvasButtonTakesDropsForNewTabs) {
  QTemporaryDir folder;
  const QString picture = redPicture(folder);
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  // With a document 30 pixels wide in the first tab, the width of 6 at the end can only come from
  // the dropped picture.
  workspace.selectedTab().session().setDocument(chromeDocumentOf(30, 30));
  NewCanvasButton& button = window.toolbar().newCanvasButton();
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(picture)});
  QMimeData row;
  // This id belongs to no layer in the workspace, so accepts() goes by the kind of data and the
  // modifiers, without asking whether the layer exists.
  row.setData(QString::fromLatin1(ProjectWorkspace::layerRowType),
              QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
  // Alt makes the difference only for layer rows: files are taken with it held, a row is not. Data
  // with neither files nor a row is refused.
  EXPECT_TRUE(button.accepts(files, Qt::AltModifier)) << "files with Alt held";
  EXPECT_TRUE(button.accepts(row, Qt::NoModifier));
  EXPECT_FALSE(button.accepts(row, Qt::AltModifier)) << "a layer row with Alt held";
  EXPECT_FALSE(button.accepts(QMimeData(), Qt::NoModifier));

  QDragEnterEvent enter(QPoint(3, 3), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  // Sent to the button itself and not to the window, because the button takes drops of its own.
  // While it is targeted, its tool tip says what a drop would do.
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isTargeted());
  EXPECT_EQ(button.toolTip(), QStringLiteral("Open in a new project tab"));
  EXPECT_TRUE(dropOn(button, QPointF(3, 3), files));
  // The drop must end the targeted state without a leave event.
  EXPECT_FALSE(button.isTargeted());
  ASSERT_TRUE(waitUntil([&] { return workspace.tabs().size() == 2 && !workspace.isManaging(); }));
  EXPECT_EQ(workspace.selectedTab().session().document()->width, 6);
}
