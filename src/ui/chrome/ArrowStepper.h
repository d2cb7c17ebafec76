// ArrowStepper: Up and Down arrow keys that step the value of a focused number field.
#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace velmora {

/// While its field has the keyboard focus, the stepper watches every key
/// press the application dispatches (an event filter on the application,
/// installed only for that time) and turns Up and Down into value + step and
/// value − step, ten steps with Shift; Ctrl, Alt and Meta change nothing.
/// It neither rounds, clamps nor formats: the raw value goes to `change`,
/// which applies the field's own range and rounding, and the arrow key is
/// consumed so the caret does not move. Every other key passes on
/// untouched. Main thread only; destroying it removes its filter.
class ArrowStepper : public QObject {
  Q_OBJECT

public:
  explicit ArrowStepper(QObject* parent = nullptr);
  ~ArrowStepper() override;

  /// The field has the keyboard focus.
  bool editing = false;
  /// Reads the field's current value; asked afresh at every press.
  std::function<double()> value = [] { return 0.0; };
  /// Hands a new value to the field.
  std::function<void(double)> change = [](double) {};

  /// Starts watching key presses with `step`. A stepper already watching
  /// keeps its first step.
  void install(double step);
  /// Stops watching and sets `editing` to false.
  void remove();
  bool isInstalled() const { return installed_; }
  /// The one call of a field that drives its stepper itself, whenever its
  /// focus changes: takes `focus`, `value` and `change`, then installs with
  /// `step` on gaining the focus and removes on losing it.
  void focusChanged(bool focus, std::function<double()> value, std::function<void(double)> change,
                    double step);

  /// The value a press of `key` (Qt::Key_Up or Qt::Key_Down) with
  /// `modifiers` asks for from `current`; none for every other key.
  static std::optional<double> steppedValue(double current, int key,
                                            Qt::KeyboardModifiers modifiers, double step);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// True when the press was taken.
  bool handleKeyPress(const QKeyEvent& event);

  bool installed_ = false;
  double step_ = 1;
};

/// Gives a number field its own stepper: the stepper follows the field's
/// keyboard focus (gaining it installs with `step`, losing it or the field
/// being hidden removes it), and always calls the latest `value` and
/// `change`. Owned by the field.
class ArrowStepping : public QObject {
  Q_OBJECT

public:
  ArrowStepping(QWidget& field, double step, std::function<double()> value,
                std::function<void(double)> change);

  ArrowStepper& stepper() { return stepper_; }
  /// Replaces the functions the stepper calls (the step takes effect at the
  /// next focus).
  void update(double step, std::function<double()> value, std::function<void(double)> change);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void followFocus();

  QWidget& field_;
  ArrowStepper stepper_;
  double step_;
  bool focused_ = false;
};

} // namespace velmora
