/*
 * Paints the fixed square between the two rulers, its side taken from the rulers' own thickness so
 * that the three pieces line up.
 */
#include "canvas/CanvasRulerCorner.h"

#include "canvas/CanvasRulerView.h"

#include <QPainter>

namespace velmora {

CanvasRulerCorner::CanvasRulerCorner(QWidget* parent) : QWidget(parent) {
  // Qt skips erasing the background for an opaque widget, so paintEvent must fill the whole
  // rectangle.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName(QStringLiteral("rulerCorner"));
  setFixedSize(CanvasRulerView::thickness, CanvasRulerView::thickness);
}

void CanvasRulerCorner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
  painter.setRenderHint(QPainter::Antialiasing);
  QPen line(QColor::fromRgbF(1, 1, 1, 0.28f), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  line.setMiterLimit(10);
  painter.setPen(line);
  painter.drawLine(QPointF(5, 14), QPointF(14, 5));
}

} // namespace velmora
