// StrokeEffect: a line along a layer's edge.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A line of `size` pixels along the layer's edge, inside it (over the layer)
/// or outside it (behind the layer). Field rules: LayerEffectRanges.h.
struct StrokeEffect {
  std::optional<bool> enabled;
  double size = 0;  // 0 … 500
  double red = 0;   // 0 … 1
  double green = 0; // 0 … 1
  double blue = 0;  // 0 … 1
  double opacity = 1;
  bool inside = false;

  bool isValid() const { return isValidSizedEffect(*this); }
  friend bool operator==(const StrokeEffect&, const StrokeEffect&) = default;
};

} // namespace velmora
