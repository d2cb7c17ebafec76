// SliderClickStyle: horizontal sliders jump to the pressed point of their track.
#pragma once

#include <QPointer>
#include <QProxyStyle>

class QSlider;

namespace velmora {

/// The style every slider of the program is drawn with (set with the dark
/// appearance): an enabled horizontal slider whose minimum is below its
/// maximum puts its knob's centre under a left press on its track away from
/// the knob, and the drag goes on from there; a press within half a knob of
/// an end gives that end's value, and right-to-left sliders swap the ends.
/// Presses on the knob, vertical, disabled and empty-range sliders behave as
/// the base style has them. Main thread only.
class SliderClickStyle : public QProxyStyle {
  Q_OBJECT

public:
  /// Draws as `base` (owned), or as the application's default style.
  explicit SliderClickStyle(QStyle* base = nullptr);

  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// Whether the press at `point` on `slider` jumps.
  bool jumps(const QSlider& slider, QPoint point) const;

  /// The slider being pressed now and where, for the hint asked during the press.
  QPointer<QSlider> pressed_;
  QPoint pressPoint_;
};

} // namespace velmora
