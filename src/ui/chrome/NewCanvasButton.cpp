#include "ui/chrome/NewCanvasButton.h"

#include "io/DroppedItem.h"
#include "platform/Localization.h"
#include "ui/TabStripDrops.h"
#include "ui/chrome/SymbolIcon.h"
#include "workspace/ProjectWorkspace.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace velmora {

NewCanvasButton::NewCanvasButton(ProjectWorkspace& workspace, QWidget* parent)
    : QToolButton(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("newCanvasToolbar"));
  setText(localized("New canvas"));
  setIcon(symbolIcon(QStringLiteral("plus")));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAccessibleName(localized("New canvas"));
  setAcceptDrops(true);
  setTargeted(false);
}

bool NewCanvasButton::accepts(const QMimeData& data, Qt::KeyboardModifiers modifiers) const {
  const bool rows = data.hasFormat(QString::fromLatin1(ProjectWorkspace::layerRowType));
  if (rows && modifiers.testFlag(Qt::AltModifier))
    return false;
  return workspace_.canLeaveSelectedTab() && !TabStripDrops::droppedItems(data).isEmpty();
}

void NewCanvasButton::setTargeted(bool targeted) {
  targeted_ = targeted;
  setToolTip(targeted ? localized("Open in a new project tab")
                      : localized("New canvas (Ctrl+N) · Drop images here for new tabs"));
  update();
}

void NewCanvasButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!targeted_)
    return;
  constexpr double line = 2;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), line));
  painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2),
                          6 - line / 2, 6 - line / 2);
}

void NewCanvasButton::dragEnterEvent(QDragEnterEvent* event) {
  dragMoveEvent(event);
}

void NewCanvasButton::dragMoveEvent(QDragMoveEvent* event) {
  const bool taken = event->mimeData() && accepts(*event->mimeData(), event->modifiers());
  setTargeted(taken);
  if (taken) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void NewCanvasButton::dragLeaveEvent(QDragLeaveEvent*) {
  setTargeted(false);
}

void NewCanvasButton::dropEvent(QDropEvent* event) {
  setTargeted(false);
  if (!event->mimeData() || !accepts(*event->mimeData(), event->modifiers())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  workspace_.receiveProviders(TabStripDrops::droppedItems(*event->mimeData()), std::nullopt);
}

} // namespace velmora
