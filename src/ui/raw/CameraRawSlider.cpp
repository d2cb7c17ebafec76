#include "ui/raw/CameraRawSlider.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double knobRadius = 6;
constexpr double grooveHeight = 6;

double wrapped(double hue) {
  const double r = std::fmod(hue, 360.0);
  return r < 0 ? r + 360 : r;
}

} // namespace

CameraRawSlider::CameraRawSlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(80, 20);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CameraRawSlider::setRange(double minimum, double maximum) {
  if (!(minimum < maximum))
    return;
  minimum_ = minimum;
  maximum_ = maximum;
  setValue(value_);
}

void CameraRawSlider::setValue(double value) {
  const double held = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
  if (held != value_) {
    value_ = held;
    update();
  }
}

void CameraRawSlider::setTrack(Track track, double hue, QColor from, QColor to) {
  track_ = track;
  hue_ = hue;
  from_ = from;
  to_ = to;
  update();
}

QRectF CameraRawSlider::groove() const {
  return QRectF(knobRadius, (height() - grooveHeight) / 2, std::max(1.0, width() - 2 * knobRadius),
                grooveHeight);
}

double CameraRawSlider::valueAt(double x) const {
  const QRectF g = groove();
  const double t = std::clamp((x - g.left()) / g.width(), 0.0, 1.0);
  return minimum_ + t * (maximum_ - minimum_);
}

void CameraRawSlider::report(double value) {
  if (onChange && std::isfinite(value))
    onChange(std::clamp(value, minimum_, maximum_));
}

void CameraRawSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF g = groove();
  QLinearGradient ramp(g.topLeft(), g.topRight());
  switch (track_) {
  case Track::spectrum:
    // The middle of the track shows `hue_`; each end half a turn away.
    for (int i = 0; i <= 12; ++i) {
      const double at = i / 12.0;
      ramp.setColorAt(at, QColor::fromHsvF(float(wrapped(hue_ - 180 + at * 360) / 360), 1, 1));
    }
    break;
  case Track::chroma:
    ramp.setColorAt(0, QColor(128, 128, 128));
    for (int i = 1; i <= 6; ++i)
      ramp.setColorAt(0.5 + i / 12.0, QColor::fromHsvF(float((i - 1) / 6.0), 1, 1));
    ramp.setColorAt(0.5, QColor(128, 128, 128));
    break;
  case Track::saturation:
    ramp.setColorAt(0, QColor(128, 128, 128));
    ramp.setColorAt(1, QColor::fromHsvF(float(wrapped(hue_) / 360), 1, 1));
    break;
  case Track::opposing:
    ramp.setColorAt(0, from_);
    ramp.setColorAt(1, to_);
    break;
  case Track::luminance: {
    const float h = float(wrapped(hue_) / 360);
    ramp.setColorAt(0, QColor::fromHslF(h, 1, 0.08f));
    ramp.setColorAt(0.5, QColor::fromHslF(h, 1, 0.5f));
    ramp.setColorAt(1, QColor::fromHslF(h, 1, 0.92f));
    break;
  }
  case Track::plain: {
    const QColor bar = palette().color(QPalette::Button);
    ramp.setColorAt(0, bar);
    ramp.setColorAt(1, bar);
    break;
  }
  }
  QPainterPath groovePath;
  groovePath.addRoundedRect(g, grooveHeight / 2, grooveHeight / 2);
  painter.fillPath(groovePath, ramp);
  painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
  painter.drawPath(groovePath);
  const double t = (value_ - minimum_) / (maximum_ - minimum_);
  const QPointF knob(g.left() + t * g.width(), height() / 2.0);
  painter.setPen(
      QPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(0, 0, 0, 120), 1.5));
  painter.setBrush(isEnabled() ? QColor(240, 240, 240) : QColor(150, 150, 150));
  painter.drawEllipse(knob, knobRadius - 1, knobRadius - 1);
}

void CameraRawSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  report(valueAt(event->position().x()));
}

void CameraRawSlider::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton)
    report(valueAt(event->position().x()));
}

void CameraRawSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onReset)
    onReset();
}

void CameraRawSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Down:
    report(value_ - 1);
    return;
  case Qt::Key_Right:
  case Qt::Key_Up:
    report(value_ + 1);
    return;
  case Qt::Key_PageDown:
    report(value_ - 10);
    return;
  case Qt::Key_PageUp:
    report(value_ + 10);
    return;
  case Qt::Key_Home:
    report(minimum_);
    return;
  case Qt::Key_End:
    report(maximum_);
    return;
  default:
    QWidget::keyPressEvent(event);
  }
}

} // namespace velmora
