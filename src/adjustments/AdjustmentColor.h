// AdjustmentColor: an sRGB colour of adjustment and filter settings.
#pragma once

namespace velmora {

/// An sRGB colour with components 0 … 1. Equality is exact.
struct AdjustmentColor {
  double red = 0;
  double green = 0;
  double blue = 0;

  friend bool operator==(const AdjustmentColor&, const AdjustmentColor&) = default;
};

} // namespace velmora
