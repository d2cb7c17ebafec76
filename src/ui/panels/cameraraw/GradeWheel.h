// GradeWheel: the colour wheel of the develop panel's colour grading, a hue disc with a knob.
#pragma once

#include <QWidget>

#include <functional>

namespace velmora {

/// A hue disc filling the largest centred circle of the widget, hue h at h
/// degrees counter-clockwise from 3 o'clock (90 at 12 o'clock), drawn at
/// 85 % opacity with a white ring, and a white 10-point knob at the hue's
/// angle, `saturation` / 100 of the travel radius (half the side less 6)
/// from the centre. A press inside the disc drags at once: every position,
/// also outside the disc, reports the pointer's angle as hue (0 up to 360)
/// and its distance over the travel radius as saturation (at most 100)
/// through `onSet`; a double-click inside the disc calls `onReset`. Presses
/// in the corners do nothing. The wheel keeps no value of its own: it shows
/// what it is given. Main thread only.
class GradeWheel : public QWidget {
  Q_OBJECT

public:
  explicit GradeWheel(QWidget* parent = nullptr);

  double hue() const { return hue_; }
  double saturation() const { return saturation_; }
  void setValues(double hue, double saturation);

  /// Side, centre and knob travel radius for the current size.
  double side() const;
  QPointF centre() const;
  double travel() const;
  /// The hue and saturation a pointer at `p` (widget coordinates) gives.
  std::pair<double, double> valuesAt(QPointF p) const;
  /// Where the knob's centre is drawn.
  QPointF knobCentre() const;

  std::function<void(double hue, double saturation)> onSet;
  std::function<void()> onReset;

  QSize sizeHint() const override { return {86, 86}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  bool insideDisc(QPointF p) const;
  void report(QPointF p);

  double hue_ = 0;
  double saturation_ = 0;
  bool dragging_ = false;
};

} // namespace velmora
