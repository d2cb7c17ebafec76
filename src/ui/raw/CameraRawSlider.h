// CameraRawSlider: a horizontal slider over a painted colour track, as the develop controls use.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace velmora {

/// A slider of doubles whose track shows what the value does: a hue band, a
/// white-balance ramp, a dark-to-light ramp, or the plain groove. Pointer
/// positions map to one of `steps` positions between `minimum` and
/// `maximum`. A press on the knob (the knob grown by 2 points) drags it from
/// where it was taken; a press on the track away from the knob reports the
/// value there at once through `onChange` and glides the knob to it in
/// 0.18 s, easing out. A double-click on the knob asks `onReset` and starts
/// no drag; a double-click on the track jumps like a single click. The arrow
/// keys step by 1 (Page keys by 10). From a press until the knob has come
/// to rest (drag released, glide finished) `setValue` leaves the knob where
/// the user put it; the last value given meanwhile is shown once it rests.
/// The slider never rounds: `onChange` gets the raw value, and
/// `setValue` reports nothing. Main thread only.
class CameraRawSlider : public QWidget {
  Q_OBJECT

public:
  /// How the track is painted; the colours run from the minimum end to the
  /// maximum end (`trackColors`).
  enum class Track {
    /// Two colours 50° either side of `hue`, the middle of the track.
    hue,
    /// From grey to the full colour of `hue`.
    saturation,
    /// From dark to light in `hue`.
    luminance,
    /// From `from` to `to`.
    opposing,
    /// The whole hue circle, `hue` degrees at the middle of the track.
    spectrum,
    /// The standard groove, no colours.
    plain,
    /// From blue to yellow.
    temperature,
    /// From green to magenta.
    tint,
    /// From grey to red.
    chroma,
  };

  /// Pointer positions from one end of the track to the other.
  static constexpr int steps = 10000;
  /// The glide of a track click, in milliseconds.
  static constexpr int glideMilliseconds = 180;
  /// Radius of the knob, in points.
  static constexpr double knobRadius = 6;

  explicit CameraRawSlider(QWidget* parent = nullptr);

  void setRange(double minimum, double maximum);
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  /// The value the knob shows.
  double value() const { return value_; }
  /// Shows `value` held to the range, unless the knob is held or gliding;
  /// reports nothing.
  void setValue(double value);
  void setTrack(Track track, double hue = 0, QColor from = Qt::black, QColor to = Qt::white);
  Track track() const { return track_; }
  double trackHue() const { return hue_; }
  /// The colours of a track, from the minimum end: none for `plain`.
  static std::vector<QColor> trackColors(Track track, double hue = 0, QColor from = Qt::black,
                                         QColor to = Qt::white);
  std::vector<QColor> trackColors() const { return trackColors(track_, hue_, from_, to_); }

  /// The value at `x` points from the widget's left edge (the right edge
  /// in right-to-left layout), on one of the track's steps; the current
  /// value when the track is no wider than the knob.
  double valueAt(double x) const;
  /// The knob's centre, and whether `point` hits the knob grown by 2 points.
  QPointF knobCentre() const;
  bool knobContains(QPointF point) const;
  /// From a press until the knob has come to rest.
  bool isTrackingValue() const { return tracking_; }

  std::function<void(double)> onChange;
  std::function<void()> onReset;

  QSize sizeHint() const override { return {120, 22}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  double fractionOf(double value) const;
  void press(QPointF point);
  void jumpTo(double value);
  /// The knob has come to rest: show what the panel gave meanwhile.
  void rest();
  void display(double value);
  void report(double value);

  double minimum_ = 0;
  double maximum_ = 100;
  double value_ = 0;
  Track track_ = Track::plain;
  double hue_ = 0;
  QColor from_ = Qt::black;
  QColor to_ = Qt::white;
  bool tracking_ = false;
  bool dragging_ = false;
  /// Where the knob's centre was, relative to the press, when it was taken.
  double grab_ = 0;
  std::optional<double> heldValue_;
  QVariantAnimation* glide_ = nullptr;
};

} // namespace velmora
