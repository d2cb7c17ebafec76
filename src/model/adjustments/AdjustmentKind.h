// AdjustmentKind: the kinds of adjustment and filter layer.
#pragma once

#include "model/adjustments/FilterKind.h"

#include <QString>

#include <array>
#include <optional>

namespace velmora {

/// What an adjustment layer applies. The declaration order is the order in
/// which kinds are listed (see allAdjustmentKinds).
enum class AdjustmentKind {
  hsv,
  levels,
  curves,
  exposure,
  gradientMap,
  grain,
  addNoise,
  gaussianBlur,
  motionBlur,
  invert,
  blackWhite,
  colorBalance,
  progressiveBlur,
  bloomGlow,
  rgbSplit,
  vignette,
  lensEffects,
  tonalContrast,
  sharpen,
  reduceNoise,
};

/// Every kind, in declaration order.
inline constexpr std::array<AdjustmentKind, 20> allAdjustmentKinds{AdjustmentKind::hsv,
                                                                   AdjustmentKind::levels,
                                                                   AdjustmentKind::curves,
                                                                   AdjustmentKind::exposure,
                                                                   AdjustmentKind::gradientMap,
                                                                   AdjustmentKind::grain,
                                                                   AdjustmentKind::addNoise,
                                                                   AdjustmentKind::gaussianBlur,
                                                                   AdjustmentKind::motionBlur,
                                                                   AdjustmentKind::invert,
                                                                   AdjustmentKind::blackWhite,
                                                                   AdjustmentKind::colorBalance,
                                                                   AdjustmentKind::progressiveBlur,
                                                                   AdjustmentKind::bloomGlow,
                                                                   AdjustmentKind::rgbSplit,
                                                                   AdjustmentKind::vignette,
                                                                   AdjustmentKind::lensEffects,
                                                                   AdjustmentKind::tonalContrast,
                                                                   AdjustmentKind::sharpen,
                                                                   AdjustmentKind::reduceNoise};

/// The display title of `kind` ("Hue/Saturation", "Levels", …), also its
/// stored text.
QString adjustmentKindTitle(AdjustmentKind kind);
/// The kind whose title is exactly `title`, or nothing.
std::optional<AdjustmentKind> adjustmentKindFromTitle(const QString& title);
/// The filter a kind renders through and is edited in: the filter of the
/// same name for every kind but hsv, levels and invert, which have none.
std::optional<FilterKind> filterKindOf(AdjustmentKind kind);

} // namespace velmora
