// HueTargetDrag: a targeted Hue/Saturation drag on the canvas.
#pragma once

#include "model/adjustments/HueSaturationSettings.h"

namespace velmora {

/// The colour range a targeted drag edits (picked at the press) and its hue
/// and saturation shifts when the drag began (0 without an entry).
struct HueTargetDrag {
  ColorRange range = ColorRange::reds;
  double hue = 0;
  double saturation = 0;
};

} // namespace velmora
