/*
 * Builds the default light, limits a list of lights to the ranges the filter accepts, and finds,
 * replaces and proposes lights. Lights are matched by id: light() reads one and setLight() writes
 * it back, but neither adds to the list. A light from nextLight() therefore has to be appended
 * before setLight() can change it.
 */
#include "model/adjustments/RimLightSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Infinity takes the fallback too, not the nearer limit: an infinite angle becomes 135, not 180.
double limitedRimValue(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

RimLight RimLightSettings::firstLight() {
  RimLight light;
  // Replaces the random id that the member initializer has just created.
  light.id = QUuid(QStringLiteral("{6f1d3c2a-5b7e-4c1d-9a2e-0b3c4d5e6f70}"));
  return light;
}

RimLightSettings RimLightSettings::clamped() const {
  const RimLight d;
  RimLightSettings s;
  s.lights.clear();
  for (const RimLight& light : lights) {
    // Counts the lights already kept, so the loop stops before a fourth is copied.
    if (s.lights.size() == maximumLights)
      break;
    RimLight c = light;
    c.angle = limitedRimValue(light.angle, -180, 180, d.angle);
    for (double* channel : {&c.color.red, &c.color.green, &c.color.blue})
      *channel = limitedRimValue(*channel, 0, 1, 0);
    c.strength = limitedRimValue(light.strength, 0, 100, d.strength);
    c.width = limitedRimValue(light.width, 0, 100, d.width);
    c.choke = limitedRimValue(light.choke, 0, 100, d.choke);
    s.lights.append(c);
  }
  s.glow = limitedRimValue(glow, 0, 100, 10);
  return s;
}

bool RimLightSettings::isUnlit() const {
  return std::all_of(lights.begin(), lights.end(),
                     [](const RimLight& light) { return light.strength == 0; });
}

RimLight RimLightSettings::light(const QUuid& id) const {
  for (const RimLight& light : lights)
    if (light.id == id)
      return light;
  RimLight fresh;
  fresh.id = id;
  return fresh;
}

void RimLightSettings::setLight(const RimLight& light) {
  for (RimLight& existing : lights)
    if (existing.id == light.id) {
      existing = light;
      return;
    }
}

RimLight RimLightSettings::nextLight() const {
  RimLight next;
  next.strength = 50;
  next.color = PaletteColor{0.7, 0.84, 1.0};
  if (lights.isEmpty()) {
    next.angle = 135;
    next.width = 30;
    next.choke = 0;
    return next;
  }
  const RimLight& last = lights.last();
  // 135 gives -45, -45 gives 135 and 0 gives 180, so an angle within ±180 stays there.
  next.angle = last.angle > 0 ? last.angle - 180 : last.angle + 180;
  next.width = last.width;
  next.choke = last.choke;
  if (lights.size() >= 2)
    next.color = PaletteColor{1, 1, 1};
  return next;
}

} // namespace velmora
