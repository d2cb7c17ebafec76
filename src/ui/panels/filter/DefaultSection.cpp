// The Gaussian blur's section, also shown for kinds without a section of their own.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// Adds the two controls in the order of the calls, which is their order on screen. Each field
// lambda returns a reference into the settings it is given, so the same lambda serves for reading
// and for writing.
void buildDefaultSection(FilterSheet& sheet) {
  // On a logarithmic scale the middle of 0.1 to 250 is a radius of 5, where a linear one would
  // have 125 there. The lower bound has to stay above zero for the logarithm to exist.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Radius"),
                   .field = [](FilterSettings& s) -> double& { return s.radius; },
                   .lower = 0.1,
                   .upper = 250,
                   .sensitivity = 0.1,
                   .slider = FilterSliderKind::logarithmic,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "px"});
  sheet.checkBox(
      VELMORA_TR_NOOP("Preserve Transparency"),
      [](FilterSettings& s) -> bool& { return s.preserveTransparency; },
      VELMORA_TR_NOOP(
          "Blur only the colors, keeping the layer's outline and transparency as they are"));
}

} // namespace velmora
