/*
 * Copies the light settings and repairs the copy field by field, with one shared helper for the
 * percentages and separate handling for the colour and the optional centre.
 */
#include "model/adjustments/VolumetricLightSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double limitedBeamValue(double value, double fallback) {
  return std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : fallback;
}

} // namespace

VolumetricLightSettings VolumetricLightSettings::sanitized() const {
  const VolumetricLightSettings d;
  VolumetricLightSettings s = *this;
  // One bad coordinate discards the whole point, since the other alone gives no position. The test
  // for a present centre must come first, before it is dereferenced.
  if (center && (!std::isfinite(center->x()) || !std::isfinite(center->y())))
    s.center.reset();
  for (double* channel : {&s.color.red, &s.color.green, &s.color.blue})
    *channel = std::isfinite(*channel) ? std::clamp(*channel, 0.0, 1.0) : 0;
  s.intensity = limitedBeamValue(intensity, d.intensity);
  s.length = limitedBeamValue(length, d.length);
  s.haze = limitedBeamValue(haze, d.haze);
  s.size = limitedBeamValue(size, d.size);
  s.shafts = limitedBeamValue(shafts, d.shafts);
  s.distance = limitedBeamValue(distance, d.distance);
  s.depthContrast = limitedBeamValue(depthContrast, d.depthContrast);
  return s;
}

} // namespace velmora
