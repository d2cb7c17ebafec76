// BrushSettings: the tip and foreground colour of the painting tools.
#pragma once

#include "kernels/retouch/SpotHealingMode.h"

namespace velmora {

/// Diameter and blur radius in pixels; hardness, colour components, opacity
/// and smoothing 0 … 1. No equality: every assignment to the session
/// notifies.
struct BrushSettings {
  double diameter = 40;
  double hardness = 1;
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;
  double smoothing = 0;
  double blurRadius = 5;
  bool erasing = false;
  bool healing = false;
  SpotHealingMode healingMode = SpotHealingMode::contentAware;
  bool pressureSize = false;
  bool pressureOpacity = false;
};

} // namespace velmora
