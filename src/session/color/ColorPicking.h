// ColorPicking: the open colour picker, as the other features of a session reach it.
#pragma once

#include <memory>

namespace velmora {

class ColorPickerState;

/// The session's one colour picker, offered to the features whose colours
/// it edits.
class ColorPicking {
public:
  /// The open picker; null when none is open.
  virtual const std::shared_ptr<ColorPickerState>& colorPicker() const = 0;
  /// Hands the target its colour (`apply`: the picked one, else the one it
  /// started from) and closes the picker.
  virtual void finishColorPicker(bool apply) = 0;

protected:
  ~ColorPicking() = default;
};

} // namespace velmora
