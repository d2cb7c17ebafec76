// GradientMapSettings: the parameters of the Gradient Map adjustment.
#pragma once

#include "model/tools/PaletteColor.h"

namespace velmora {

/// The colours the darkest and brightest luminance map to, optionally swapped.
struct GradientMapSettings {
  PaletteColor shadows{0, 0, 0};
  PaletteColor highlights{1, 1, 1};
  bool reversed = false;

  friend bool operator==(const GradientMapSettings&, const GradientMapSettings&) = default;
};

} // namespace velmora
