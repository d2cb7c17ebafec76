#include "ui/shell/CanvasOnlyFrame.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

CanvasOnlyFrame::CanvasOnlyFrame(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("canvasOnlyFrame"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::NoFocus);
}

CanvasOnlyFrame::~CanvasOnlyFrame() = default;

void CanvasOnlyFrame::setInside(const QRectF& inside) {
  inside_ = inside;
  update();
}

QPainterPath CanvasOnlyFrame::blackArea() const {
  QPainterPath path;
  path.addRect(QRectF(rect()));
  path.addRoundedRect(inside_, cornerRadius, cornerRadius);
  path.setFillRule(Qt::OddEvenFill);
  return path;
}

void CanvasOnlyFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the black is drawn: what lies beneath shows through the rest.
  painter.fillPath(blackArea(), Qt::black);
}

} // namespace velmora
