// ColorPickerState: one open colour picker: what it edits, where it started and the colour now
// chosen.
#pragma once

#include "model/text/LayerTextStyle.h"
#include "model/tools/PaletteColor.h"
#include "session/color/ColorPickerTarget.h"
#include "session/color/PickerHSB.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace velmora {

/// Held by the session while the colour picker is open; the picker window
/// and the eyedropper write `hsb`, the target's owner follows it. The
/// target and the original never change. Main thread only.
class ColorPickerState : public QObject {
  Q_OBJECT

public:
  /// The text draft and its whole style when the picker opened while
  /// typing; cancelling puts that style back.
  struct EditedText {
    QUuid draftID;
    LayerTextStyle style;
  };

  ColorPickerState() = default;
  ColorPickerState(ColorPickerTarget target, PaletteColor original)
      : target(std::move(target)), original(original) {}

  /// What the picker edits.
  ColorPickerTarget target;
  /// The target's colour when the picker opened, as it was (not rounded).
  PaletteColor original;

  /// Notifies only when the value differs.
  const std::optional<EditedText>& editedText() const { return editedText_; }
  void setEditedText(std::optional<EditedText> value);
  /// The colour being edited. Notifies only when the value differs.
  const PickerHSB& hsb() const { return hsb_; }
  void setHsb(const PickerHSB& value);
  /// The colour the picker hands over: `hsb` in RGB, each channel on the
  /// 8-bit grid.
  PaletteColor pickedColor() const { return hsb_.rgb().roundedToEightBits(); }

signals:
  void editedTextChanged();
  void hsbChanged();

private:
  std::optional<EditedText> editedText_;
  PickerHSB hsb_;
};

} // namespace velmora
