// LevelsAuto: the methods of automatic levels and the settings each derives from a histogram.
#pragma once

#include "model/adjustments/LevelsHistogram.h"
#include "model/adjustments/LevelsSettings.h"

#include <array>

namespace velmora {

/// How automatic levels sets the ranges; its title is its display name.
enum class LevelsAuto {
  /// One black and white point for all colour channels, in the master range.
  contrast,
  /// Black and white points per colour channel.
  color,
  /// Per colour channel black and white points and a gamma that brings the
  /// channel's mean to middle grey.
  neutral,
};

inline constexpr std::array<LevelsAuto, 3> allLevelsAutos{LevelsAuto::contrast, LevelsAuto::color,
                                                          LevelsAuto::neutral};

/// "Contrast", "Color", "Color + neutral midtones" (English; the display looks it up).
const char* levelsAutoTitle(LevelsAuto method);

/// Settings derived from `histograms` (four lists in LevelsChannel order,
/// the colour ones of 256 bins or more) by `method`: channel rgb, every
/// range neutral except those the method sets from each colour channel's
/// clip points, 0.1 % of its weight in from either end. A channel with no
/// weight, or whose clip points meet, sets nothing. Pure; any thread.
LevelsSettings autoLevels(const LevelsHistogram& histograms, LevelsAuto method);

} // namespace velmora
