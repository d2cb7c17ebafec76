// FilterSliderRow: one numeric parameter of the filter dialog: scrubbing label, slider, number
// field.
#pragma once

#include "ui/panels/filter/FilterSheet.h"
#include "ui/raw/CameraRawSlider.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QSlider;

namespace velmora {

/// How a row's slider maps to its value.
enum class FilterSliderKind {
  /// A plain slider over lower…upper.
  linear,
  /// A plain slider over ln(lower)…ln(upper).
  logarithmic,
  /// A painted ramp from `from` (at lower) to `to` (at upper) that a
  /// double-click on the label or the knob resets.
  track,
};

/// Everything that tells one numeric row from another.
struct FilterRowSpec {
  /// English text, localized when shown.
  const char* label = "";
  DoubleField field = nullptr;
  double lower = 0;
  double upper = 100;
  /// Value change per point dragged on the label.
  double sensitivity = 1;
  FilterSliderKind slider = FilterSliderKind::linear;
  /// Slider values are multiples of 1 / scale.
  double scale = 1;
  /// At most this many fraction digits in the field.
  int decimals = 0;
  /// Shown verbatim after the field.
  const char* unit = "";
  /// English tooltip of the row; none when null. Track rows always have
  /// "<label>. Double-click to reset.".
  const char* help = nullptr;
  /// The ends of an opposing ramp.
  QColor from = {};
  QColor to = {};
  /// A typed value is held to lower…upper (and a value that is not finite
  /// refused) before it is written: for fields the session stores unclamped.
  bool clampsTyped = false;
  /// How a track row's ramp is painted: `from`…`to` (opposing) or in the
  /// colour of `hue`, or of the hue in `hueField` when one is given (read
  /// on every redraw).
  CameraRawSlider::Track ramp = CameraRawSlider::Track::opposing;
  double hue = 0;
  DoubleField hueField = nullptr;
};

/// A row of the filter dialog built from a FilterRowSpec: the label (in the
/// dialog's label column) scrubs the value when dragged, without rounding,
/// and resets a track row when double-clicked; the slider writes values
/// rounded by the row's scale; the 56-point field writes a typed value (in
/// the user's locale) as typed when Return is pressed or the focus leaves
/// it. The row keeps no value: it shows what the dialog reads on each
/// redraw. Main thread only.
class FilterSliderRow : public QWidget {
  Q_OBJECT

public:
  /// The slider's steps from end to end.
  static constexpr int sliderSteps = 10000;

  FilterSliderRow(FilterSheet& sheet, const FilterRowSpec& spec, QWidget* parent = nullptr);

  const FilterRowSpec& spec() const { return spec_; }
  QLabel& label() const { return *label_; }
  /// The plain slider; null on a track row.
  QSlider* slider() const { return slider_; }
  /// The track slider; null on a plain row.
  CameraRawSlider* trackSlider() const { return track_; }
  QLineEdit& field() const { return *field_; }

  /// The slider step showing `value`.
  int sliderStep(double value) const;
  /// The slider position (value or logarithm) of step `step`.
  double positionAt(int step) const;
  /// Writes a typed text not entered yet.
  void commitField();
  /// `value` as the field shows it: at most `decimals` fraction digits in
  /// the current locale, no trailing zeros.
  static QString formatted(double value, int decimals);

  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  /// The field follows a change of the user's locale.
  void changeEvent(QEvent* event) override;

private:
  void refresh();
  double value() const;

  FilterSheet& sheet_;
  FilterRowSpec spec_;
  QLabel* label_;
  QSlider* slider_ = nullptr;
  CameraRawSlider* track_ = nullptr;
  QLineEdit* field_;
};

} // namespace velmora
