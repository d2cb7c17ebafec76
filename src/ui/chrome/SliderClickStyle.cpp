/*
 * Makes a slider jump to a pressed point by changing one style hint for the length of a press. The
 * event filter, installed on each slider in polish, runs before the slider handles the press and
 * records the slider and the point. While handling it, the slider asks styleHint which buttons set
 * the value directly, and the answer depends on jumps. The release clears the record, so later
 * queries go to the base style.
 */
#include "ui/chrome/SliderClickStyle.h"

#include <QMouseEvent>
#include <QSlider>
#include <QStyleOptionSlider>

namespace velmora {

SliderClickStyle::SliderClickStyle(QStyle* base) : QProxyStyle(base) {}

bool SliderClickStyle::jumps(const QSlider& slider, QPoint point) const {
  if (slider.orientation() != Qt::Horizontal || !slider.isEnabled() ||
      slider.minimum() >= slider.maximum())
    return false;
  QStyleOptionSlider option;
  // The option is filled by hand from the slider's public state, because the knob's rectangle
  // depends on range, position and direction.
  option.initFrom(&slider);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = slider.orientation();
  option.maximum = slider.maximum();
  option.minimum = slider.minimum();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  // The two reversals cancel out: a right-to-left slider is upside down, but one that is also
  // inverted is not.
  option.upsideDown = slider.invertedAppearance() != (slider.layoutDirection() == Qt::RightToLeft);
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  const QRect knob = subControlRect(CC_Slider, &option, SC_SliderHandle, &slider);
  // A press on the knob drags it as usual.
  return !knob.contains(point);
}

int SliderClickStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
  // The slider asks without naming itself while it handles the press the
  // filter has just seen.
  if (hint == SH_Slider_AbsoluteSetButtons && pressed_ && (!widget || widget == pressed_.data()) &&
      jumps(*pressed_, pressPoint_))
    return Qt::LeftButton;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void SliderClickStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QSlider*>(widget))
    widget->installEventFilter(this);
}

void SliderClickStyle::unpolish(QWidget* widget) {
  if (qobject_cast<QSlider*>(widget))
    widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool SliderClickStyle::eventFilter(QObject* watched, QEvent* event) {
  // A double click counts as a press because QWidget by default handles it as one; without it the
  // second of two quick clicks would not be recorded.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* slider = qobject_cast<QSlider*>(watched);
    const auto* press = static_cast<QMouseEvent*>(event);
    // Becomes null for a watched object that is not a slider, and also when the slider is
    // destroyed during the press, which styleHint checks before using it.
    pressed_ = slider;
    pressPoint_ = press->position().toPoint();
  } else if (event->type() == QEvent::MouseButtonRelease) {
    pressed_.clear();
  }
  return QProxyStyle::eventFilter(watched, event);
}

} // namespace velmora
