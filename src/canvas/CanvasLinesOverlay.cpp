/*
 * A paint event reaches the `drawLines` callback with a painter open on this widget, limited to
 * the dirty rectangle; while no callback is set, nothing is drawn.
 */
#include "canvas/CanvasLinesOverlay.h"

#include <QPaintEvent>
#include <QPainter>

namespace velmora {

CanvasLinesOverlay::CanvasLinesOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("canvasLines"));
}

void CanvasLinesOverlay::paintEvent(QPaintEvent* event) {
  if (!drawLines)
    return;
  QPainter painter(this);
  drawLines(painter, event->rect());
}

} // namespace velmora
