// ColorPickerSheet: the content of the colour picker panel: a saturation-brightness square, a hue
// strip, the new colour, OK and Cancel, RGB and hex fields.
#pragma once

#include "model/tools/PaletteColor.h"

#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class ColorPickerState;

/// Edits the `hsb` of one open picker state and nothing else: the session
/// hands the colour to the target when `finish` is called (true for OK or
/// Return, false for Cancel or Escape). Every control writes through the
/// state, so a value equal to the current one notifies nobody; RGB, hex and
/// canvas samples go through PickerHSB::fromRGB from the current value,
/// which keeps the hue of a grey and the saturation of black. The fields
/// show `currentColor`, the colour on the 8-bit grid; the square's marker
/// and the hue arrows follow the unrounded value. Main thread only; the
/// sheet holds the state alive while it is shown.
class ColorPickerSheet : public QWidget {
  Q_OBJECT

public:
  /// The side of the square and the height of the strip and the column.
  static constexpr int fieldSize = 256;

  ColorPickerSheet(std::shared_ptr<ColorPickerState> state, std::function<void(bool)> finish,
                   QWidget* parent = nullptr);
  ~ColorPickerSheet() override;

  const std::shared_ptr<ColorPickerState>& state() const { return state_; }
  /// The picked colour: the state's hsb in RGB on the 8-bit grid.
  PaletteColor currentColor() const;

  QWidget& square() const { return *square_; }
  QWidget& hueStrip() const { return *hueStrip_; }
  QWidget& newColorSwatch() const { return *swatch_; }
  QPushButton& okButton() const { return *ok_; }
  QPushButton& cancelButton() const { return *cancel_; }
  /// The red, green and blue fields, 0 … 2.
  QLineEdit& channelField(int channel) const { return *channels_[channel]; }
  QWidget& channelLabel(int channel) const;
  QLineEdit& hexField() const { return *hex_; }
  /// The hint "Click the canvas to sample"; null for a dialog's colour.
  QLabel* hint() const { return hint_; }

  /// Writes channel `channel` (0 red, 1 green, 2 blue) as `value` of 255:
  /// rounded, clamped to 0 … 255; the other two keep their rounded values.
  void setChannel(int channel, double value);
  /// Applies the hex field's text when it reads as a colour, then shows the
  /// colour in force again either way.
  void commitHex();

protected:
  /// Return (or Enter) and Escape that no shortcut took, from a field or
  /// the square: OK and Cancel.
  void keyPressEvent(QKeyEvent* event) override;

private:
  /// Brings the swatch, the fields and the hex text (unless it is being
  /// typed in) in line with the state.
  void follow();

  std::shared_ptr<ColorPickerState> state_;
  std::function<void(bool)> finish_;
  QWidget* square_;
  QWidget* hueStrip_;
  QWidget* swatch_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLineEdit* channels_[3];
  QLabel* channelLabels_[3];
  QLineEdit* hex_;
  QLabel* hint_ = nullptr;
};

} // namespace velmora
