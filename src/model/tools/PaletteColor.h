// PaletteColor: an RGB colour of palettes, tools, layer effects and adjustments.
#pragma once

namespace velmora {

/// Components 0 … 1, sRGB.
struct PaletteColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

} // namespace velmora
