/*
 * Turns Up and Down presses into new values for a number field. ArrowStepping listens to the
 * application's focus changes and installs or removes its ArrowStepper as the field gains or loses
 * the focus. While installed, the stepper filters the application's events: a key press goes
 * through eventFilter and handleKeyPress to steppedValue, and the stepped number is handed to
 * change.
 */
#include "ui/chrome/ArrowStepper.h"

#include "ui/chrome/TextEditing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace velmora {

ArrowStepper::ArrowStepper(QObject* parent) : QObject(parent) {}

ArrowStepper::~ArrowStepper() {
  remove();
}

void ArrowStepper::install(double step) {
  if (installed_)
    return;
  step_ = step;
  qApp->installEventFilter(this);
  installed_ = true;
}

void ArrowStepper::remove() {
  // qApp is null once the application object is gone, and there is then no filter to take off.
  if (installed_ && qApp)
    qApp->removeEventFilter(this);
  installed_ = false;
  editing = false;
}

void ArrowStepper::focusChanged(bool focus, std::function<double()> newValue,
                                std::function<void(double)> newChange, double step) {
  editing = focus;
  value = std::move(newValue);
  change = std::move(newChange);
  if (focus)
    install(step);
  else
    remove();
}

std::optional<double> ArrowStepper::steppedValue(double current, int key,
                                                 Qt::KeyboardModifiers modifiers, double step) {
  if (key != Qt::Key_Up && key != Qt::Key_Down)
    return std::nullopt;
  // With a step of 0.5, Shift makes the change 5, so Up takes 20 to 25.
  const double delta = step * (modifiers.testFlag(Qt::ShiftModifier) ? 10 : 1);
  return key == Qt::Key_Up ? current + delta : current - delta;
}

bool ArrowStepper::handleKeyPress(const QKeyEvent& event) {
  if (!editing || !isEditingText())
    return false;
  const std::optional<double> stepped =
      steppedValue(value(), event.key(), event.modifiers(), step_);
  if (!stepped)
    return false;
  change(*stepped);
  return true;
}

bool ArrowStepper::eventFilter(QObject*, QEvent* event) {
  // A key press reaches the window before the focus widget: it is taken at
  // its first sight, so it is stepped once.
  if (event->type() != QEvent::KeyPress)
    return false;
  return handleKeyPress(*static_cast<QKeyEvent*>(event));
}

ArrowStepping::ArrowStepping(QWidget& field, double step, std::function<double()> value,
                             std::function<void(double)> change)
    : QObject(&field), field_(field), step_(step) {
  stepper_.value = std::move(value);
  stepper_.change = std::move(change);
  field_.installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, &ArrowStepping::followFocus);
}

void ArrowStepping::update(double step, std::function<double()> value,
                           std::function<void(double)> change) {
  step_ = step;
  stepper_.value = std::move(value);
  stepper_.change = std::move(change);
}

void ArrowStepping::followFocus() {
  const QWidget* focus = QApplication::focusWidget();
  // A field built from several widgets counts as focused when a widget inside it has the focus.
  const bool focused =
      field_.isVisible() && focus && (focus == &field_ || field_.isAncestorOf(focus));
  if (focused == focused_)
    return;
  focused_ = focused;
  stepper_.editing = focused;
  if (focused)
    stepper_.install(step_);
  else
    stepper_.remove();
}

bool ArrowStepping::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &field_ && event->type() == QEvent::Hide) {
    // Without this reset, a field that is shown and focused again could look unchanged to
    // followFocus, and its stepper would stay removed.
    focused_ = false;
    stepper_.remove();
  }
  return false;
}

} // namespace velmora
