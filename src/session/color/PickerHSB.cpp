/*
 * Converts between RGB and hue, saturation and brightness by the sector formula, six sectors of 60
 * degrees.
 */
#include "session/color/PickerHSB.h"

#include <cmath>

namespace velmora {

PickerHSB& PickerHSB::fromRGB(double red, double green, double blue) {
  double max = red <= green ? green : red;
  max = max <= blue ? blue : max;
  double min = green < red ? green : red;
  min = blue < min ? blue : min;
  const double delta = max - min;
  brightness = max;
  if (max > 0)
    saturation = delta / max;
  if (delta > 0) {
    double h = 0;
    if (red == max)
      h = (green - blue) / delta;
    else if (green == max)
      h = (blue - red) / delta + 2;
    else
      h = (red - green) / delta + 4;
    hue = h * 60;
    // Red largest with blue above green gives a negative angle: (1, 0, 0.5) yields -30, stored as
    // 330.
    if (hue < 0)
      hue += 360;
  }
  return *this;
}

PaletteColor PickerHSB::rgb() const {
  const double wrapped = std::isfinite(hue) ? std::fmod(std::fmod(hue, 360.0) + 360, 360.0) : 0;
  const double h = wrapped / 60;
  const double c = saturation * brightness;
  const double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  const double m = brightness - c;
  double r = 0, g = 0, b = 0;
  switch (int(h)) {
  case 0:
    r = c, g = x;
    break;
  case 1:
    r = x, g = c;
    break;
  case 2:
    g = c, b = x;
    break;
  case 3:
    g = x, b = c;
    break;
  case 4:
    r = x, b = c;
    break;
  default:
    r = c, b = x;
    break;
  }
  // m lifts all channels to the smallest one: hue 210, saturation 0.5 and brightness 0.8 give c
  // 0.4, x 0.2, m 0.4, so (0.4, 0.6, 0.8).
  return {r + m, g + m, b + m};
}

} // namespace velmora
