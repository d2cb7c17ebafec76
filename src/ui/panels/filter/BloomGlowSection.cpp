// The Bloom / Glow section: amount and radius.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// Adds two rows, each reaching its setting through a reference; Amount leaves its range to the row
// description's defaults.
void buildBloomGlowSection(FilterSheet& sheet) {
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Amount"),
                   .field = [](FilterSettings& s) -> double& { return s.bloomAmount; },
                   .unit = "%"});
  // The logarithmic scale needs a lower end above 0, here 1 px, and gives small radii more of the
  // track than large ones.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Radius"),
                   .field = [](FilterSettings& s) -> double& { return s.bloomRadius; },
                   .lower = 1,
                   .upper = 150,
                   .slider = FilterSliderKind::logarithmic,
                   .unit = "px"});
}

} // namespace velmora
