/*
 * Moves one point of each colour channel's range to a sampled colour, working on a copy of the
 * settings and resetting the master range.
 */
#include "model/adjustments/LevelsSample.h"

#include <algorithm>
#include <cmath>

namespace velmora {

const char* levelsSampleTitle(LevelsSample sample) {
  switch (sample) {
  case LevelsSample::black:
    return "Black";
  case LevelsSample::gray:
    return "Gray";
  case LevelsSample::white:
    return "White";
  }
  return "";
}

LevelsSettings sampledLevels(double red, double green, double blue, LevelsSample sample,
                             LevelsSettings settings) {
  // Makes indices 0 to 3 exist even when fewer ranges were stored.
  settings.ranges.resize(4);
  settings.ranges[0] = LevelRange{};
  const double components[3] = {red, green, blue};
  for (std::size_t k = 0; k < 3; ++k) {
    LevelRange range = settings.ranges[k + 1];
    const double v = components[k] * 255;
    switch (sample) {
    case LevelsSample::black:
      // Black stays a level below white: with white at 100, a sample of 120 gives 99.
      range.black = std::max(0.0, std::min(v, range.white - 1));
      break;
    case LevelsSample::gray: {
      const double f = (v - range.black) / (range.white - range.black);
      // The negated test also catches NaN; `continue` leaves this channel's outputs untouched too.
      if (!(f > 0 && f < 1))
        continue;
      range.gamma = std::log(f) / -std::log(2.0);
      break;
    }
    case LevelsSample::white:
      range.white = std::min(255.0, std::max(v, range.black + 1));
      break;
    }
    range.outputBlack = 0;
    range.outputWhite = 255;
    settings.ranges[k + 1] = range.clamped();
  }
  return settings;
}

} // namespace velmora
