// The Grain section: how strong, how coarse and how uneven the grain is.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// Amount and Roughness keep the defaults of the spec: a linear slider from 0 to 100, whole numbers
// and one unit per point dragged.
void buildGrainSection(FilterSheet& sheet) {
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Amount"),
                   .field = [](FilterSettings& s) -> double& { return s.grain.amount; }});
  // Equal slider travel multiplies the size by equal factors: halfway between 0.5 and 20 lies
  // sqrt(0.5 * 20), about 3.16, which the scale of 10 rounds to 3.2.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Size"),
                   .field = [](FilterSettings& s) -> double& { return s.grain.size; },
                   .lower = 0.5,
                   .upper = 20,
                   .sensitivity = 0.1,
                   .slider = FilterSliderKind::logarithmic,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "px"});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Roughness"),
                   .field = [](FilterSettings& s) -> double& { return s.grain.roughness; }});
}

} // namespace velmora
