// The Exposure section: exposure, offset and gamma.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// In each row sensitivity, scale and decimals describe the same smallest step and should be
// changed together.
void buildExposureSection(FilterSheet& sheet) {
  // A scale of 100 means steps of 1/100, which is 0.01 and matches two decimals.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Exposure"),
                   .field = [](FilterSettings& s) -> double& { return s.exposure.exposure; },
                   .lower = -20,
                   .upper = 20,
                   .sensitivity = 0.01,
                   .scale = 100,
                   .decimals = 2});
  // The range is only 1 wide, so the step is finer: 1/10000 is 0.0001, the last of four decimals.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Offset"),
                   .field = [](FilterSettings& s) -> double& { return s.exposure.offset; },
                   .lower = -0.5,
                   .upper = 0.5,
                   .sensitivity = 0.0001,
                   .scale = 10000,
                   .decimals = 4});
  // The lower bound is above zero because a logarithmic position does not exist for zero. On that
  // scale a gamma of 1 lies about two thirds of the way from 0.01 to 9.99.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Gamma"),
                   .field = [](FilterSettings& s) -> double& { return s.exposure.gamma; },
                   .lower = 0.01,
                   .upper = 9.99,
                   .sensitivity = 0.01,
                   .slider = FilterSliderKind::logarithmic,
                   .scale = 100,
                   .decimals = 2});
}

} // namespace velmora
