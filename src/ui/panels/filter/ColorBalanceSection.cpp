// The Color Balance section: three balance rows for each tonal range and Preserve Luminosity.
#include "platform/Localization.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QColor>

namespace velmora {

namespace {

/// The ramp of one balance, from its negative end to its positive one.
struct Balance {
  const char* label;
  // Colour of the ramp's end at -100; `to` is the colour at +100.
  QColor from;
  QColor to;
};

// Gives the title and ramp that the same balance shares in all three tonal ranges. The table is
// static, built on the first call, so the returned reference stays valid afterwards. The index is
// not checked and must be 0, 1 or 2.
const Balance& balance(int index) {
  static const Balance balances[] = {
      {VELMORA_TR_NOOP("Cyan / Red"), QColor::fromRgbF(0.10f, 0.72f, 0.80f),
       QColor::fromRgbF(0.86f, 0.18f, 0.20f)},
      {VELMORA_TR_NOOP("Magenta / Green"), QColor::fromRgbF(0.80f, 0.22f, 0.70f),
       QColor::fromRgbF(0.24f, 0.70f, 0.30f)},
      {VELMORA_TR_NOOP("Yellow / Blue"), QColor::fromRgbF(0.95f, 0.82f, 0.18f),
       QColor::fromRgbF(0.22f, 0.40f, 0.92f)},
  };
  return balances[index];
}

// A tonal range and its three settings. The order of `fields` must match that of balance():
// cyan/red, magenta/green, yellow/blue. Otherwise a row would show one balance's title and colours
// while editing another.
struct Range {
  const char* heading;
  DoubleField fields[3];
};

} // namespace

void buildColorBalanceSection(FilterSheet& sheet) {
  const Range ranges[] = {
      {VELMORA_TR_NOOP("Shadows"),
       {[](FilterSettings& s) -> double& { return s.colorBalance.shadowCyanRed; },
        [](FilterSettings& s) -> double& { return s.colorBalance.shadowMagentaGreen; },
        [](FilterSettings& s) -> double& { return s.colorBalance.shadowYellowBlue; }}},
      {VELMORA_TR_NOOP("Midtones"),
       {[](FilterSettings& s) -> double& { return s.colorBalance.midCyanRed; },
        [](FilterSettings& s) -> double& { return s.colorBalance.midMagentaGreen; },
        [](FilterSettings& s) -> double& { return s.colorBalance.midYellowBlue; }}},
      {VELMORA_TR_NOOP("Highlights"),
       {[](FilterSettings& s) -> double& { return s.colorBalance.highlightCyanRed; },
        [](FilterSettings& s) -> double& { return s.colorBalance.highlightMagentaGreen; },
        [](FilterSettings& s) -> double& { return s.colorBalance.highlightYellowBlue; }}},
  };
  // Three ranges of three balances give nine rows, each range under its heading. In the second
  // range, i = 1 pairs the "Magenta / Green" title and ramp with midMagentaGreen.
  for (const Range& range : ranges) {
    sheet.heading(range.heading);
    for (int i = 0; i < 3; ++i) {
      const Balance& b = balance(i);
      // The session stores these unclamped and an adjustment layer refuses
      // values beyond ±100: typed values are held to the row's range.
      sheet.sliderRow({.label = b.label,
                       .field = range.fields[i],
                       .lower = -100,
                       .upper = 100,
                       .slider = FilterSliderKind::track,
                       .from = b.from,
                       .to = b.to,
                       .clampsTyped = true});
    }
  }
  sheet.checkBox(
      VELMORA_TR_NOOP("Preserve Luminosity"),
      [](FilterSettings& s) -> bool& { return s.colorBalance.preserveLuminosity; },
      VELMORA_TR_NOOP("Put each pixel's brightness back afterwards, so only the color moves"));
}

} // namespace velmora
