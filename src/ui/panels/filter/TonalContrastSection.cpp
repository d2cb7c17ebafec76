// The Tonal Contrast section: amount, the three tones and the radius.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

void buildTonalContrastSection(FilterSheet& sheet) {
  // Amount sets no bounds of its own and takes the defaults of the row, unlike the three tones
  // below.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Amount"),
                   .field = [](FilterSettings& s) -> double& { return s.tonalAmount; },
                   .unit = "%"});
  // Each tone is signed, with a lower bound of -100, so it can be turned below zero independently
  // of the other two.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Shadows"),
                   .field = [](FilterSettings& s) -> double& { return s.tonalShadows; },
                   .lower = -100,
                   .unit = "%"});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Midtones"),
                   .field = [](FilterSettings& s) -> double& { return s.tonalMidtones; },
                   .lower = -100,
                   .unit = "%"});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Highlights"),
                   .field = [](FilterSettings& s) -> double& { return s.tonalHighlights; },
                   .lower = -100,
                   .unit = "%"});
  // The lower bound of 1 is needed by the logarithmic slider, since zero has no logarithm. On such
  // a scale a step from 1 to 2 takes as much travel as one from 10 to 20.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Radius"),
                   .field = [](FilterSettings& s) -> double& { return s.tonalRadius; },
                   .lower = 1,
                   .slider = FilterSliderKind::logarithmic,
                   .unit = "px"});
}

} // namespace velmora
