/*
 * Checks how dither settings are brought into range, how the character set is trimmed, and how
 * styles map to titles and groups. clamped() returns a corrected copy, so each test sets raw
 * values first and inspects the copy.
 */
#include "model/adjustments/DitherSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(DitherSettingsTest, ClampingRoundsSizesAndLevelsAndReplacesNonFiniteNumbers) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // A pointer to member lets one loop set and read a different field per row.
    double DitherSettings::*field;
    double value, expected;
  };
  // Finite values are rounded where the field is whole, then held to the range: levels 1.4 rounds
  // to 1 and is raised to 2, and pixel size 2.5 becomes 3. Non-finite values take a replacement
  // instead, so an infinite pixel size gives 2 and not the upper limit.
  const Case cases[] = {
      {"levels 1.4", &DitherSettings::levels, 1.4, 2},
      {"levels 5.6", &DitherSettings::levels, 5.6, 6},
      {"levels 20", &DitherSettings::levels, 20, 8},
      {"levels NaN", &DitherSettings::levels, nan, 2},
      {"angle 120", &DitherSettings::angle, 120, 90},
      {"diffusion NaN", &DitherSettings::diffusion, nan, 100},
      {"pixel size 0.2", &DitherSettings::pixelSize, 0.2, 1},
      {"pixel size 2.5", &DitherSettings::pixelSize, 2.5, 3},
      {"pixel size infinite", &DitherSettings::pixelSize, inf, 2},
      {"cell size 100", &DitherSettings::cellSize, 100, 64},
      {"text size 3", &DitherSettings::textSize, 3, 6},
      {"density -300", &DitherSettings::density, -300, -100},
      {"contrast NaN", &DitherSettings::contrast, nan, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DitherSettings s;
    s.*c.field = c.value;
    EXPECT_EQ(s.clamped().*c.field, c.expected);
  }
  DitherSettings colours;
  // Colour components are held to 0 to 1, and NaN becomes 0.
  colours.dark = {nan, -1, 2};
  EXPECT_EQ(colours.clamped().dark, (PaletteColor{0, 0, 1}));
}

TEST(DitherSettingsTest, CharactersLoseLineBreaksAndKeepAtMostSixtyFour) {
  DitherSettings s;
  s.characters = QString::fromUtf8("a\nb\r\u2028c\u0085d\u2029");
  EXPECT_EQ(s.clamped().characters, QStringLiteral("abcd"));
  s.characters = QString(100, QChar(u'x'));
  EXPECT_EQ(s.clamped().characters.size(), 64);
  // This emoji takes two UTF-16 units, so 64 characters are 128 units; cutting by units would keep
  // only 32.
  s.characters = QString::fromUtf8("\U0001F600").repeated(70);
  EXPECT_EQ(s.clamped().characters.toUcs4().size(), 64) << "counted in characters, not units";
}

TEST(DitherSettingsTest, TitlesRoundTripAndPredicatesPickTheirStyles) {
  for (DitherStyle style : allDitherStyles())
    EXPECT_EQ(ditherStyleFromTitle(ditherStyleTitle(style)), style);
  EXPECT_EQ(ditherStyleTitle(DitherStyle::floydSteinberg), QString::fromUtf8("Floyd–Steinberg"));
  EXPECT_EQ(ditherColorsFromTitle(QStringLiteral("Two Colors")), DitherColors::twoColors);
  EXPECT_EQ(ditherPixelShapeFromTitle(QStringLiteral("Dot")), DitherPixelShape::dot);
  EXPECT_FALSE(ditherStyleFromTitle(QStringLiteral("ascii")));
  int diffusing = 0, toned = 0, halftones = 0;
  for (DitherStyle style : allDitherStyles()) {
    // Each predicate adds 0 or 1, so the totals change if a style is added or moved between
    // groups.
    diffusing += diffusesError(style);
    toned += usesTones(style);
    halftones += isHalftone(style);
  }
  EXPECT_EQ(diffusing, 2);
  EXPECT_EQ(toned, 5);
  EXPECT_EQ(halftones, 3);
  EXPECT_TRUE(isHalftone(DitherStyle::diamonds));
  EXPECT_FALSE(usesTones(DitherStyle::patterns));
}
