// ScanlinesSettings: the settings of the Scanlines filter.
#pragma once

#include "model/adjustments/DitherSettings.h"
#include "model/tools/PaletteColor.h"

namespace velmora {

/// The Scanlines filter's settings: distances in pixels, the rest in
/// percent. Equality compares every field.
struct ScanlinesSettings {
  double lineSpacing = 4;
  double thickness = 70;
  double glow = 0;
  double dots = 0;
  double wobble = 0;
  double displace = 0;
  double smoothness = 50;
  double threshold = 0;
  double split = 0;
  double density = 0;
  double contrast = 0;
  double blackLevel = 0;
  DitherColors colors = DitherColors::blackWhite;
  PaletteColor dark{0, 0, 0};
  PaletteColor light{1, 1, 1};

  /// A copy in range: lineSpacing 2 … 32 rounded, thickness 5 … 100, glow,
  /// dots, smoothness, threshold and blackLevel 0 … 100, wobble 0 … 64,
  /// displace, density and contrast ±100, a number that is not finite its
  /// default; split rounded and at most 16, 0 when negative or not finite;
  /// colour channels 0 … 1 (not finite: 0).
  ScanlinesSettings clamped() const;

  friend bool operator==(const ScanlinesSettings&, const ScanlinesSettings&) = default;
};

} // namespace velmora
