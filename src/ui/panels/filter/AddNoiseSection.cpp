// The Add Noise section: the amount, the distribution and Monochromatic.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// Adds the rows in order, each bound to its setting by a lambda that returns a reference, so one
// accessor can serve for reading and writing.
void buildAddNoiseSection(FilterSheet& sheet) {
  // The amount starts at 0.1 because a logarithmic scale has no place for 0.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Amount"),
                   .field = [](FilterSettings& s) -> double& { return s.amount; },
                   .lower = 0.1,
                   .upper = 400,
                   .sensitivity = 0.1,
                   .slider = FilterSliderKind::logarithmic,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "%"});
  // Two titles stand over one bool, so a third distribution would need another kind of field.
  sheet.pickerRow(VELMORA_TR_NOOP("Distribution"), VELMORA_TR_NOOP("Uniform"),
                  VELMORA_TR_NOOP("Gaussian"),
                  [](FilterSettings& s) -> bool& { return s.gaussian; });
  sheet.checkBox(VELMORA_TR_NOOP("Monochromatic"),
                 [](FilterSettings& s) -> bool& { return s.monochromatic; });
}

} // namespace velmora
