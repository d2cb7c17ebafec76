// ColorPickerState: the state of the open shared colour picker.
#pragma once

#include "model/PaletteColor.h"
#include "session/ColorPickerTarget.h"
#include "session/PickerHSB.h"

namespace velmora {

/// Present on the session while the colour picker is open.
class ColorPickerState {
public:
  /// What the picker edits.
  ColorPickerTarget target;
  /// The colour the picker started from; restored when it is cancelled.
  PaletteColor original;
  /// The colour now chosen.
  PickerHSB hsb;
};

} // namespace velmora
