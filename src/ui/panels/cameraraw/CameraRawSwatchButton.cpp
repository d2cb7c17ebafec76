/*
 * Draws a round swatch that shows either its fill colour or, while the colour is invalid, a "+" in
 * a thin circle. The setters store a value and request a repaint only when it differs, and
 * painting reads that state afresh, laying the selection ring over either form.
 */
#include "ui/panels/cameraraw/CameraRawSwatchButton.h"

#include <QPainter>

namespace velmora {

CameraRawSwatchButton::CameraRawSwatchButton(int side, QWidget* parent)
    : QAbstractButton(parent), side_(side) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void CameraRawSwatchButton::setColor(const QColor& color) {
  if (color == color_)
    return;
  color_ = color;
  update();
}

void CameraRawSwatchButton::setSelected(bool selected) {
  if (selected == selected_)
    return;
  selected_ = selected;
  update();
}

void CameraRawSwatchButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(QPointF(width() - side_, height() - side_) / 2, QSizeF(side_, side_));
  if (color_.isValid()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(circle);
  } else {
    const QColor ink =
        palette().color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText);
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    const QPointF c = circle.center();
    const qreal arm = side_ * 0.25;
    painter.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    painter.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
  }
  if (selected_) {
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    // A 2-wide pen straddles its path, so insetting by 1 keeps the ring inside the swatch: with
    // side 20 the path radius is 9 and the ring covers 8 to 10.
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
  }
}

} // namespace velmora
