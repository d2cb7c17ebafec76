/*
 * Filters the drag events of a tab bar and turns what is dropped there into items for the
 * workspace. droppedItems() reads the mime data, layerRowSource() finds the tab a dragged layer
 * row belongs to, and accepts() combines both with the tab under the pointer. Moves and the drop
 * go through accepts(), while entering the strip is judged without the position.
 */
#include "ui/TabStripDrops.h"

#include "io/DroppedItem.h"
#include "session/EditorSession.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QBuffer>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTabBar>

namespace velmora {

// Parented to the strip, so the filter is deleted together with the widget it refers to.
TabStripDrops::TabStripDrops(ProjectWorkspace& workspace, QTabBar& strip)
    : QObject(&strip), workspace_(workspace), strip_(strip) {
  strip_.setAcceptDrops(true);
  strip_.installEventFilter(this);
}

QList<DroppedItem> TabStripDrops::droppedItems(const QMimeData& data) {
  QList<DroppedItem> items;
  const QString rowType = QString::fromLatin1(ProjectWorkspace::layerRowType);
  if (data.hasFormat(rowType))
    for (const QByteArray& line : data.data(rowType).split('\n'))
      if (!line.trimmed().isEmpty()) {
        // The line is kept as it came, spaces included; layerRowSource() trims it before reading
        // the id.
        DroppedItem row;
        row.representations.append({rowType, line, {}});
        items.append(row);
      }
  bool hasFile = false;
  if (data.hasUrls())
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) {
        items.append(DroppedItem{url, {}});
        hasFile = true;
      }
  // Only local files count as files: a picture dragged with nothing but a web address beside it is
  // still taken, as PNG data.
  if (!hasFile && data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(data.imageData());
    QByteArray png;
    QBuffer buffer(&png);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
      items.append(DroppedItem{std::nullopt, {{QStringLiteral("public.png"), png, {}}}});
  }
  return items;
}

std::optional<QUuid> TabStripDrops::layerRowSource(const ProjectWorkspace& workspace,
                                                   const QList<DroppedItem>& items) {
  for (const DroppedItem& item : items)
    for (const DroppedItem::Representation& each : item.representations) {
      if (each.typeIdentifier != QLatin1String(ProjectWorkspace::layerRowType))
        continue;
      const QUuid id = QUuid::fromString(QString::fromUtf8(each.data).trimmed());
      for (const auto& tab : workspace.tabs())
        if (!id.isNull() && tab->session().documentLayer(id))
          return tab->id();
      // The first layer row decides alone: when no tab has its layer, later rows are not tried.
      return std::nullopt;
    }
  return std::nullopt;
}

bool TabStripDrops::accepts(const QMimeData& data, QPoint position,
                            std::optional<QUuid>& destination) const {
  const QList<DroppedItem> items = droppedItems(data);
  if (items.isEmpty() || !workspace_.canLeaveSelectedTab())
    return false;
  destination.reset();
  const int index = strip_.tabAt(position);
  // tabAt() gives -1 beside the tabs. That, and an index the workspace has no tab for, leaves
  // destination empty, which stands for new tabs.
  if (index >= 0 && index < static_cast<int>(workspace_.tabs().size()))
    destination = workspace_.tabs()[static_cast<std::size_t>(index)]->id();
  const std::optional<QUuid> source = layerRowSource(workspace_, items);
  // Refused only when both tabs are known and the same. A drop of files alone has no source, so it
  // may land on any tab.
  return !(destination && source && *destination == *source);
}

bool TabStripDrops::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &strip_)
    return false;
  std::optional<QUuid> destination;
  switch (event->type()) {
  case QEvent::DragEnter: {
    // Taken anywhere on the strip, so that moves go on arriving while the
    // drag passes over the tab a layer row came from.
    auto* drag = static_cast<QDragEnterEvent*>(event);
    if (drag->mimeData() && !droppedItems(*drag->mimeData()).isEmpty() &&
        workspace_.canLeaveSelectedTab())
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  case QEvent::DragMove: {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (drag->mimeData() && accepts(*drag->mimeData(), drag->position().toPoint(), destination))
      drag->acceptProposedAction();
    else
      drag->ignore();
    return true;
  }
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    // Checked again at the drop, because this call is also what fills destination for the position
    // let go at.
    if (!drop->mimeData() || !accepts(*drop->mimeData(), drop->position().toPoint(), destination)) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    workspace_.receiveProviders(droppedItems(*drop->mimeData()), destination);
    return true;
  }
  default:
    return false;
  }
}

} // namespace velmora
