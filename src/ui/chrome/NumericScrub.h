// NumericScrub: a label that changes a numeric setting when dragged sideways.
#pragma once

#include <QObject>
#include <QPointF>

#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;

namespace velmora {

/// Makes a label (any widget) a slider without a track: while the pointer
/// is over it, it shows the left-right resize cursor, and a horizontal drag
/// of at least one point writes start + translation × sensitivity, snapped
/// to `step` (when above 0) and then clamped into `lower`…`upper`. The
/// start is the value when the drag began and the translation is measured
/// from the press, so the value follows the pointer's offset without drift.
/// Presses and clicks still reach the label; a disabled label does not
/// scrub. Owned by the label; main thread only.
class NumericScrub : public QObject {
  Q_OBJECT

public:
  struct Settings {
    /// Change of the value per point of horizontal drag.
    double sensitivity = 1;
    double lower = 0;
    double upper = 100;
    /// Results are multiples of it when present and above 0.
    std::optional<double> step;
  };

  NumericScrub(QWidget& label, std::function<double()> value, std::function<void(double)> setValue,
               Settings settings);

  /// Called once per drag, before its first change; the whole drag can be
  /// bracketed as one edit with `onEnd`.
  std::function<void()> onStart = [] {};
  /// Called when the drag ends.
  std::function<void()> onEnd = [] {};

  void setSettings(Settings settings) { settings_ = settings; }
  bool isDragging() const { return startValue_.has_value(); }

  /// The value a drag of `translation` points writes from `start`:
  /// rounded to the step first (halves away from zero), clamped second.
  static double scrubbedValue(double start, double translation, const Settings& settings);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void moved(const QMouseEvent& event);
  void released();

  QWidget& label_;
  std::function<double()> value_;
  std::function<void(double)> setValue_;
  Settings settings_;
  /// Where the left button went down, in global points.
  std::optional<QPointF> press_;
  std::optional<double> startValue_;
};

/// An integer setting presented as a double: reading converts, writing
/// rounds to the nearest integer, halves away from zero. Values beyond the
/// integer range (and not-a-number, as 0) are held at its ends.
int roundedToInt(double value);

} // namespace velmora
