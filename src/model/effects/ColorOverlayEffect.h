// ColorOverlayEffect: a solid colour over a layer.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A solid colour over the layer's opaque pixels. Field rules:
/// LayerEffectRanges.h.
struct ColorOverlayEffect {
  std::optional<bool> enabled;
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  bool isValid() const { return hasValidLayerEffectColor(*this); }
  friend bool operator==(const ColorOverlayEffect&, const ColorOverlayEffect&) = default;
};

} // namespace velmora
