/*
 * Watches the window and the shown canvas area through one event filter, and turns drags into a
 * frame and drops into a call to the workspace. The constructor covers the window; follow() must
 * run before there is a frame or a document point. Hovering asks accepts(), while filtered drops
 * and the area's own callbacks both end in receive(), which checks the session again.
 */
#include "ui/chrome/WindowDrops.h"

#include "canvas/CanvasView.h"
#include "io/import/DroppedItem.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "ui/CanvasArea.h"
#include "ui/ContentView.h"
#include "ui/LocalFileURLs.h"
#include "ui/chrome/DropFrame.h"
#include "ui/tabs/ProjectTabDropDelegate.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace velmora {

WindowDrops::WindowDrops(ProjectWorkspace& workspace, QWidget& window)
    : QObject(&window), workspace_(workspace), window_(window) {
  window_.setAcceptDrops(true);
  window_.installEventFilter(this);
}

void WindowDrops::follow(ContentView& content) {
  CanvasArea& area = content.canvasArea();
  area_ = &area;
  frame_ = new DropFrame(area);
  area.installEventFilter(this);
  // Drops handed to the area itself take the same way.
  area.onFilesDropped = [self = QPointer<WindowDrops>(this)](const QList<QUrl>& files,
                                                             std::optional<QPointF> point) {
    // Bare URLs are wrapped as items with an empty second part, so that they can take the same
    // path as layer rows. The weak pointer turns the callback into a no-op once this object is
    // gone.
    QList<DroppedItem> items;
    for (const QUrl& file : files)
      items.append(DroppedItem{file, {}});
    if (self)
      self->receive(items, point);
  };
  area.onLayerRowsDropped = [self = QPointer<WindowDrops>(this)](const QList<DroppedItem>& items,
                                                                 std::optional<QPointF> point) {
    if (self)
      self->receive(items, point);
  };
}

bool WindowDrops::refusesDrops(const EditorSession& session) {
  return session.adjustmentEdits().levels() || session.busyState().isProjectBusy() ||
         session.imports().showsNewDocument() || session.imports().showsImporter() ||
         session.layerSelection().renamingLayerID().has_value();
}

bool WindowDrops::fromSelectedProject(const QMimeData& data) const {
  // No source means the data doesn't come from a project's layer rows, and so it can't be the
  // selected project's own.
  const std::optional<QUuid> source = ProjectTabDropDelegate::layerRowSource(
      workspace_, ProjectTabDropDelegate::droppedItems(data));
  return source && *source == workspace_.selectedTab().id();
}

bool WindowDrops::accepts(const QMimeData& data) const {
  if (ProjectTabDropDelegate::droppedItems(data).isEmpty())
    return false;
  return !refusesDrops(workspace_.selectedTab().session()) && workspace_.canLeaveSelectedTab() &&
         !fromSelectedProject(data);
}

bool WindowDrops::receive(const QList<DroppedItem>& items, std::optional<QPointF> point) {
  // Hidden before any check, so a refused drop leaves no frame behind either.
  setTargeted(false);
  ProjectTab& selected = workspace_.selectedTab();
  // Checked here as well as in accepts(), because the state can change between the last hover and
  // the drop, and the area's callbacks arrive without that check.
  if (items.isEmpty() || refusesDrops(selected.session()) || !workspace_.canLeaveSelectedTab())
    return false;
  const std::optional<QUuid> source = ProjectTabDropDelegate::layerRowSource(workspace_, items);
  if (source && *source == selected.id())
    return false;
  workspace_.receiveProviders(items, selected.id(), point);
  // True says that the items were handed over, not that an import succeeded.
  return true;
}

bool WindowDrops::showsFrame() const {
  return frame_ && !frame_->isHidden();
}

void WindowDrops::setTargeted(bool targeted, const QMimeData* data) {
  if (!frame_)
    return;
  // A layer row over its own project shows nothing.
  const bool shows = targeted && !(data && fromSelectedProject(*data));
  frame_->setVisible(shows);
  // Puts the frame above siblings that were raised or added since it was last shown.
  if (shows)
    frame_->raise();
}

CanvasArea* WindowDrops::area() const {
  // The cast holds because follow() alone sets area_, and always from a CanvasArea.
  return static_cast<CanvasArea*>(area_.data());
}

std::optional<QPointF> WindowDrops::canvasPoint(QPointF position) const {
  CanvasArea* shown = area();
  if (!shown)
    return std::nullopt;
  const QWidget& canvas = shown->canvas();
  // The position is rounded to whole pixels first: on a canvas 100 wide at x = 0, 99.4 becomes 99
  // and lies inside, 99.5 becomes 100 and lies outside.
  if (!canvas.isVisible() || !canvas.geometry().contains(position.toPoint()))
    return std::nullopt;
  return shown->documentPointAt(position);
}

bool WindowDrops::eventFilter(QObject* watched, QEvent* event) {
  const bool overCanvas = area_ && watched == area_.data();
  // Events of an area followed earlier pass through untouched, although this filter is still
  // installed on it.
  if (watched != &window_ && !overCanvas)
    return false;
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    const QMimeData* data = drag->mimeData();
    const bool taken = data && accepts(*data);
    setTargeted(taken, data);
    if (taken)
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  case QEvent::DragLeave:
    setTargeted(false);
    return true;
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    // Only the area's events carry a position in the area's coordinates; one from the window would
    // be read at the wrong place, so it gives no point.
    const std::optional<QPointF> point =
        overCanvas ? canvasPoint(drop->position()) : std::optional<QPointF>();
    if (drop->mimeData() && receive(ProjectTabDropDelegate::droppedItems(*drop->mimeData()), point))
      drop->acceptProposedAction();
    else
      drop->ignore();
    // Needed for a drop without mime data, which never reaches receive().
    setTargeted(false);
    return true;
  }
  default:
    return false;
  }
}

} // namespace velmora
