// CameraRawSliderRow: one numeric develop parameter of the camera-raw panel: scrubbing label,
// painted slider, number field.
#pragma once

#include "model/cameraraw/CameraRawPanelState.h"
#include "ui/raw/CameraRawSlider.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace velmora {

class CameraRawControls;

/// A writable Double of the develop settings.
using CameraRawField = double& (*)(CameraRawSettings&);

/// The field `Member` of CameraRawSettings as a CameraRawField.
template <double CameraRawSettings::*Member> double& cameraRawField(CameraRawSettings& settings) {
  return settings.*Member;
}

/// Everything that tells one develop row from another.
struct CameraRawRowSpec {
  /// The row's name (object name of the row, unique in the panel).
  const char* key = "";
  /// English texts, localized when shown.
  const char* label = "";
  const char* help = "";
  CameraRawField field = nullptr;
  double lower = -100;
  double upper = 100;
  /// Value change per point dragged on the label.
  double sensitivity = 1;
  /// A slider value x is stored as round(x × sliderScale) / sliderScale;
  /// 0 stores it as given.
  double sliderScale = 1;
  /// At most this many fraction digits in the number field.
  int fractionDigits = 0;
  /// The clipping view the slider asks for while Alt is held.
  std::optional<CameraRawClipping> clipping;
  CameraRawSlider::Track track = CameraRawSlider::Track::plain;
  double trackHue = 0;
  /// Written by a double-click on the label or on the knob.
  double resetValue = 0;
};

/// A develop row: the label (at least 96 points wide) scrubs the value
/// when dragged sideways and resets it when double-clicked; the slider
/// writes its values rounded by the row's scale, with the row's clipping
/// kind, and its knob resets on a double-click; the 56-point field writes a
/// typed number (in the user's locale) as typed when Return is pressed or
/// the focus leaves it. Every write goes through the panel's setSlider or
/// resetSlider. The row keeps no value: `show` gives it the stored one.
/// Main thread only.
class CameraRawSliderRow : public QWidget {
  Q_OBJECT

public:
  static constexpr int minimumLabelWidth = 96;
  static constexpr int fieldWidth = 56;

  CameraRawSliderRow(CameraRawControls& panel, const CameraRawRowSpec& spec,
                     QWidget* parent = nullptr);

  const CameraRawRowSpec& spec() const { return spec_; }
  QLabel& label() const { return *label_; }
  CameraRawSlider& slider() const { return *slider_; }
  QLineEdit& field() const { return *field_; }

  /// Sends every write of the row to `writer` instead of the panel's
  /// setSlider / resetSlider: the value, and whether it is a slider change
  /// (already rounded by the row's scale) rather than a reset, a typed
  /// number or a scrub.
  void setWriter(std::function<void(double value, bool sliderChange)> writer) {
    writer_ = std::move(writer);
  }
  /// Whether a double-click on the label resets the row (the default).
  void setLabelResets(bool resets) { labelResets_ = resets; }

  /// Shows `value`: the knob (unless held) and the field (unless being typed in).
  void show(double value);
  /// Writes the field's text when it parses as a number, else shows the value again.
  void commitField();

  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  /// The field follows a change of the user's locale.
  void changeEvent(QEvent* event) override;

private:
  double value() const;
  void writeValue(double value, bool sliderChange);
  void resetValue();

  CameraRawControls& panel_;
  CameraRawRowSpec spec_;
  QLabel* label_;
  CameraRawSlider* slider_;
  QLineEdit* field_;
  double shown_ = 0;
  std::function<void(double, bool)> writer_;
  bool labelResets_ = true;
};

} // namespace velmora
