// The Motion Blur section: the direction and the length of the streaks.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

void buildMotionBlurSection(FilterSheet& sheet) {
  // A line has the same direction after half a turn, so -90 to 90 covers every direction.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Angle"),
                   .field = [](FilterSettings& s) -> double& { return s.angle; },
                   .lower = -90,
                   .upper = 90,
                   .unit = "°"});
  // The lower end must stay above 0 because the slider works on logarithms. Its middle is sqrt(1 *
  // 2000), about 44.7, written as 45.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Distance"),
                   .field = [](FilterSettings& s) -> double& { return s.distance; },
                   .lower = 1,
                   .upper = 2000,
                   .slider = FilterSliderKind::logarithmic,
                   .unit = "px"});
}

} // namespace velmora
