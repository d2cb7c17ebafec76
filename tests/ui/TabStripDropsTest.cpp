/*
 * Builds Qt drag events by hand and sends them to the tab strip and the canvas area, then checks
 * which layers arrive and where. A dragged layer travels as a line of UTF-8 text holding its id,
 * which the drop delegate turns into dropped items along with local files. Copies between tabs
 * finish later, so the tests wait for the target's layer count before they look at names or
 * positions. The window tests redirect the settings first, then fill the tabs and only then open
 * the window. The last test follows an import error from the session to its alert and back.
 */
#include "ui/tabs/ProjectTabDropDelegate.h"

#include "canvas/CanvasView.h"
#include "io/import/DroppedItem.h"
#include "model/document/CanvasDocument.h"
#include "platform/JsonCoding.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "support/EventLoopWait.h"
#include "support/LayerFixtures.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/EditorWindow.h"
#include "ui/ImportAlert.h"
#include "ui/ProjectWorkspaceView.h"
#include "ui/layers/LayersPanel.h"
#include "ui/tabs/ProjectTabButton.h"
#include "ui/tabs/ProjectTabStrip.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The result has no parent, so the caller owns it; the tests hold it in a unique_ptr. The bytes go
// in unchanged, line breaks included.
QMimeData* layerRows(const QByteArray& rows) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(ProjectWorkspace::layerRowType), rows);
  return data;
}

/// Sends a drag of `data` entering `strip` at the first of `path`, moving
/// along it and dropped at its end; true when the strip took the drop.
bool dropOn(ProjectTabStrip& strip, const QList<QPoint>& path, const QMimeData& data) {
  QDragEnterEvent enter(path.front(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&strip, &enter);
  // As in a real drag, a refused enter means that no move or drop follows, so false can come from
  // either the enter or the drop.
  if (!enter.isAccepted())
    return false;
  // The first point is sent again as a move; whether a move is accepted is not looked at, since
  // the drop decides the result.
  for (const QPoint& position : path) {
    QDragMoveEvent move(position, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
  }
  QDropEvent drop(QPointF(path.back()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&strip, &drop);
  return drop.isAccepted();
}

} // namespace

TEST(TabStripDropsTest, ReadsOneItemPerLayerRowThenTheFiles) {
  // Split at line feeds this gives two rows and two empty pieces. The empty ones are dropped,
  // while spaces and the carriage return stay. The web address is left out, so two rows and one
  // file make three items.
  std::unique_ptr<QMimeData> data(layerRows("  first \r\n\nsecond\n"));
  data->setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.com/b.png")});
  const QList<DroppedItem> items = ProjectTabDropDelegate::droppedItems(*data);
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].representations.at(0).data, "  first \r");
  EXPECT_EQ(items[1].representations.at(0).data, "second");
  EXPECT_EQ(items[2].url, QUrl::fromLocalFile("/tmp/a.png"));
}

TEST(TabStripDropsTest, ARowDraggedFromTheLayersPanelCarriesItsLayer) {
  EditorSession session;
  session.setDocument(testDocument({pixelLayer("A"), pixelLayer("B")}));
  LayersPanel panel(session);
  ASSERT_EQ(panel.rowNames(), QStringList({"B", "A"}));
  // Rows run from the top layer down, so row 1 is A although A comes first in the document.
  std::unique_ptr<QMimeData> data(panel.rowDragData(1));
  ASSERT_TRUE(data);
  const QList<DroppedItem> items = ProjectTabDropDelegate::droppedItems(*data);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(QUuid::fromString(QString::fromUtf8(items[0].representations.at(0).data)), idOf("A"));
  // Two layers give rows 0 and 1; a row past the end yields null.
  EXPECT_FALSE(panel.rowDragData(2));
}

TEST(TabStripDropsTest, ALayerRowDroppedOnAnotherTabIsCopiedThere) {
  QTemporaryDir settings;
  // Comes before the workspace and window are built, because setPath does not affect QSettings
  // objects that already exist.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  ProjectWorkspace workspace;
  EditorSession& source = workspace.selectedTab().session();
  source.setDocument(testDocument({pixelLayer("A")}, 100, 100));
  EditorSession& target = workspace.openTab(false).session();
  target.setDocument(testDocument({pixelLayer("T")}, 50, 50));
  // Opening the second tab selected it, so the source tab is chosen again before the drag.
  workspace.selectTab(workspace.tabs().front()->id());
  EditorWindow window(workspace);
  window.show();
  ASSERT_TRUE(workspace.canLeaveSelectedTab());
  ProjectTabStrip& strip = window.tabStrip();
  ASSERT_EQ(strip.buttons().size(), 2);
  // Asks for the geometry on each call, so a strip laid out anew between drops is still hit.
  const auto tabRect = [&](int index) { return strip.buttons().at(index)->geometry(); };

  std::unique_ptr<QMimeData> row(layerRows(uuidText(idOf("A")).toUtf8() + "\n"));
  EXPECT_FALSE(dropOn(strip, {tabRect(0).center()}, *row)) << "not on its own tab";
  EXPECT_EQ(namesOf(source.document()->layers), "A");

  // Starts at the same point as the refused drop. Since dropOn stops at a refused enter, success
  // here shows that the strip accepts the enter over the row's own tab and that the drop's
  // position decides.
  ASSERT_TRUE(dropOn(strip, {tabRect(0).center(), tabRect(1).center()}, *row))
      << "passing over its own tab on the way";
  ASSERT_TRUE(waitUntil([&] { return target.document()->layers.size() == 2; }));
  EXPECT_EQ(namesOf(target.document()->layers), "T A");
  // The drop also brings the target tab to the front; the source was selected before.
  EXPECT_EQ(workspace.selectedTab().id(), workspace.tabs()[1]->id());
}

TEST(TabStripDropsTest, ALayerRowDroppedOnACanvasLandsAtTheDropPoint) {
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  ProjectWorkspace workspace;
  workspace.selectedTab().session().setDocument(testDocument({pixelLayer("A")}, 100, 100));
  EditorSession& target = workspace.openTab(false).session();
  target.setDocument(testDocument({pixelLayer("T")}, 50, 50));
  EditorWindow window(workspace);
  window.show();
  CanvasArea& area = window.workspaceView().contentView().canvasArea();
  // The newly opened tab is the selected one, so the canvas shows the target and A comes from the
  // tab behind it.
  ASSERT_EQ(&area.canvas().session(), &target);
  // The canvas needs its laid-out size before its centre means anything.
  ASSERT_TRUE(waitUntil([&] { return area.canvas().width() > 0; }));

  std::unique_ptr<QMimeData> row(layerRows(uuidText(idOf("A")).toUtf8()));
  // Off the centre on purpose: a copy merely centred in the canvas would miss the expected point.
  const QPoint at = area.canvas().geometry().center() + QPoint(7, 3);
  // Taken before the drop, so that it describes the view the pointer was over.
  const std::optional<QPointF> expected = area.documentPointAt(at);
  ASSERT_TRUE(expected);
  QDragEnterEvent enter(at, Qt::CopyAction, row.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&area, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, row.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&area, &drop);
  ASSERT_TRUE(waitUntil([&] { return target.document()->layers.size() == 2; }));
  // The copy is added last, which puts it on top of T.
  const LayerTransform& placed = target.document()->layers.last().transform;
  EXPECT_EQ(placed.center(), *expected);
}

TEST(TabStripDropsTest, ARefusedCopyIsShownInTheImportAlertUntilDismissed) {
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  ProjectWorkspace workspace;
  EditorWindow window(workspace);
  window.show();
  const ImportAlert* alert = window.findChild<ImportAlert*>();
  ASSERT_TRUE(alert);
  EXPECT_FALSE(alert->box());
  EditorSession& session = workspace.selectedTab().session();
  // The box must exist as soon as the error is set, since no event loop runs in between.
  session.imports().setImportError(QStringLiteral("The copied GIFs exceed it."));
  ASSERT_TRUE(alert->box());
  EXPECT_EQ(alert->box()->windowTitle(), "Import couldn’t finish");
  EXPECT_EQ(alert->box()->text(), "The copied GIFs exceed it.");
  EXPECT_FALSE(workspace.canLeaveSelectedTab());
  // Accepting the box clears the session's error, and with it the hold on leaving the tab.
  alert->box()->accept();
  EXPECT_FALSE(session.imports().importError());
  EXPECT_FALSE(alert->box());
  EXPECT_TRUE(workspace.canLeaveSelectedTab());
}
