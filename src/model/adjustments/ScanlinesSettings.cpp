/*
 * Brings a set of scanline values into range by working on a full copy, so the colour mode passes
 * through untouched. Most numbers share one limiting helper; line spacing and split are handled
 * apart because they are also rounded to whole pixels.
 */
#include "model/adjustments/ScanlinesSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double limitedScanlineValue(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

ScanlinesSettings ScanlinesSettings::clamped() const {
  const ScanlinesSettings d;
  ScanlinesSettings s = *this;
  // The limits are whole numbers, so rounding after clamping cannot leave the range: 5.5 becomes 6
  // and 1.2 becomes 2.
  s.lineSpacing =
      std::isfinite(lineSpacing) ? std::round(std::clamp(lineSpacing, 2.0, 32.0)) : d.lineSpacing;
  s.thickness = limitedScanlineValue(thickness, 5, 100, d.thickness);
  s.glow = limitedScanlineValue(glow, 0, 100, d.glow);
  s.dots = limitedScanlineValue(dots, 0, 100, d.dots);
  s.wobble = limitedScanlineValue(wobble, 0, 64, d.wobble);
  s.displace = limitedScanlineValue(displace, -100, 100, d.displace);
  s.smoothness = limitedScanlineValue(smoothness, 0, 100, d.smoothness);
  s.threshold = limitedScanlineValue(threshold, 0, 100, d.threshold);
  // 0.4 rounds to 0, 2.5 to 3, and 20 is capped at 16.
  s.split = std::isfinite(split) && split > 0 ? std::min(std::round(split), 16.0) : 0;
  s.density = limitedScanlineValue(density, -100, 100, d.density);
  s.contrast = limitedScanlineValue(contrast, -100, 100, d.contrast);
  s.blackLevel = limitedScanlineValue(blackLevel, 0, 100, d.blackLevel);
  for (PaletteColor* color : {&s.dark, &s.light})
    for (double* channel : {&color->red, &color->green, &color->blue})
      *channel = limitedScanlineValue(*channel, 0, 1, 0);
  return s;
}

} // namespace velmora
