// ColorPickerState: the state of the open shared colour picker.
#pragma once

#include "model/tools/PaletteColor.h"
#include "session/color/ColorPickerTarget.h"
#include "session/color/PickerHSB.h"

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
