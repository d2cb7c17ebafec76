// The Reduce Noise section: three strengths in percent.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// The three rows differ only in label, field and help. Their range of 0 to 100 and their whole
// numbers come from the spec's defaults, so a change of those defaults would reach all of them.
void buildReduceNoiseSection(FilterSheet& sheet) {
  sheet.sliderRow(
      {.label = VELMORA_TR_NOOP("Strength"),
       .field = [](FilterSettings& s) -> double& { return s.reduceNoiseLuminance; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How much grain is smoothed from the picture's brightness")});
  // Works against Strength: a higher value here keeps more texture.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Preserve Details"),
                   .field = [](FilterSettings& s) -> double& { return s.reduceNoiseDetail; },
                   .unit = "%",
                   .help = VELMORA_TR_NOOP(
                       "How much fine texture and edges are kept while the grain is smoothed")});
  // Has a field of its own, so colour noise can be set without touching the brightness strength
  // above.
  sheet.sliderRow(
      {.label = VELMORA_TR_NOOP("Color Noise"),
       .field = [](FilterSettings& s) -> double& { return s.reduceNoiseColor; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How much colored speckle is smoothed into the colors around it")});
}

} // namespace velmora
