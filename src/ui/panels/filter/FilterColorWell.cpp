/*
 * Draws a small rounded colour swatch that acts as a button. The owner sets the colour and reacts
 * to the click, while the same rounded outline shapes the painting and the clickable area.
 */
#include "ui/panels/filter/FilterColorWell.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double cornerRadius = 6;

QPainterPath roundedSquare(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

} // namespace

FilterColorWell::FilterColorWell(const QString& help, QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
  setToolTip(help);
  setAccessibleName(help);
  setFocusPolicy(Qt::TabFocus);
}

QColor FilterColorWell::fillOf(const PaletteColor& color) {
  // Values outside the range are clamped, so 1.2 becomes 1. NaN and infinities become 0, since
  // clamping would not remove a NaN.
  const auto unit = [](double c) { return std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0; };
  return QColor::fromRgbF(float(unit(color.red)), float(unit(color.green)),
                          float(unit(color.blue)));
}

void FilterColorWell::setColor(const PaletteColor& color) {
  // The dialog sets the colour on each redraw, so an unchanged colour must not cause a repaint.
  if (color == color_)
    return;
  color_ = color;
  update();
}

bool FilterColorWell::hitButton(const QPoint& pos) const {
  // Clicks in the cut-off corners do not count: the point 0, 0 lies outside the 6-point rounding.
  return roundedSquare(QRectF(rect()), cornerRadius).contains(QPointF(pos));
}

void FilterColorWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, side, side);
  painter.fillPath(roundedSquare(square, cornerRadius), fillOf(color_));
  // The white ring inside a rectangle inset by 1, its stroke kept inside.
  const QRectF ring = square.adjusted(1 + 0.75, 1 + 0.75, -1 - 0.75, -1 - 0.75);
  // The path is inset by 1.75 and the pen is 1.5 wide, so the ring covers 1 to 2.5 points from the
  // border.
  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(roundedSquare(ring, cornerRadius - 1.75));
  const QRectF edge = square.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(isEnabled() ? Qt::black : Qt::gray, 1));
  painter.drawPath(roundedSquare(edge, cornerRadius - 0.5));
  // The focus outline follows the path of the edge and is painted last, so it covers it.
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawPath(roundedSquare(edge, cornerRadius - 0.5));
  }
}

} // namespace velmora
