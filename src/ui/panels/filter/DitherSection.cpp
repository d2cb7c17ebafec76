// The Dither section: the style, the rows that style uses, the characters of character art,
// the colours and the wells, the pixel shape and Light on Dark.
#include "platform/Localization.h"
#include "ui/panels/filter/DitherColorWells.h"
#include "ui/panels/filter/FilterSections.h"
#include "ui/panels/filter/FilterSheet.h"
#include "ui/panels/filter/FilterSliderRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Has the plain function signature showWhen takes, so it is passed there directly as well as
// called inside other conditions.
bool isASCII(const FilterSettings& s) {
  return s.dither.style == DitherStyle::ascii;
}

/// The first `count` characters of `text` as a reader counts them
/// (grapheme clusters, so never half of a surrogate pair), or all of it.
QString firstCharacters(const QString& text, int count) {
  // Walks from boundary to boundary, counting one character per step. For "abcd" and a count of 2
  // it stops at position 2 and the result is "ab".
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int kept = 0;
  while (kept < count && graphemes.toNextBoundary() >= 0)
    ++kept;
  // Running out of boundaries early means the text has fewer characters than allowed: "ab" with a
  // count of 3 is returned whole.
  if (kept < count || graphemes.position() < 0)
    return text;
  return text.left(graphemes.position());
}

} // namespace

// Creates the rows for all styles at once and leaves it to showWhen conditions to hide those the
// current style does not use. Changing the style therefore needs no rebuild, and values in hidden
// rows stay in the settings. The order of the calls is the order on screen.
void buildDitherSection(FilterSheet& sheet) {
  // The titles in the order of allDitherStyles.
  const QList<const char*> styles = {VELMORA_TR_NOOP("Atkinson (Classic Mac)"),
                                     VELMORA_TR_NOOP("Floyd–Steinberg"),
                                     VELMORA_TR_NOOP("Bayer 2 × 2"),
                                     VELMORA_TR_NOOP("Bayer 4 × 4"),
                                     VELMORA_TR_NOOP("Bayer 8 × 8"),
                                     VELMORA_TR_NOOP("Halftone Dots"),
                                     VELMORA_TR_NOOP("Halftone Lines"),
                                     VELMORA_TR_NOOP("Halftone Diamonds"),
                                     VELMORA_TR_NOOP("Mac Patterns"),
                                     VELMORA_TR_NOOP("ASCII")};
  // The current option is read as the number of the enum value, but a choice is looked up by
  // position in allDitherStyles. The enum values, that list and the titles must therefore share
  // one order. Dividers go before options 2, 5 and 8, setting apart the Bayer sizes, the halftones
  // and the last two styles.
  sheet.menuRow(
      VELMORA_TR_NOOP("Style"), styles, [&sheet] { return int(sheet.settings().dither.style); },
      [&sheet](int option) {
        sheet.changeSettings([option](FilterSettings& s) {
          s.dither.style = allDitherStyles()[std::size_t(option)];
        });
      },
      nullptr, {2, 5, 8});
  // This row and Pixel Size below have opposite conditions, so exactly one of the two is shown for
  // any style.
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Text Size"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.textSize; },
                        .lower = 6,
                        .upper = 64,
                        .unit = "px",
                        .help = VELMORA_TR_NOOP("The height of each line of characters")}),
      isASCII);
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Pixel Size"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.pixelSize; },
                        .lower = 1,
                        .upper = 32,
                        .unit = "px",
                        .help = VELMORA_TR_NOOP("Make each dithered pixel this many pixels across, "
                                                "for a chunky old-screen look")}),
      [](const FilterSettings& s) { return !isASCII(s); });
  // Without captures the lambda converts to the plain function pointer showWhen needs, and both
  // halftone rows share it.
  const auto halftone = [](const FilterSettings& s) { return isHalftone(s.dither.style); };
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Cell Size"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.cellSize; },
                        .lower = 4,
                        .upper = 64,
                        .unit = "px"}),
      halftone);
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Angle"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.angle; },
                        .lower = -90,
                        .upper = 90,
                        .unit = "°"}),
      halftone);

  // The characters of character art.
  auto* characters = new QWidget(&sheet.section());
  characters->setObjectName(QStringLiteral("Characters"));
  characters->setToolTip(localized(VELMORA_TR_NOOP(
      "The characters to draw with, in any order: each spot gets the one whose ink best "
      "matches its tone")));
  auto* line = new QHBoxLayout(characters);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  line->addWidget(new QLabel(localized(VELMORA_TR_NOOP("Characters")), characters));
  // This row is put together by hand because the sheet's row helpers cover sliders, check boxes
  // and menus, not free text. It therefore needs its own connections in both directions.
  auto* field = new QLineEdit(characters);
  field->setObjectName(QStringLiteral("charactersField"));
  field->setPlaceholderText(localized(VELMORA_TR_NOOP("Characters")));
  field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  line->addWidget(field, 1);
  // Qt emits textEdited for the user's edits and not for setText, so the setText calls here and in
  // the redraw handler do not come back as new input.
  QObject::connect(field, &QLineEdit::textEdited, field, [&sheet, field](const QString& typed) {
    // At most the stored number of characters as a reader counts them,
    // never half of one; the caret stays where it was when it can.
    const QString kept = firstCharacters(typed, DitherSettings::maximumCharacters);
    // setText moves the caret to the end, so it is called only when something was cut off, and the
    // caret is put back afterwards. With the caret at 12 and 10 units of text kept, it lands at
    // 10.
    if (kept != typed) {
      const int caret = std::min(field->cursorPosition(), int(kept.size()));
      field->setText(kept);
      field->setCursorPosition(caret);
    }
    // The write ends in a redraw, which runs the handler below. When the stored text equals the
    // field's text, that handler leaves the field and its caret alone.
    sheet.changeSettings([kept](FilterSettings& s) { s.dither.characters = kept; });
  });
  // Covers changes that did not come from typing here. The field is the connection's context
  // object, so the connection ends when the section is rebuilt and the field is deleted.
  QObject::connect(&sheet, &FilterSheet::redraw, field, [&sheet, field] {
    const QString stored = sheet.settings().dither.characters;
    if (field->text() != stored) {
      const int caret = field->cursorPosition();
      field->setText(stored);
      field->setCursorPosition(std::min(caret, int(stored.size())));
    }
  });
  // Fills the field at once, so it does not depend on a later redraw for its first text.
  field->setText(sheet.settings().dither.characters);
  sheet.sectionColumn().addWidget(characters);
  // The condition is set on the whole row widget, so the title and the field disappear together.
  sheet.showWhen(*characters, isASCII);

  // Tones and Light on Dark at the end of the section depend on opposite answers of usesTones, so
  // they are never shown together.
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Tones"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.levels; },
                        .lower = 2,
                        .upper = 8,
                        .help = VELMORA_TR_NOOP("Tones per channel: 2 is pure black and white")}),
      [](const FilterSettings& s) { return usesTones(s.dither.style); });
  sheet.showWhen(
      *sheet.sliderRow({.label = VELMORA_TR_NOOP("Diffusion"),
                        .field = [](FilterSettings& s) -> double& { return s.dither.diffusion; },
                        .unit = "%",
                        .help = VELMORA_TR_NOOP("How much of each pixel's error spreads to its "
                                                "neighbors. Less gives flatter areas")}),
      [](const FilterSettings& s) { return diffusesError(s.dither.style); });
  // Density and Contrast have no condition and stay visible for every style. Their upper bound is
  // left at the default of the row description.
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Density"),
                   .field = [](FilterSettings& s) -> double& { return s.dither.density; },
                   .lower = -100,
                   .help = VELMORA_TR_NOOP("More ink (darker) or less before dithering")});
  sheet.sliderRow({.label = VELMORA_TR_NOOP("Contrast"),
                   .field = [](FilterSettings& s) -> double& { return s.dither.contrast; },
                   .lower = -100});
  // The option number is cast directly to DitherColors and back, so the titles must stay in the
  // order of the enum's values, counted from zero.
  sheet.menuRow(
      VELMORA_TR_NOOP("Colors"),
      {VELMORA_TR_NOOP("Black & White"), VELMORA_TR_NOOP("Two Colors"),
       VELMORA_TR_NOOP("Original")},
      [&sheet] { return int(sheet.settings().dither.colors); },
      [&sheet](int option) {
        sheet.changeSettings(
            [option](FilterSettings& s) { s.dither.colors = DitherColors(option); });
      });
  // The function returns the line holding both wells, so a single condition hides the labels and
  // swatches together.
  sheet.showWhen(
      *addDitherColorWells(sheet, false, VELMORA_TR_NOOP("Choose the dark color"),
                           VELMORA_TR_NOOP("Choose the light color")),
      [](const FilterSettings& s) { return s.dither.colors == DitherColors::twoColors; });
  // As with the colours, the option is the enum's number, so the order of the two titles matters.
  QComboBox* shape = sheet.menuRow(
      VELMORA_TR_NOOP("Pixel Shape"), {VELMORA_TR_NOOP("Square"), VELMORA_TR_NOOP("Dot")},
      [&sheet] { return int(sheet.settings().dither.pixelShape); },
      [&sheet](int option) {
        sheet.changeSettings(
            [option](FilterSettings& s) { s.dither.pixelShape = DitherPixelShape(option); });
      },
      VELMORA_TR_NOOP(
          "Draw each chunky pixel as a solid square, or as a round dot like a dot-matrix screen"));
  // menuRow returns the combo box, whose parent is the row with the title, and that row is what
  // has to be hidden. At a pixel size of exactly 1 the row is hidden; at 2 it shows unless the
  // style is ASCII.
  sheet.showWhen(*shape->parentWidget(),
                 [](const FilterSettings& s) { return !isASCII(s) && s.dither.pixelSize > 1; });
  sheet.showWhen(
      *sheet.checkBox(
          VELMORA_TR_NOOP("Light on Dark"),
          [](FilterSettings& s) -> bool& { return s.dither.lightOnDark; },
          VELMORA_TR_NOOP(
              "Draw the marks for the light tones on the dark color, like a glowing screen")),
      [](const FilterSettings& s) { return !usesTones(s.dither.style); });
}

} // namespace velmora
