// LayerEffectRanges: the limits the fields of every layer effect are checked against.
#pragma once

#include <cmath>

namespace velmora {

// Shared rules for the six effect values (StrokeEffect, ShadowEffect,
// InnerShadowEffect, ColorOverlayEffect, OuterGlowEffect, InnerGlowEffect):
// - lengths are in document pixels, colour channels and opacity are fractions
//   0 … 1 of sRGB;
// - `enabled` absent or true means the effect is drawn; false keeps it on the
//   layer without drawing it;
// - equality is exact: `enabled` compares as an optional (absent differs from
//   true), numbers bit for bit as doubles;
// - `isValid` refuses NaN, infinities and numbers outside the field's range
//   (negative zero counts as zero). Decoding never checks ranges.

/// Largest stroke and glow size and shadow blur.
inline constexpr double layerEffectMaxSize = 500;
/// Largest shadow distance.
inline constexpr double layerEffectMaxDistance = 5000;
/// Largest shadow angle either way, in degrees.
inline constexpr double layerEffectMaxAngle = 360;

/// Finite and within lo … hi; negative zero passes as zero.
inline bool isInLayerEffectRange(double value, double lo, double hi) {
  return std::isfinite(value) && value >= lo && value <= hi;
}

/// Colour channels and opacity within 0 … 1.
template <typename Effect> bool hasValidLayerEffectColor(const Effect& e) {
  return isInLayerEffectRange(e.red, 0, 1) && isInLayerEffectRange(e.green, 0, 1) &&
         isInLayerEffectRange(e.blue, 0, 1) && isInLayerEffectRange(e.opacity, 0, 1);
}

/// A valid drop or inner shadow: angle, distance, blur and colour in range.
template <typename Shadow> bool isValidShadowEffect(const Shadow& e) {
  return isInLayerEffectRange(e.angle, -layerEffectMaxAngle, layerEffectMaxAngle) &&
         isInLayerEffectRange(e.distance, 0, layerEffectMaxDistance) &&
         isInLayerEffectRange(e.blur, 0, layerEffectMaxSize) && hasValidLayerEffectColor(e);
}

/// A valid stroke or glow: size and colour in range.
template <typename Sized> bool isValidSizedEffect(const Sized& e) {
  return isInLayerEffectRange(e.size, 0, layerEffectMaxSize) && hasValidLayerEffectColor(e);
}

} // namespace velmora
