/*
 * Turns pointer positions on a hue disc into hue and saturation, and turns such a pair back into a
 * knob position. valuesAt and knobCentre do opposite conversions with the same centre and travel
 * radius, so a change to one needs the matching change in the other. A drag only reports through
 * onSet; the knob moves once the owner answers with setValues, which repaints.
 */
#include "ui/panels/cameraraw/GradeWheel.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

GradeWheel::GradeWheel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void GradeWheel::setValues(double hue, double saturation) {
  if (hue == hue_ && saturation == saturation_)
    return;
  hue_ = hue;
  saturation_ = saturation;
  update();
}

double GradeWheel::side() const {
  return std::min(width(), height());
}

QPointF GradeWheel::centre() const {
  return {side() / 2, side() / 2};
}

double GradeWheel::travel() const {
  // The margin of 6 holds the knob's radius of 5 and 1 more: at side 86 the travel is 37, so a
  // fully saturated knob reaches 42 of the disc's 43.
  return side() / 2 - 6;
}

std::pair<double, double> GradeWheel::valuesAt(QPointF p) const {
  const double dx = p.x() - side() / 2;
  const double dy = side() / 2 - p.y();
  double hue = std::atan2(dy, dx) * 180 / std::numbers::pi;
  if (hue < 0)
    hue += 360;
  // Adding 360 to a tiny negative angle can round to exactly 360, which is folded to 0 so that the
  // hue stays below 360.
  if (hue >= 360)
    hue = 0;
  const double r = travel();
  const double saturation = r > 0 ? std::min(100.0, std::hypot(dx, dy) / r * 100) : 0;
  return {hue, saturation};
}

QPointF GradeWheel::knobCentre() const {
  const double h = hue_ * std::numbers::pi / 180;
  const double s = std::isfinite(saturation_) ? std::clamp(saturation_, 0.0, 100.0) : 0;
  const double d = s / 100 * travel();
  const double angle = std::isfinite(h) ? h : 0;
  return centre() + QPointF(std::cos(angle) * d, -std::sin(angle) * d);
}

bool GradeWheel::insideDisc(QPointF p) const {
  const QPointF d = p - centre();
  return std::hypot(d.x(), d.y()) <= side() / 2;
}

void GradeWheel::report(QPointF p) {
  if (!onSet)
    return;
  const auto [hue, saturation] = valuesAt(p);
  onSet(hue, saturation);
}

void GradeWheel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double s = side();
  const QRectF disc(0, 0, s, s);
  // Qt's conical gradient runs counter-clockwise from its start angle, so
  // the stop at t carries hue 360 t: hue h at h degrees from 3 o'clock.
  QConicalGradient gradient(centre(), 0);
  // Stops 0 and 12 both carry hue 0, since 360 % 360 is 0, which closes the circle without a seam.
  for (int i = 0; i <= 12; ++i)
    gradient.setColorAt(i / 12.0, QColor::fromHsvF(float((i * 30) % 360) / 360.0f, 1, 1));
  painter.setOpacity(0.85);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawEllipse(disc);
  painter.setOpacity(0.8);
  painter.setPen(QPen(Qt::white, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
  painter.setOpacity(1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(knobCentre(), 5, 5);
}

void GradeWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !insideDisc(event->position())) {
    event->ignore();
    return;
  }
  dragging_ = true;
  report(event->position());
}

void GradeWheel::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_)
    report(event->position());
}

void GradeWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton)
    dragging_ = false;
}

void GradeWheel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !insideDisc(event->position()))
    return;
  // The first click of the pair has already reported a value through onSet; ending the drag here
  // keeps later moves from reporting over the reset.
  dragging_ = false;
  if (onReset)
    onReset();
}

} // namespace velmora
