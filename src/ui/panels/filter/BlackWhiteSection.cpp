// The Black & White section: how bright six hue ranges turn, and an optional tint.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

namespace velmora {

namespace {

// Condition under which the tint's hue and saturation rows show; it reads the same flag that the
// Tint box is bound to.
bool isTinted(const FilterSettings& s) {
  return s.blackWhite.tint;
}

// One row of the brightness weights: its title, the setting it edits and the hue in degrees handed
// to its ramp. The hues lie 60 apart, from red at 0 to magenta at 300.
struct Weight {
  const char* label;
  DoubleField field;
  double hue;
};

} // namespace

// Adds six weight rows from a table, then the tint box and its two rows. The table lives only for
// this call; each row description takes copies of the label pointer and the accessor, and the
// labels are string literals, so nothing points back into the table.
void buildBlackWhiteSection(FilterSheet& sheet) {
  const Weight weights[] = {
      {VELMORA_TR_NOOP("Reds"), [](FilterSettings& s) -> double& { return s.blackWhite.reds; }, 0},
      {VELMORA_TR_NOOP("Yellows"),
       [](FilterSettings& s) -> double& { return s.blackWhite.yellows; }, 60},
      {VELMORA_TR_NOOP("Greens"), [](FilterSettings& s) -> double& { return s.blackWhite.greens; },
       120},
      {VELMORA_TR_NOOP("Cyans"), [](FilterSettings& s) -> double& { return s.blackWhite.cyans; },
       180},
      {VELMORA_TR_NOOP("Blues"), [](FilterSettings& s) -> double& { return s.blackWhite.blues; },
       240},
      {VELMORA_TR_NOOP("Magentas"),
       [](FilterSettings& s) -> double& { return s.blackWhite.magentas; }, 300},
  };
  // The session stores these unclamped while a black & white adjustment
  // refuses weights beyond −200 … 300, a hue beyond 0 … 360 and a
  // saturation beyond 0 … 100: typed values are held to the row's range.
  for (const Weight& w : weights)
    sheet.sliderRow({.label = w.label,
                     .field = w.field,
                     .lower = -200,
                     .upper = 300,
                     .slider = FilterSliderKind::track,
                     .unit = "%",
                     .clampsTyped = true,
                     .ramp = CameraRawSlider::Track::luminance,
                     .hue = w.hue});
  sheet.checkBox(
      VELMORA_TR_NOOP("Tint"), [](FilterSettings& s) -> bool& { return s.blackWhite.tint; },
      VELMORA_TR_NOOP("Color the result while keeping its tones, for a sepia or a cyanotype"));
  FilterSliderRow* hue =
      sheet.sliderRow({.label = VELMORA_TR_NOOP("Hue"),
                       .field = [](FilterSettings& s) -> double& { return s.blackWhite.tintHue; },
                       .upper = 360,
                       .slider = FilterSliderKind::track,
                       .unit = "°",
                       .clampsTyped = true,
                       .ramp = CameraRawSlider::Track::plain});
  // Where the weights pass a fixed hue, this row passes an accessor to tintHue, so its ramp can
  // take the hue chosen in the row above.
  FilterSliderRow* saturation = sheet.sliderRow(
      {.label = VELMORA_TR_NOOP("Saturation"),
       .field = [](FilterSettings& s) -> double& { return s.blackWhite.tintSaturation; },
       .slider = FilterSliderKind::track,
       .unit = "%",
       .clampsTyped = true,
       .ramp = CameraRawSlider::Track::saturation,
       .hueField = [](FilterSettings& s) -> double& { return s.blackWhite.tintHue; }});
  // Both rows must exist first, as showWhen takes the rows that sliderRow returned.
  sheet.showWhen(*hue, isTinted);
  sheet.showWhen(*saturation, isTinted);
}

} // namespace velmora
