// PaletteColor: an opaque RGB colour of the painting tools and palettes.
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
