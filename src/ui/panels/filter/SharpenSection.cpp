// The Sharpen section: amount and radius.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

void buildSharpenSection(FilterSheet& sheet) {
  // Amount is not capped at 100%: its upper bound is raised to 300.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Amount"),
                   .field = [](FilterSettings& s) -> double& { return s.sharpenAmount; },
                   .upper = 300,
                   .unit = "%",
                   .help = VELMORA_TR_NOOP("How strongly edges and fine detail are brought out")});
  // The range spans a factor of 200, so a linear track would squeeze the fine radii into its first
  // few points. On a logarithmic scale the middle of 0.1 to 20 is about 1.4 instead of 10. The
  // lower bound must stay above zero, where a logarithm is undefined, and one decimal is needed to
  // show 0.1.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Radius"),
                   .field = [](FilterSettings& s) -> double& { return s.sharpenRadius; },
                   .lower = 0.1,
                   .upper = 20,
                   .sensitivity = 0.1,
                   .slider = FilterSliderKind::logarithmic,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "px",
                   .help = VELMORA_TR_NOOP("How fine the detail it sharpens: small for crisp "
                                           "texture, larger for a punchier look")});
}

} // namespace velmora
