/*
 * Hands a left press to the platform's window move; other buttons are ignored so that the parent
 * can handle them.
 */
#include "ui/tabs/TitleBarDragArea.h"

#include <QMouseEvent>
#include <QWindow>

namespace velmora {

TitleBarDragArea::TitleBarDragArea(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("titleBarDragArea"));
  setAttribute(Qt::WA_NoSystemBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TitleBarDragArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  // The handle is null until the window has a native counterpart.
  if (QWindow* handle = window()->windowHandle())
    handle->startSystemMove();
}

} // namespace velmora
