// GridAppearance: the colour, line style and opacity of the layout grid.
#pragma once

#include "model/tools/PaletteColor.h"

namespace velmora {

struct GridAppearance {
  enum class Preset {
    lightGray,
    lightBlue,
    lightRed,
    green,
    mediumBlue,
    yellow,
    magenta,
    cyan,
    black,
    custom,
  };
  enum class Style { lines, dashedLines, dots };

  Preset preset = Preset::lightGray;
  /// The colour of the custom preset.
  PaletteColor customColor{0.7, 0.7, 0.7};
  Style style = Style::lines;
  /// Percent.
  int opacity = 45;

  friend bool operator==(const GridAppearance&, const GridAppearance&) = default;
};

} // namespace velmora
