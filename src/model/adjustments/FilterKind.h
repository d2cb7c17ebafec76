// FilterKind: the kinds of filter the filter engine applies.
#pragma once

#include <QString>

#include <array>

namespace velmora {

/// The filter kinds in their listing order.
enum class FilterKind {
  gaussianBlur,
  motionBlur,
  progressiveBlur,
  sharpen,
  reduceNoise,
  addNoise,
  vignette,
  bloomGlow,
  dither,
  scanlines,
  rgbSplit,
  lensEffects,
  tonalContrast,
  volumetricLight,
  rimLight,
  lensCorrection,
  cameraRaw,
  removeBackground,
  contentAwareFill,
  curves,
  exposure,
  gradientMap,
  grain,
  blackWhite,
  colorBalance,
};

inline constexpr int filterKindCount = int(FilterKind::colorBalance) + 1;

/// Every kind in listing order.
const std::array<FilterKind, filterKindCount>& allFilterKinds();

/// The kind's display title ("Gaussian Blur", "Bloom / Glow", …), also its
/// stored name.
QString title(FilterKind kind);

} // namespace velmora
