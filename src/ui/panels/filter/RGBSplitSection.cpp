// The RGB Split section: the shape, how far and how smeared the colours part and, for the
// linear shape, which way.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QLabel>

namespace velmora {

namespace {

// The exact opposite of isLinear, so one of the two conditions holds at any time: the hint about
// the centre and the Angle row take turns.
bool isRadial(const FilterSettings& s) {
  return s.rgbSplitRadial;
}

bool isLinear(const FilterSettings& s) {
  return !s.rgbSplitRadial;
}

} // namespace

// Distance and Blur serve both shapes and so carry no condition. Only the hint and the Angle row
// depend on the shape.
void buildRGBSplitSection(FilterSheet& sheet) {
  sheet.pickerRow(
      VELMORA_TR_NOOP("Shape"), VELMORA_TR_NOOP("Linear"), VELMORA_TR_NOOP("Radial"),
      [](FilterSettings& s) -> bool& { return s.rgbSplitRadial; },
      VELMORA_TR_NOOP("Linear splits along one direction; Radial splits outwards "
                      "from a center, sharp there"));
  // The centre is placed on the canvas; the dialog only says so.
  sheet.showWhen(
      *sheet.paragraph(VELMORA_TR_NOOP("Click or drag on the canvas to move the center"), true),
      isRadial);
  // Sets only the upper end: the lower one stays at the default 0, and the slider writes whole
  // pixels because the scale stays at 1.
  sheet.sliderRow(
      {.label = VELMORA_TR_NOOP("Distance"),
       .field = [](FilterSettings& s) -> double& { return s.rgbSplitDistance; },
       .upper = 200,
       .unit = "px",
       .help = VELMORA_TR_NOOP("How far the colors spread apart, red one way and blue the other")});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Blur"),
                   .field = [](FilterSettings& s) -> double& { return s.rgbSplitBlur; },
                   .upper = 400,
                   .unit = "px",
                   .help = VELMORA_TR_NOOP("Smear the split into streaks along its direction")});
  // Keeps the pointer so that the condition can be attached afterwards. As the last row of the
  // section, it has no rows below it to move when it comes and goes.
  FilterSliderRow* angle =
      sheet.sliderRow({.label = VELMORA_TR_NOOP("Angle"),
                       .field = [](FilterSettings& s) -> double& { return s.rgbSplitAngle; },
                       .lower = -180,
                       .upper = 180,
                       .unit = "°",
                       .help = VELMORA_TR_NOOP("Which way the colors spread")});
  sheet.showWhen(*angle, isLinear);
}

} // namespace velmora
