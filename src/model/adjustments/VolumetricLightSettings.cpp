#include "model/adjustments/VolumetricLightSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

double limited(double value, double fallback) {
  return std::isfinite(value) ? std::clamp(value, 0.0, 100.0) : fallback;
}

} // namespace

VolumetricLightSettings VolumetricLightSettings::sanitized() const {
  const VolumetricLightSettings d;
  VolumetricLightSettings s = *this;
  if (center && (!std::isfinite(center->x()) || !std::isfinite(center->y())))
    s.center.reset();
  for (double* channel : {&s.color.red, &s.color.green, &s.color.blue})
    *channel = std::isfinite(*channel) ? std::clamp(*channel, 0.0, 1.0) : 0;
  s.intensity = limited(intensity, d.intensity);
  s.length = limited(length, d.length);
  s.haze = limited(haze, d.haze);
  s.size = limited(size, d.size);
  s.shafts = limited(shafts, d.shafts);
  s.distance = limited(distance, d.distance);
  s.depthContrast = limited(depthContrast, d.depthContrast);
  return s;
}

} // namespace velmora
