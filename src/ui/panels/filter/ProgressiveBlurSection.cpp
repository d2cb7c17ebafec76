// The Progressive Blur section: the shape of the ramp, the blur at its two ends and Invert.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

void buildProgressiveBlurSection(FilterSheet& sheet) {
  // The line's two points are placed on the canvas; the dialog only says so.
  sheet.paragraph(VELMORA_TR_NOOP("Click and drag two points on canvas"), true);
  sheet.pickerRow(
      VELMORA_TR_NOOP("Shape"), VELMORA_TR_NOOP("Linear"), VELMORA_TR_NOOP("Radial"),
      [](FilterSettings& s) -> bool& { return s.progressiveRadial; },
      VELMORA_TR_NOOP(
          "Linear blurs along the line; Radial keeps the start sharp and blurs outwards"));
  sheet.sliderRow({.label = VELMORA_TR_NOOP("From"),
                   .field = [](FilterSettings& s) -> double& { return s.progressiveFrom; },
                   .upper = 250,
                   .sensitivity = 0.1,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "px",
                   .help = VELMORA_TR_NOOP("The blur where the line starts")});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("To"),
                   .field = [](FilterSettings& s) -> double& { return s.progressiveTo; },
                   .upper = 250,
                   .sensitivity = 0.1,
                   .scale = 10,
                   .decimals = 1,
                   .unit = "px",
                   .help = VELMORA_TR_NOOP("The blur where the line ends, and past it")});
  sheet.checkBox(
      VELMORA_TR_NOOP("Invert"), [](FilterSettings& s) -> bool& { return s.progressiveInverted; },
      VELMORA_TR_NOOP("Swap From and To: blur the start and sharpen toward the end"));
}

} // namespace velmora
