// The Lens Effects section: the effect, then the rows of that effect alone.
#include "platform/Localization.h"
#include "ui/chrome/SegmentedPicker.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QComboBox>

#include <array>

namespace velmora {

namespace {

// Each instance is an ordinary function without captured state, so it fits the plain function
// pointer that the row helper takes.
template <LensEffect effect> bool shows(const FilterSettings& s) {
  return s.lens.effect == effect;
}

// The spike counts in the order of the Points picker's segments. The picker deals in indexes into
// this table, so an entry added or moved here needs the same change in its titles.
constexpr std::array<int, 5> starPoints = {4, 6, 8, 12, 14};

} // namespace

// Adds the rows of all five effects in one pass and ties each row below the Effect menu to the
// predicate of one effect. The callbacks hold the sheet by reference, so it must outlive them.
void buildLensEffectsSection(FilterSheet& sheet) {
  // The menu option is cast straight to and from LensEffect, so the titles must stand in the order
  // of the enumerators' values; a title out of place would select a different effect.
  QComboBox* effect = sheet.menuRow(
      VELMORA_TR_NOOP("Effect"),
      {VELMORA_TR_NOOP("Anamorphic Flare"), VELMORA_TR_NOOP("Starburst"), VELMORA_TR_NOOP("Mist"),
       VELMORA_TR_NOOP("Prism"), VELMORA_TR_NOOP("Bokeh")},
      [&sheet] { return int(sheet.settings().lens.effect); },
      [&sheet](int option) {
        sheet.changeSettings([option](FilterSettings& s) { s.lens.effect = LensEffect(option); });
      });
  (void)effect;
  // Adds a slider row and its condition together, so that a row can't be added without one. The
  // spec may be a temporary because FilterSliderRow keeps a copy of its own.
  const auto row = [&sheet](bool (*shown)(const FilterSettings&), const FilterRowSpec& spec) {
    sheet.showWhen(*sheet.sliderRow(spec), shown);
  };
  // Shared by the flare and starburst rows: both edit the same stored number, so a threshold of 80
  // set for one effect is still 80 after switching to the other.
  const DoubleField threshold = [](FilterSettings& s) -> double& { return s.lens.threshold; };

  constexpr auto flare = shows<LensEffect::anamorphicFlare>;
  row(flare, {.label = VELMORA_TR_NOOP("Amount"),
              .field = [](FilterSettings& s) -> double& { return s.lens.flareAmount; },
              .unit = "%"});
  // Starts at 1 instead of the default 0, so the slider can't bring the streaks down to no length.
  row(flare, {.label = VELMORA_TR_NOOP("Length"),
              .field = [](FilterSettings& s) -> double& { return s.lens.flareLength; },
              .lower = 1,
              .unit = "%",
              .help = VELMORA_TR_NOOP("How far the streaks reach across the picture")});
  // Only the upper half of the percent scale is offered, so the middle of the slider stands for
  // 75. The starburst row for the same field must keep the same range, or a value set under one
  // effect could fall outside the slider of the other.
  row(flare, {.label = VELMORA_TR_NOOP("Threshold"),
              .field = threshold,
              .lower = 50,
              .unit = "%",
              .help = VELMORA_TR_NOOP("How bright a light has to be to flare; near 100, only the "
                                      "biggest, brightest spots")});
  row(flare, {.label = VELMORA_TR_NOOP("Blue"),
              .field = [](FilterSettings& s) -> double& { return s.lens.flareBlue; },
              .unit = "%",
              .help = VELMORA_TR_NOOP("How far the lens's coatings turn each streak blue along "
                                      "its length; none keeps the light's own color")});

  constexpr auto star = shows<LensEffect::starburst>;
  row(star, {.label = VELMORA_TR_NOOP("Amount"),
             .field = [](FilterSettings& s) -> double& { return s.lens.starAmount; },
             .unit = "%"});
  // A linear slider from 2 to 40, so its middle is 21.
  row(star, {.label = VELMORA_TR_NOOP("Length"),
             .field = [](FilterSettings& s) -> double& { return s.lens.starLength; },
             .lower = 2,
             .upper = 40,
             .unit = "%",
             .help = VELMORA_TR_NOOP("How far the spikes reach")});
  row(star, {.label = VELMORA_TR_NOOP("Threshold"),
             .field = threshold,
             .lower = 50,
             .unit = "%",
             .help = VELMORA_TR_NOOP("How bright a light has to be to sparkle; near 100, only the "
                                     "biggest, brightest spots")});
  // Covers a full turn with 0 in the middle of the slider; -180 and 180 are the same direction.
  row(star, {.label = VELMORA_TR_NOOP("Angle"),
             .field = [](FilterSettings& s) -> double& { return s.lens.starAngle; },
             .lower = -180,
             .upper = 180,
             .unit = "°"});
  // This form of pickerRow works with option indexes, not with the stored value, so the two
  // callbacks translate through starPoints: the third segment is option 2 and stores 8.
  SegmentedPicker* points = sheet.pickerRow(
      VELMORA_TR_NOOP("Points"), {"4", "6", "8", "12", "14"},
      [&sheet] {
        const int now = sheet.settings().lens.starPoints;
        // Finds the segment for the stored count: 12 gives index 3. A count that isn't in the
        // table, such as 5, gives -1, which is the index of no segment.
        for (std::size_t i = 0; i < starPoints.size(); ++i)
          if (starPoints[i] == now)
            return int(i);
        return -1;
      },
      [&sheet](int option) {
        // Uses the option as an index without checking it, so it relies on the picker passing 0 to
        // 4.
        sheet.changeSettings(
            [option](FilterSettings& s) { s.lens.starPoints = starPoints[std::size_t(option)]; });
      },
      VELMORA_TR_NOOP("How many spikes each light has, as the lens's aperture blades make them"));
  // The condition goes on the picker's parent widget, so that whatever shares that parent is shown
  // and hidden with it. A slider row needs no such step, as sliderRow returns the row itself.
  sheet.showWhen(*points->parentWidget(), star);

  constexpr auto mist = shows<LensEffect::mist>;
  row(mist, {.label = VELMORA_TR_NOOP("Strength"),
             .field = [](FilterSettings& s) -> double& { return s.lens.mistStrength; },
             .unit = "%",
             .help = VELMORA_TR_NOOP("How much light scatters: a soft halo around bright areas, "
                                     "and gently lifted shadows")});
  row(mist, {.label = VELMORA_TR_NOOP("Size"),
             .field = [](FilterSettings& s) -> double& { return s.lens.mistSize; },
             .unit = "%",
             .help = VELMORA_TR_NOOP("How far the light spreads")});

  constexpr auto prism = shows<LensEffect::prism>;
  row(prism, {.label = VELMORA_TR_NOOP("Amount"),
              .field = [](FilterSettings& s) -> double& { return s.lens.prismAmount; },
              .unit = "%"});
  // The field is a double, but the default scale of 1 makes the slider write whole copies from 1
  // to 8.
  row(prism, {.label = VELMORA_TR_NOOP("Copies"),
              .field = [](FilterSettings& s) -> double& { return s.lens.prismCopies; },
              .lower = 1,
              .upper = 8,
              .help = VELMORA_TR_NOOP("How many times the picture echoes, each fainter")});
  row(prism, {.label = VELMORA_TR_NOOP("Offset"),
              .field = [](FilterSettings& s) -> double& { return s.lens.prismOffset; },
              .upper = 50,
              .unit = "%",
              .help = VELMORA_TR_NOOP("How far apart the copies are")});
  row(prism, {.label = VELMORA_TR_NOOP("Angle"),
              .field = [](FilterSettings& s) -> double& { return s.lens.prismAngle; },
              .lower = -180,
              .upper = 180,
              .unit = "°",
              .help = VELMORA_TR_NOOP("Which way the copies step")});
  row(prism, {.label = VELMORA_TR_NOOP("Blur"),
              .field = [](FilterSettings& s) -> double& { return s.lens.prismBlur; },
              .unit = "%",
              .help = VELMORA_TR_NOOP("Soften the copies, more the farther they're pushed")});
  row(prism,
      {.label = VELMORA_TR_NOOP("Fringe"),
       .field = [](FilterSettings& s) -> double& { return s.lens.prismFringe; },
       .unit = "%",
       .help = VELMORA_TR_NOOP(
           "Split each copy's red and blue apart, as glass does; 0 keeps the copies crisp")});
  // A choice between two states needs no index callbacks: this form of pickerRow reaches the bool
  // through the reference that the lambda returns.
  SegmentedPicker* direction = sheet.pickerRow(
      VELMORA_TR_NOOP("Direction"), VELMORA_TR_NOOP("One Way"), VELMORA_TR_NOOP("Both Ways"),
      [](FilterSettings& s) -> bool& { return s.lens.prismBothWays; },
      VELMORA_TR_NOOP("Copies to one side of the picture, or out to both"));
  sheet.showWhen(*direction->parentWidget(), prism);

  constexpr auto bokeh = shows<LensEffect::bokeh>;
  // Sensitivity, scale and decimals belong together: a point of drag moves the value by 0.1, the
  // slider writes multiples of 1/10 and the field shows one fraction digit. A slider position of
  // 3.14 is written as 3.1.
  row(bokeh, {.label = VELMORA_TR_NOOP("Size"),
              .field = [](FilterSettings& s) -> double& { return s.lens.bokehRadius; },
              .lower = 0.5,
              .upper = 6,
              .sensitivity = 0.1,
              .scale = 10,
              .decimals = 1,
              .unit = "%",
              .help = VELMORA_TR_NOOP("How far out of focus: the size of each disc")});
  row(bokeh, {.label = VELMORA_TR_NOOP("Brightness"),
              .field = [](FilterSettings& s) -> double& { return s.lens.bokehBrightness; },
              .unit = "%",
              .help = VELMORA_TR_NOOP("How brightly lights open into discs")});
  row(bokeh,
      {.label = VELMORA_TR_NOOP("Ring"),
       .field = [](FilterSettings& s) -> double& { return s.lens.bokehRing; },
       .unit = "%",
       .help = VELMORA_TR_NOOP("Light gathered at each disc's rim, as some lenses draw it")});
  // As in the Effect menu, the option is the enumerator's value, so the titles must follow the
  // order of BokehShape.
  QComboBox* shape = sheet.menuRow(
      VELMORA_TR_NOOP("Shape"),
      {VELMORA_TR_NOOP("Round"), VELMORA_TR_NOOP("Hexagon"), VELMORA_TR_NOOP("Oval"),
       VELMORA_TR_NOOP("Cat's Eye")},
      [&sheet] { return int(sheet.settings().lens.bokehShape); },
      [&sheet](int option) {
        sheet.changeSettings(
            [option](FilterSettings& s) { s.lens.bokehShape = BokehShape(option); });
      },
      VELMORA_TR_NOOP("The aperture's shape: round wide open, a hexagon of blades, an anamorphic "
                      "oval, or a cat's eye toward the edges"));
  // The menu's parent carries the condition, for the same reason as with the Points picker.
  sheet.showWhen(*shape->parentWidget(), bokeh);
}

} // namespace velmora
