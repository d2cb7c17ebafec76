// CameraRawSlider: a horizontal slider over a painted colour track, as the develop controls use.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace velmora {

/// A slider whose groove shows what the value does: a hue spectrum, a
/// chroma ramp, the saturation of one hue, a ramp between two colours, the
/// lightness of one hue or nothing but the bar.
/// Dragging or clicking the track moves the knob to the pointer; the arrow
/// keys step by 1 (Page keys by 10); a double click resets. Every change
/// reports the value within `minimum` … `maximum` through `onChange`, which
/// stores it (the slider shows what `setValue` gives it). Main thread only.
class CameraRawSlider : public QWidget {
  Q_OBJECT

public:
  enum class Track {
    /// The hue circle, `hue` degrees at the middle of the track.
    spectrum,
    /// From grey to full colour, many hues.
    chroma,
    /// From grey to the full colour of `hue`.
    saturation,
    /// From `from` to `to`.
    opposing,
    /// From dark to light in the colour of `hue`.
    luminance,
    /// The ordinary bar of a slider, without colour.
    plain,
  };

  explicit CameraRawSlider(QWidget* parent = nullptr);

  void setRange(double minimum, double maximum);
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  double value() const { return value_; }
  /// Shows `value` held to the range; reports nothing.
  void setValue(double value);
  void setTrack(Track track, double hue = 0, QColor from = Qt::black, QColor to = Qt::white);
  Track track() const { return track_; }
  double trackHue() const { return hue_; }

  /// The value at `x` points from the widget's left edge.
  double valueAt(double x) const;

  std::function<void(double)> onChange;
  std::function<void()> onReset;

  QSize sizeHint() const override { return {180, 20}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QRectF groove() const;
  void report(double value);

  double minimum_ = 0;
  double maximum_ = 100;
  double value_ = 0;
  Track track_ = Track::opposing;
  double hue_ = 0;
  QColor from_ = Qt::black;
  QColor to_ = Qt::white;
};

} // namespace velmora
