// InnerShadowEffect: the shadow cast inside a layer's edge.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A shadow cast inside the layer's edge; same fields and ranges as a drop
/// shadow (ShadowEffect). Field rules: LayerEffectRanges.h.
struct InnerShadowEffect {
  std::optional<bool> enabled;
  double angle = 0;
  double distance = 0;
  double blur = 0;
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  bool isValid() const { return isValidShadowEffect(*this); }
  friend bool operator==(const InnerShadowEffect&, const InnerShadowEffect&) = default;
};

} // namespace velmora
