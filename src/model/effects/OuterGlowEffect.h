// OuterGlowEffect: the glow around a layer's edge.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A glow reaching `size` pixels outward from the layer's edge. Field rules:
/// LayerEffectRanges.h.
struct OuterGlowEffect {
  std::optional<bool> enabled;
  double size = 0; // 0 … 500
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  bool isValid() const { return isValidSizedEffect(*this); }
  friend bool operator==(const OuterGlowEffect&, const OuterGlowEffect&) = default;
};

} // namespace velmora
