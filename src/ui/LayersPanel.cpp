/*
 * Lists the document's layers and lets a row be dragged out. Each documentChanged rebuilds the
 * whole list, with the layer's id stored beside its name in the row. Drags are recognised by hand
 * in an event filter on the list's viewport, which remembers a left press and starts a drag once
 * the pointer has moved far enough.
 */
#include "ui/LayersPanel.h"

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/Localization.h"
#include "session/EditorSession.h"
#include "workspace/ProjectWorkspace.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace velmora {

LayersPanel::LayersPanel(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("layersPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  auto* title = new QLabel(localized("Layers"), this);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  layout->addWidget(title);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(list_, 1);
  // The viewport, not the list itself, receives the mouse events over the rows.
  list_->viewport()->installEventFilter(this);
  connect(&session_, &EditorSession::documentChanged, this, &LayersPanel::reload);
  reload();
}

QStringList LayersPanel::rowNames() const {
  QStringList names;
  for (int row = 0; row < list_->count(); ++row)
    names.append(list_->item(row)->text());
  return names;
}

// Forgets the pressed row, since its number may mean another layer after the rebuild. The layers
// are stored bottom first, so they are walked backwards to put the top one in row 0.
void LayersPanel::reload() {
  pressedRow_ = -1;
  list_->clear();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  for (auto it = document->layers.crbegin(); it != document->layers.crend(); ++it) {
    auto* item = new QListWidgetItem(it->name, list_);
    item->setData(Qt::UserRole, it->id);
  }
}

QMimeData* LayersPanel::rowDragData(int row) const {
  const QListWidgetItem* item = list_->item(row);
  if (!item)
    return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(ProjectWorkspace::layerRowType),
                item->data(Qt::UserRole).toUuid().toByteArray(QUuid::WithoutBraces));
  return data;
}

// Returns false except after a drag, so the list still handles its own mouse events.
bool LayersPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_->viewport())
    return false;
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // A press on the empty area below the rows also gives -1, which starts no drag.
    pressedRow_ = press->button() == Qt::LeftButton
                      ? list_->row(list_->itemAt(press->position().toPoint()))
                      : -1;
    pressPosition_ = press->position().toPoint();
    return false;
  }
  if (event->type() != QEvent::MouseMove || pressedRow_ < 0)
    return false;
  const auto* move = static_cast<QMouseEvent*>(event);
  if (!(move->buttons() & Qt::LeftButton) ||
      (move->position().toPoint() - pressPosition_).manhattanLength() <
          QApplication::startDragDistance())
    return false;
  QMimeData* data = rowDragData(pressedRow_);
  // Reset before exec, which runs its own event loop: one press starts at most one drag.
  pressedRow_ = -1;
  if (!data)
    return false;
  auto* drag = new QDrag(this);
  // The drag takes ownership of the data.
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
  return true;
}

} // namespace velmora
