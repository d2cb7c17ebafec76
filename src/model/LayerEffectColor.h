// LayerEffectColor: the colour of one layer effect.
#pragma once

namespace velmora {

/// The colour of one effect, channels 0 … 1 of sRGB.
struct LayerEffectColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  friend bool operator==(const LayerEffectColor&, const LayerEffectColor&) = default;
};

} // namespace velmora
