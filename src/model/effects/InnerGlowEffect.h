// InnerGlowEffect: the glow inside a layer's edge.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A glow reaching `size` pixels inward from the layer's edge. Field rules:
/// LayerEffectRanges.h.
struct InnerGlowEffect {
  std::optional<bool> enabled;
  double size = 0; // 0 … 500
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  bool isValid() const { return isValidSizedEffect(*this); }
  friend bool operator==(const InnerGlowEffect&, const InnerGlowEffect&) = default;
};

} // namespace velmora
