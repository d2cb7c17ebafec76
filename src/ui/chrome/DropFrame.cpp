/*
 * Lays a click-through frame over a parent widget, filtering the parent's events so that place()
 * fits the frame again after each resize.
 */
#include "ui/chrome/DropFrame.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

DropFrame::DropFrame(QWidget& over) : QWidget(&over) {
  setObjectName(QStringLiteral("dropFrame"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  over.installEventFilter(this);
  place();
}

void DropFrame::place() {
  const QSize outer = parentWidget()->size();
  // A 200 × 100 parent gives a 194 × 94 frame; a parent side under 6 would go negative and gives 0
  // instead.
  setGeometry(inset, inset, std::max(outer.width() - 2 * inset, 0),
              std::max(outer.height() - 2 * inset, 0));
  raise();
}

bool DropFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    place();
  return false;
}

void DropFrame::paintEvent(QPaintEvent*) {
  constexpr double line = 3;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Highlight), line));
  painter.setBrush(Qt::NoBrush);
  // Stroked along the inside of the edge.
  const QRectF edge = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
  // Half the line width is taken off the radius as well, so the outer edge of the line curves with
  // radius 8.
  painter.drawRoundedRect(edge, 8 - line / 2, 8 - line / 2);
}

} // namespace velmora
