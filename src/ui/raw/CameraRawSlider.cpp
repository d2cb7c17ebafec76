/*
 * Draws a horizontal slider and turns mouse and key input into values. A press on the knob starts
 * a drag; a press elsewhere reports the value there and animates the knob to it. From the press
 * until rest(), tracking_ makes setValue park incoming values in heldValue_, and rest() shows the
 * last of them. Moving the knob and telling the owner are separate: display() never calls
 * onChange, and report() never moves the knob, so after a key press the knob moves only when the
 * owner answers with setValue.
 */
#include "ui/raw/CameraRawSlider.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr double barHeight = 4;
/// How far outside the drawn knob a press still takes it.
constexpr double knobSlop = 2;

/// A colour from hue (degrees, wrapped into one turn), saturation and brightness.
QColor hsb(double degrees, double saturation, double brightness) {
  // Subtracting the floor wraps negative angles too: -50 degrees is -0.139 turns and becomes
  // 0.861, which is 310 degrees. QColor accepts hues from 0 to 1 only.
  const double turn = degrees / 360;
  return QColor::fromHsvF(float(turn - std::floor(turn)), float(saturation), float(brightness));
}

QColor rgb(double red, double green, double blue) {
  return QColor::fromRgbF(float(red), float(green), float(blue));
}

/// Ease-out timing: the cubic from (0, 0) through (0, 0) and (0.58, 1) to (1, 1).
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

} // namespace

CameraRawSlider::CameraRawSlider(QWidget* parent) : QWidget(parent) {
  // Strong focus takes both Tab and click, so the keys work after either.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(40, 22);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CameraRawSlider::setRange(double minimum, double maximum) {
  // Written as a negation so that NaN is refused as well. Keeping the minimum below the maximum is
  // what lets fractionOf divide by their difference.
  if (!(minimum < maximum) || (minimum == minimum_ && maximum == maximum_))
    return;
  minimum_ = minimum;
  maximum_ = maximum;
  // Holds the shown value to the new range without reporting it: 80 becomes 50 when the maximum
  // drops to 50.
  display(value_);
}

void CameraRawSlider::setValue(double value) {
  if (tracking_) {
    // Only the latest value is kept; an earlier one still waiting is replaced.
    heldValue_ = value;
    return;
  }
  display(value);
}

void CameraRawSlider::display(double value) {
  // Anything not finite shows as the minimum, even positive infinity, and so NaN never reaches the
  // clamp.
  const double held = std::isfinite(value) ? std::clamp(value, minimum_, maximum_) : minimum_;
  if (held != value_) {
    value_ = held;
    update();
  }
}

void CameraRawSlider::setTrack(Track track, double hue, QColor from, QColor to) {
  if (track == track_ && hue == hue_ && from == from_ && to == to_)
    return;
  track_ = track;
  hue_ = hue;
  from_ = from;
  to_ = to;
  update();
}

std::vector<QColor> CameraRawSlider::trackColors(Track track, double hue, QColor from, QColor to) {
  switch (track) {
  case Track::hue:
    return {hsb(hue - 50, 0.85, 0.9), hsb(hue + 50, 0.85, 0.9)};
  case Track::saturation:
    return {rgb(0.55, 0.55, 0.56), hsb(hue, 0.9, 0.9)};
  case Track::luminance:
    return {hsb(hue, 0.55, 0.18), hsb(hue, 0.35, 0.95)};
  case Track::opposing:
    return {from, to};
  case Track::spectrum: {
    std::vector<QColor> colors;
    // Thirteen colours, 30 degrees apart. The first and last are the same hue, half a circle away
    // from the one in the middle.
    for (int shift = -180; shift <= 180; shift += 30)
      colors.push_back(hsb(hue + shift, 0.85, 0.9));
    return colors;
  }
  case Track::plain:
    // The empty list is what makes paintEvent draw the groove.
    return {};
  case Track::temperature:
    return {rgb(0.22, 0.46, 0.95), rgb(0.98, 0.82, 0.18)};
  case Track::tint:
    return {rgb(0.28, 0.70, 0.34), rgb(0.70, 0.40, 0.64)};
  case Track::chroma:
    return {rgb(0.62, 0.62, 0.64), rgb(0.86, 0.18, 0.20)};
  }
  return {};
}

double CameraRawSlider::fractionOf(double value) const {
  const double f = (value - minimum_) / (maximum_ - minimum_);
  return layoutDirection() == Qt::RightToLeft ? 1 - f : f;
}

double CameraRawSlider::valueAt(double x) const {
  // The knob's centre travels between one radius from each edge, so a widget 120 points wide has
  // 108 points of travel.
  const double usable = width() - 2 * knobRadius;
  if (!(usable > 0))
    return value_;
  double f = (x - knobRadius) / usable;
  // Positions beyond the ends count as the ends, so a drag may leave the widget.
  f = std::isnan(f) || f < 0 ? 0 : std::min(f, 1.0);
  if (layoutDirection() == Qt::RightToLeft)
    f = 1 - f;
  // Snaps to a step: at width 120 with a range of 0 to 100, x = 33 gives 27 / 108 = 0.25, step
  // 2500, value 25.
  const double step = std::round(f * steps);
  // The ends are returned as stored, so they are hit exactly, without rounding error from the
  // formula below.
  if (step <= 0)
    return minimum_;
  if (step >= steps)
    return maximum_;
  return minimum_ + (maximum_ - minimum_) * (step / steps);
}

QPointF CameraRawSlider::knobCentre() const {
  const double usable = std::max(0.0, width() - 2 * knobRadius);
  return {knobRadius + fractionOf(value_) * usable, height() / 2.0};
}

bool CameraRawSlider::knobContains(QPointF point) const {
  const QPointF centre = knobCentre();
  const double reach = knobRadius + knobSlop;
  // The hit area is a square reaching 8 points each way from the centre, not a circle.
  return std::abs(point.x() - centre.x()) <= reach && std::abs(point.y() - centre.y()) <= reach;
}

void CameraRawSlider::report(double value) {
  // An empty std::function would throw when called. The clamp lets the key handler add its step
  // without checking the ends.
  if (onChange && std::isfinite(value))
    onChange(std::clamp(value, minimum_, maximum_));
}

void CameraRawSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double usable = std::max(1.0, width() - 2 * knobRadius);
  const std::vector<QColor> colors = trackColors();
  // At least two colours are needed, as the spacing of the stops divides by the count less one.
  if (colors.size() >= 2) {
    // The painted track: a bar 4 points high, no border.
    const QRectF bar(0, height() / 2.0 - barHeight / 2, width(), barHeight);
    QLinearGradient ramp(bar.topLeft(), bar.topRight());
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      const double at = double(i) / double(colors.size() - 1);
      ramp.setColorAt(mirrored ? 1 - at : at, colors[i]);
    }
    QPainterPath path;
    path.addRoundedRect(bar, barHeight / 2, barHeight / 2);
    painter.fillPath(path, ramp);
  } else {
    // The standard groove, filled up to the knob from the minimum end.
    const QRectF groove(knobRadius, height() / 2.0 - barHeight / 2, usable, barHeight);
    QPainterPath path;
    path.addRoundedRect(groove, barHeight / 2, barHeight / 2);
    painter.fillPath(path, palette().color(QPalette::Mid));
  }
  const QPointF knob = knobCentre();
  painter.setPen(
      QPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(0, 0, 0, 120), 1.5));
  painter.setBrush(isEnabled() ? QColor(240, 240, 240) : QColor(150, 150, 150));
  // The radius is one point smaller so the outline fits: 5 plus half of the 1.5 pen is 5.75,
  // inside the knob's 6.
  painter.drawEllipse(knob, knobRadius - 1, knobRadius - 1);
}

void CameraRawSlider::press(QPointF point) {
  // Set before anything is reported, so a setValue made from within onChange is held back and
  // cannot make the knob jump ahead of its glide.
  tracking_ = true;
  if (knobContains(point)) {
    // Stopping a glide midway does not emit finished, so rest() does not run and tracking goes on
    // into the drag.
    if (glide_)
      glide_->stop();
    dragging_ = true;
    // Keeps the knob from jumping under the pointer: taken at 53 with its centre at 50, the offset
    // is -3, and moving to 63 puts the centre at 60.
    grab_ = knobCentre().x() - point.x();
    return;
  }
  jumpTo(valueAt(point.x()));
}

void CameraRawSlider::jumpTo(double value) {
  // The row stores the value before the knob moves.
  report(value);
  // Created on the first track click, then reused; the slider owns it as its parent. Its steps
  // only display, so the owner hears the target once and none of the values in between.
  if (!glide_) {
    glide_ = new QVariantAnimation(this);
    glide_->setDuration(glideMilliseconds);
    glide_->setEasingCurve(easeOut());
    connect(glide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { display(v.toDouble()); });
    connect(glide_, &QVariantAnimation::finished, this, [this] { rest(); });
  }
  glide_->stop();
  // Starts from the value shown now, so a second click during a glide continues from where the
  // knob is.
  glide_->setStartValue(value_);
  glide_->setEndValue(std::clamp(value, minimum_, maximum_));
  glide_->start();
}

void CameraRawSlider::rest() {
  tracking_ = false;
  dragging_ = false;
  // The exchange empties the held value as it is taken, so it is not shown again after a later
  // press.
  if (heldValue_)
    display(*std::exchange(heldValue_, std::nullopt));
}

void CameraRawSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(event);
  press(event->position());
}

void CameraRawSlider::mouseMoveEvent(QMouseEvent* event) {
  // After a press on the track dragging_ is false, so moving the pointer does not disturb the
  // glide.
  if (!dragging_ || !(event->buttons() & Qt::LeftButton))
    return;
  const double v = valueAt(event->position().x() + grab_);
  // Small movements within one step are not reported again.
  if (v == value_)
    return;
  // The knob is moved directly, because a setValue from the owner is held back during the drag.
  display(v);
  report(v);
}

void CameraRawSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing after a track press does not end tracking; the end of the glide does.
  if (event->button() != Qt::LeftButton || !dragging_)
    return QWidget::mouseReleaseEvent(event);
  rest();
}

void CameraRawSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton)
    return QWidget::mouseDoubleClickEvent(event);
  // Qt delivers the second press of a double-click as this event instead of a press, so on the
  // track it has to be passed on by hand.
  if (!knobContains(event->position()))
    return press(event->position());
  // A reset, not a drag: the knob follows the value the reset stores.
  tracking_ = false;
  dragging_ = false;
  // A value parked by the first click must not come back over the reset. Tracking is already off
  // at this point, so a setValue made inside onReset takes effect at once.
  heldValue_.reset();
  if (onReset)
    onReset();
}

void CameraRawSlider::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Down:
    // Steps count from the shown value and are only reported; near an end they are clamped, so
    // 99.5 plus 1 reports 100 in a range up to 100.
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
    // Other keys go to the base class, which leaves them for the parent widget to handle.
    QWidget::keyPressEvent(event);
  }
}

} // namespace velmora
