// The Scanlines section: the screen's twelve values, its colours and, for two colours, the wells.
#include "platform/Localization.h"
#include "ui/panels/filter/DitherColorWells.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

// Builds the rows in reading order: the sliders from a table, then the colour menu, then the two
// wells that depend on the menu's choice. The accessors only name a field of the settings they are
// handed, so no row keeps a pointer to a particular settings object.
void buildScanlinesSection(FilterSheet& sheet) {
  // The order here is the order of the rows. A bound that is left out keeps the default of
  // FilterRowSpec, so only the exceptions are spelled out, such as the -100 that lets Displace,
  // Density and Contrast go negative. The designated initialisers must follow the order in which
  // the struct declares its members, or the table does not compile.
  const FilterRowSpec rows[] = {
      {.label = VELMORA_TR_NOOP("Line Spacing"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.lineSpacing; },
       .lower = 2,
       .upper = 32,
       .unit = "px",
       .help = VELMORA_TR_NOOP("How far apart the screen's lines are")},
      {.label = VELMORA_TR_NOOP("Thickness"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.thickness; },
       .lower = 5,
       .unit = "%",
       .help = VELMORA_TR_NOOP(
           "How much of the gap a bright line fills; dimmer parts draw it thinner")},
      {.label = VELMORA_TR_NOOP("Glow"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.glow; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("Light blooming around the lines, like a CRT's phosphors")},
      {.label = VELMORA_TR_NOOP("Dots"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.dots; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("Break the lines into beads where the picture is darker than "
                               "this, blending into solid lines where it's brighter")},
      {.label = VELMORA_TR_NOOP("Displace"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.displace; },
       .lower = -100,
       .unit = "px",
       .help = VELMORA_TR_NOOP("Lift the lines where the picture is bright, or lower them when "
                               "negative, so they swell into its shapes")},
      {.label = VELMORA_TR_NOOP("Smoothness"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.smoothness; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How far the brightness is smoothed before it displaces the "
                               "lines, from sharp ridges to rounded hills")},
      {.label = VELMORA_TR_NOOP("Threshold"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.threshold; },
       .unit = "%",
       .help = VELMORA_TR_NOOP(
           "Draw no line where the picture is darker than this, leaving the screen dark")},
      {.label = VELMORA_TR_NOOP("Wobble"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.wobble; },
       .upper = 64,
       .unit = "px",
       .help = VELMORA_TR_NOOP(
           "Make the lines waver sideways down the screen, like a CRT losing sync")},
      {.label = VELMORA_TR_NOOP("Color Split"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.split; },
       .upper = 16,
       .unit = "px",
       .help = VELMORA_TR_NOOP("Move the red and blue apart, for colored fringes on the lines")},
      {.label = VELMORA_TR_NOOP("Density"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.density; },
       .lower = -100,
       .help = VELMORA_TR_NOOP("Darker or lighter before the lines are drawn")},
      {.label = VELMORA_TR_NOOP("Contrast"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.contrast; },
       .lower = -100},
      {.label = VELMORA_TR_NOOP("Black Level"),
       .field = [](FilterSettings& s) -> double& { return s.scanlines.blackLevel; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("How bright the lines are where the picture is black, so they "
                               "show even over black")},
  };
  for (const FilterRowSpec& spec : rows)
    sheet.sliderRow(spec);
  // The menu works with positions, and a position is cast straight to and from DitherColors. The
  // labels must therefore stay in the order of the enum's values: swapping two of them alone would
  // show one name and store the other's mode.
  sheet.menuRow(
      VELMORA_TR_NOOP("Colors"),
      {VELMORA_TR_NOOP("Black & White"), VELMORA_TR_NOOP("Two Colors"),
       VELMORA_TR_NOOP("Original")},
      [&sheet] { return int(sheet.settings().scanlines.colors); },
      [&sheet](int option) {
        // The choice is captured by value and written inside changeSettings, whereas the getter
        // above only reads the current settings.
        sheet.changeSettings(
            [option](FilterSettings& s) { s.scanlines.colors = DitherColors(option); });
      });
  // The wells are built whatever the mode and only their visibility follows it, so switching the
  // menu needs no new layout of the section. The result is dereferenced at once, so
  // addDitherColorWells must return a widget here. The condition tests the stored mode, not the
  // menu, and so also holds when the settings change by another route.
  sheet.showWhen(
      *addDitherColorWells(sheet, true, VELMORA_TR_NOOP("Choose the screen's color"),
                           VELMORA_TR_NOOP("Choose the lines' color")),
      [](const FilterSettings& s) { return s.scanlines.colors == DitherColors::twoColors; });
}

} // namespace velmora
