#include "ui/shell/CanvasOnlyFrame.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

CanvasOnlyFrame::CanvasOnlyFrame(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setObjectName(QStringLiteral("canvasOnlyFrame"));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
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
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillPath(blackArea(), Qt::black);
}

} // namespace velmora
