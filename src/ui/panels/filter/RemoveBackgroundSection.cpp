// The Remove Background section: what the filter does, the mask's quality and, for the
// advanced quality, three refinements of the mask.
#include "platform/Localization.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

namespace {

// Tests for the one quality that has refinements, so a further quality would show none of them
// until it is added here.
bool isAdvanced(const FilterSettings& s) {
  return s.backgroundQuality == BackgroundQuality::advanced;
}

} // namespace

void buildRemoveBackgroundSection(FilterSheet& sheet) {
  sheet.paragraph(
      VELMORA_TR_NOOP("Hide the background behind a layer mask, keeping the foreground subjects. "
                      "The pixels stay, so the background can be painted back at any time."));
  // The option is cast to and from BackgroundQuality, so the titles must follow the enumerators'
  // order. The choice is written through setBackgroundQuality, not through changeSettings as other
  // pickers do, and a new caller should take the same route.
  SegmentedPicker* quality = sheet.pickerRow(
      VELMORA_TR_NOOP("Quality"), {VELMORA_TR_NOOP("Basic"), VELMORA_TR_NOOP("Advanced")},
      [&sheet] { return int(sheet.settings().backgroundQuality); },
      [&sheet](int option) { sheet.setBackgroundQuality(BackgroundQuality(option)); },
      VELMORA_TR_NOOP("Basic is quick; Advanced refines the mask against the layer's own detail, "
                      "for hair and fur"));
  // The picker stands alone: its title only names it for accessibility.
  sheet.hidePickerTitle(*quality);
  // Gathered in a table so that the loop below gives each row the same condition; the order here
  // is the order in which the rows are added. The table can be local because each row copies its
  // spec. Shift Edge runs from -10 to 10, which puts 0 at the middle of its slider.
  const FilterRowSpec refinements[] = {
      {.label = VELMORA_TR_NOOP("Refine"),
       .field = [](FilterSettings& s) -> double& { return s.refineEdges; },
       .upper = 40,
       .unit = "px",
       .help = VELMORA_TR_NOOP(
           "Pull the mask onto the image's own edges, which recovers hair and fur")},
      {.label = VELMORA_TR_NOOP("Contrast"),
       .field = [](FilterSettings& s) -> double& { return s.matteContrast; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("Clear the haze that leaves background showing through thin areas")},
      {.label = VELMORA_TR_NOOP("Shift Edge"),
       .field = [](FilterSettings& s) -> double& { return s.shiftEdge; },
       .lower = -10,
       .upper = 10,
       .unit = "px",
       .help = VELMORA_TR_NOOP("Shrink the mask to drop the rim of background color around the "
                               "subject, or grow it")},
  };
  for (const FilterRowSpec& spec : refinements)
    sheet.showWhen(*sheet.sliderRow(spec), isAdvanced);
}

} // namespace velmora
