/*
 * Holds exposure, offset and gamma to their ranges; NaN or an infinity becomes the neutral 0, 0 or
 * 1 instead of landing on a bound.
 */
#include "model/adjustments/ExposureSettings.h"

#include <algorithm>
#include <cmath>

namespace velmora {

static double clampedOr(double value, double low, double high, double fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

ExposureSettings ExposureSettings::sanitized(double exposure, double offset, double gamma) {
  return {clampedOr(exposure, -20, 20, 0), clampedOr(offset, -0.5, 0.5, 0),
          clampedOr(gamma, 0.01, 9.99, 1)};
}

} // namespace velmora
