// LevelsSample: the eyedroppers of Levels and the settings a sampled colour gives.
#pragma once

#include "model/adjustments/LevelsSettings.h"

#include <array>

namespace velmora {

/// The armed eyedropper: which point of each colour channel a sampled colour sets.
enum class LevelsSample { black, gray, white };

inline constexpr std::array<LevelsSample, 3> allLevelsSamples{
    LevelsSample::black, LevelsSample::gray, LevelsSample::white};

/// "Black", "Gray", "White" (English; the display looks it up).
const char* levelsSampleTitle(LevelsSample sample);

/// `settings` after sampling the straight colour (`red`, `green`, `blue`,
/// each 0 … 1) with `sample`: the master range neutral again; each colour
/// channel's black point, gamma (so that the sampled level maps to middle
/// grey; a level outside the channel's black … white leaves that channel as
/// it was) or white point moved to the sample, the changed range clamped
/// with output black 0 and output white 255. `channel` is kept. Pure.
LevelsSettings sampledLevels(double red, double green, double blue, LevelsSample sample,
                             LevelsSettings settings);

} // namespace velmora
