/*
 * Turns the MIME data of a Qt drag into a yes or no and, on a drop, into a list of items for the
 * workspace. Hovering and dropping both go through canAccept, so a drop is taken by the same rules
 * that set the highlight. Layer rows carry only ids, so the project they come from is found by
 * searching the open tabs. No drag state is kept between calls: each one reads the event and the
 * workspace afresh.
 */
#include "ui/tabs/ProjectTabDropDelegate.h"

#include "io/import/DroppedItem.h"
#include "session/core/EditorSession.h"
#include "workspace/ProjectTab.h"
#include "workspace/ProjectWorkspace.h"

#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>

namespace velmora {

static QString rowType() {
  return QString::fromLatin1(ProjectWorkspace::layerRowType);
}

ProjectTabDropDelegate::ProjectTabDropDelegate(ProjectWorkspace* workspace,
                                               std::optional<QUuid> destination,
                                               std::function<void(bool)> setTargeted)
    : workspace_(workspace), destination_(destination), setTargeted_(std::move(setTargeted)) {}

bool ProjectTabDropDelegate::offersAcceptedType(const QMimeData& data) {
  if (data.hasFormat(rowType()) || data.hasImage())
    return true;
  if (data.hasUrls())
    for (const QUrl& url : data.urls())
      if (url.isLocalFile())
        return true;
  return false;
}

QList<DroppedItem> ProjectTabDropDelegate::droppedItems(const QMimeData& data) {
  // Row data of "a", an empty line and "b", dragged with one local file and a picture, gives three
  // items: row a, row b and the file.
  QList<DroppedItem> items;
  if (data.hasFormat(rowType()))
    for (const QByteArray& line : data.data(rowType()).split('\n'))
      if (!line.trimmed().isEmpty()) {
        DroppedItem row;
        row.representations.append({rowType(), line, {}});
        items.append(row);
      }
  bool hasFile = false;
  if (data.hasUrls())
    for (const QUrl& url : data.urls())
      if (url.isLocalFile()) {
        items.append(DroppedItem{url, {}});
        hasFile = true;
      }
  if (!hasFile && data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(data.imageData());
    QByteArray png;
    QBuffer buffer(&png);
    // Data that does not convert to a QImage gives a null image, and a failed encoding is dropped
    // too, so the list can be empty although offersAcceptedType said yes.
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"))
      items.append(DroppedItem{std::nullopt, {{QStringLiteral("public.png"), png, {}}}});
  }
  return items;
}

/// The tab whose document holds the layer `id`.
static std::optional<QUuid> tabHolding(const ProjectWorkspace& workspace, const QUuid& id) {
  // QUuid::fromString gives a null id for malformed text, so a bad row ends here without a search.
  if (id.isNull())
    return std::nullopt;
  for (const auto& tab : workspace.tabs())
    if (tab->session().documentLayer(id))
      return tab->id();
  return std::nullopt;
}

std::optional<QUuid> ProjectTabDropDelegate::layerRowSource(const ProjectWorkspace& workspace,
                                                            const QList<DroppedItem>& items) {
  for (const DroppedItem& item : items)
    for (const DroppedItem::Representation& each : item.representations)
      if (each.typeIdentifier == rowType())
        return tabHolding(workspace, QUuid::fromString(QString::fromUtf8(each.data).trimmed()));
  return std::nullopt;
}

std::optional<QUuid> ProjectTabDropDelegate::layerDragSourceTabID(const ProjectWorkspace& workspace,
                                                                  const QMimeData& data) {
  if (!data.hasFormat(rowType()))
    return std::nullopt;
  // Trimming before the split keeps a leading blank line from hiding the first id; splitting empty
  // data still gives one element, so front() is valid.
  const QByteArray first = data.data(rowType()).trimmed().split('\n').front();
  return tabHolding(workspace, QUuid::fromString(QString::fromUtf8(first).trimmed()));
}

bool ProjectTabDropDelegate::acceptsLayerDrag(const ProjectWorkspace& workspace,
                                              const QMimeData& data, std::optional<QUuid> into) {
  if (!into)
    return true;
  const std::optional<QUuid> source = layerDragSourceTabID(workspace, data);
  // A row whose layer is in no open tab has no source and is accepted.
  return !source || *source != *into;
}

bool ProjectTabDropDelegate::canAccept(const QMimeData& data,
                                       Qt::KeyboardModifiers modifiers) const {
  // Alt refuses layer rows only; files and pictures pass on to the next tests.
  if (modifiers.testFlag(Qt::AltModifier) && data.hasFormat(rowType()))
    return false;
  if (!workspace_ || !workspace_->canLeaveSelectedTab())
    return false;
  if (!acceptsLayerDrag(*workspace_, data, destination_))
    return false;
  return offersAcceptedType(data);
}

void ProjectTabDropDelegate::dragMoved(QDragMoveEvent& event) const {
  const bool taken = event.mimeData() && canAccept(*event.mimeData(), event.modifiers());
  if (setTargeted_)
    setTargeted_(taken);
  if (taken) {
    // A copy whatever the source proposes, so that it is not told to remove its data as after a
    // move.
    event.setDropAction(Qt::CopyAction);
    event.accept();
  } else {
    event.ignore();
  }
}

void ProjectTabDropDelegate::dragExited() const {
  if (setTargeted_)
    setTargeted_(false);
}

bool ProjectTabDropDelegate::performDrop(QDropEvent& event) const {
  // Qt sends no drag leave after a drop, so the highlight has to be cleared here, also when the
  // drop is refused.
  if (setTargeted_)
    setTargeted_(false);
  if (!workspace_ || !event.mimeData() || !canAccept(*event.mimeData(), event.modifiers())) {
    event.ignore();
    return false;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
  workspace_->receiveProviders(droppedItems(*event.mimeData()), destination_);
  return true;
}

} // namespace velmora
