/*
 * Supplies default-constructed exposure or grain settings where the adjustment stores none, so
 * callers need not test the optionals.
 */
#include "model/LayerAdjustment.h"

namespace velmora {

ExposureSettings LayerAdjustment::effectiveExposureSettings() const {
  return exposureSettings.value_or(ExposureSettings{});
}

GrainSettings LayerAdjustment::effectiveGrainSettings() const {
  return grainSettings.value_or(GrainSettings{});
}

} // namespace velmora
