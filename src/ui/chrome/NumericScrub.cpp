#include "ui/chrome/NumericScrub.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

NumericScrub::NumericScrub(QWidget& label, std::function<double()> value,
                           std::function<void(double)> setValue, Settings settings)
    : QObject(&label), label_(label), value_(std::move(value)), setValue_(std::move(setValue)),
      settings_(settings) {
  // The cursor of the label shows while the pointer is over it and, the
  // label holding the mouse during a drag, until the drag ends wherever the
  // pointer goes; then the widget under the pointer sets its own.
  label_.setCursor(Qt::SizeHorCursor);
  label_.installEventFilter(this);
}

double NumericScrub::scrubbedValue(double start, double translation, const Settings& settings) {
  double proposed = start + translation * settings.sensitivity;
  if (settings.step && *settings.step > 0)
    proposed = std::round(proposed / *settings.step) * *settings.step;
  return std::min(settings.upper, std::max(settings.lower, proposed));
}

void NumericScrub::moved(const QMouseEvent& event) {
  const QPointF translation = event.globalPosition() - *press_;
  // A press that moves less than a point is a click, not a drag.
  if (!startValue_) {
    if (std::hypot(translation.x(), translation.y()) < 1)
      return;
    startValue_ = value_();
    onStart();
  }
  setValue_(scrubbedValue(*startValue_, translation.x(), settings_));
}

void NumericScrub::released() {
  press_.reset();
  if (!startValue_)
    return;
  startValue_.reset();
  onEnd();
}

bool NumericScrub::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &label_)
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A disabled label does not scrub.
    if (mouse->button() == Qt::LeftButton && label_.isEnabled())
      press_ = mouse->globalPosition();
    return false;
  }
  case QEvent::MouseMove: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (press_ && mouse->buttons().testFlag(Qt::LeftButton))
      moved(*mouse);
    return false;
  }
  case QEvent::MouseButtonRelease:
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      released();
    return false;
  case QEvent::Hide:
    // A drag cut short by the label going away still ends.
    released();
    return false;
  default:
    return false;
  }
}

int roundedToInt(double value) {
  if (std::isnan(value))
    return 0;
  constexpr double lowest = std::numeric_limits<int>::min();
  constexpr double highest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::round(value), lowest, highest));
}

} // namespace velmora
