// ShadowEffect: the drop shadow of a layer.
#pragma once

#include "model/effects/LayerEffectRanges.h"

#include <optional>

namespace velmora {

/// A drop shadow. `angle` is the direction the light comes from, degrees
/// counter-clockwise from +x with y up; the shadow moves the opposite way.
/// Field rules: LayerEffectRanges.h.
struct ShadowEffect {
  std::optional<bool> enabled;
  double angle = 0;    // -360 … 360
  double distance = 0; // 0 … 5000
  double blur = 0;     // 0 … 500
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  bool isValid() const { return isValidShadowEffect(*this); }
  friend bool operator==(const ShadowEffect&, const ShadowEffect&) = default;
};

} // namespace velmora
