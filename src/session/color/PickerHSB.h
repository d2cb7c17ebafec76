// PickerHSB: the colour the shared colour picker has chosen, as hue,
// saturation and brightness.
#pragma once

#include "model/tools/PaletteColor.h"

#include <algorithm>
#include <cmath>

namespace velmora {

/// Hue, saturation and brightness, each 0 … 1 (a hue of 1 is red again).
struct PickerHSB {
  double hue = 0;
  double saturation = 0;
  double brightness = 0;

  /// The same colour as red, green and blue, each 0 … 1.
  PaletteColor rgb() const {
    const double s = std::clamp(saturation, 0.0, 1.0);
    const double v = std::clamp(brightness, 0.0, 1.0);
    double h = std::isfinite(hue) ? std::fmod(hue, 1.0) : 0;
    if (h < 0)
      h += 1;
    const double sector = h * 6;
    const int i = std::min(int(sector), 5);
    const double f = sector - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
    }
  }

  friend bool operator==(const PickerHSB&, const PickerHSB&) = default;
};

} // namespace velmora
