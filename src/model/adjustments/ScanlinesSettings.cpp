#include "model/adjustments/ScanlinesSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double limited(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

ScanlinesSettings ScanlinesSettings::clamped() const {
  const ScanlinesSettings d;
  ScanlinesSettings s = *this;
  s.lineSpacing =
      std::isfinite(lineSpacing) ? std::round(std::clamp(lineSpacing, 2.0, 32.0)) : d.lineSpacing;
  s.thickness = limited(thickness, 5, 100, d.thickness);
  s.glow = limited(glow, 0, 100, d.glow);
  s.dots = limited(dots, 0, 100, d.dots);
  s.wobble = limited(wobble, 0, 64, d.wobble);
  s.displace = limited(displace, -100, 100, d.displace);
  s.smoothness = limited(smoothness, 0, 100, d.smoothness);
  s.threshold = limited(threshold, 0, 100, d.threshold);
  s.split = std::isfinite(split) && split > 0 ? std::min(std::round(split), 16.0) : 0;
  s.density = limited(density, -100, 100, d.density);
  s.contrast = limited(contrast, -100, 100, d.contrast);
  s.blackLevel = limited(blackLevel, 0, 100, d.blackLevel);
  for (PaletteColor* color : {&s.dark, &s.light})
    for (double* channel : {&color->red, &color->green, &color->blue})
      *channel = limited(*channel, 0, 1, 0);
  return s;
}

} // namespace velmora
