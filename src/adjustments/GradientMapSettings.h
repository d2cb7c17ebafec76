// GradientMapSettings: the parameters of the Gradient Map adjustment.
#pragma once

#include "adjustments/AdjustmentColor.h"

namespace velmora {

/// The colours the darkest and brightest luminance map to, optionally swapped.
struct GradientMapSettings {
  AdjustmentColor shadows{0, 0, 0};
  AdjustmentColor highlights{1, 1, 1};
  bool reversed = false;

  friend bool operator==(const GradientMapSettings&, const GradientMapSettings&) = default;
};

} // namespace velmora
