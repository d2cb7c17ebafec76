/*
 * Draws a toolbar button and passes its drag events to drops_, which answers through a callback
 * whether a drag is targeting the button. The callback ends in setTargeted, which stores the
 * state, swaps the tool tip and asks for a repaint. paintEvent then reads that state to add an
 * outline over the normal button.
 */
#include "ui/chrome/NewCanvasButton.h"

#include "platform/Localization.h"
#include "ui/chrome/SymbolIcon.h"
#include "ui/tabs/ProjectTabDropDelegate.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace velmora {

NewCanvasButton::NewCanvasButton(ProjectWorkspace& workspace, QWidget* parent)
    : QToolButton(parent),
      drops_(&workspace, std::nullopt, [this](bool targeted) { setTargeted(targeted); }) {
  setObjectName(QStringLiteral("newCanvasToolbar"));
  setText(localized("New canvas"));
  setIcon(symbolIcon(QStringLiteral("plus")));
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setAccessibleName(localized("New canvas"));
  setAcceptDrops(true);
  // Gives the button its idle tool tip, which nothing above has set.
  setTargeted(false);
}

bool NewCanvasButton::accepts(const QMimeData& data, Qt::KeyboardModifiers modifiers) const {
  return drops_.canAccept(data, modifiers);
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
  // A stroke is centred on its path, so the rectangle moves in by half the line, 1 point, to keep
  // the 2-point outline from being cut at the widget's edge. The radius drops from 6 to 5 to
  // match.
  painter.drawRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2),
                          6 - line / 2, 6 - line / 2);
}

void NewCanvasButton::dragEnterEvent(QDragEnterEvent* event) {
  drops_.dragMoved(*event);
}

void NewCanvasButton::dragMoveEvent(QDragMoveEvent* event) {
  drops_.dragMoved(*event);
}

void NewCanvasButton::dragLeaveEvent(QDragLeaveEvent*) {
  drops_.dragExited();
}

void NewCanvasButton::dropEvent(QDropEvent* event) {
  drops_.performDrop(*event);
}

} // namespace velmora
