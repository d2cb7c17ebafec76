// HueTargetDrag: a targeted Hue/Saturation drag on the canvas.
#pragma once

namespace velmora {

/// The hue and saturation the drag started from; the colour range it edits
/// arrives with the Hue/Saturation adjustment.
struct HueTargetDrag {
  double hue = 0;
  double saturation = 0;
};

} // namespace velmora
