/*
 * Checks a text layer's style and the functions that keep its colour and font runs in step with
 * its text. A run covers a stretch of the text, given by location and length in UTF-16 units, and
 * what no run covers takes the style's own colour or font. Changing a range cuts, joins or drops
 * runs, and when the whole text ends up alike the value moves to the style and the run list goes
 * away. No runs is therefore an absent list, since isValid refuses an empty one. adjustRunsForEdit
 * works from the text as it was before the edit.
 */
#include "model/text/LayerTextStyle.h"
#include "model/text/LayerTextRuns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

TEST(LayerTextStyleTest, NewStyleDefaults) {
  const LayerTextStyle style;
  EXPECT_EQ(style.content, "Text");
  EXPECT_EQ(style.fontName, "Helvetica");
  EXPECT_EQ(style.fontSize, 72);
  EXPECT_EQ(style.red + style.green + style.blue, 0);
  EXPECT_EQ(style.alignment, TextAlignment::left);
  EXPECT_EQ(style.tracking, 0);
  EXPECT_EQ(style.leading, 0);
  // Tests only whether the three optionals are present, not what they hold.
  EXPECT_FALSE(style.boxSize || style.colorRuns || style.fontRuns);
}

TEST(LayerTextStyleTest, EqualityComparesEveryFieldExactly) {
  struct Case {
    const char* name;
    std::function<void(LayerTextStyle&)> edit;
  };
  // Each edit works on a base with its box and both run lists filled in, so reset and front have
  // something to act on. The width row adds 1e-12 to 200, which a double can still tell apart.
  const std::vector<Case> cases = {
      {"content", [](LayerTextStyle& s) { s.content = "Text\n"; }},
      {"font", [](LayerTextStyle& s) { s.fontName = "Helvetica-Bold"; }},
      {"size", [](LayerTextStyle& s) { s.fontSize = 72.5; }},
      {"colour", [](LayerTextStyle& s) { s.green = 0.5; }},
      {"alignment", [](LayerTextStyle& s) { s.alignment = TextAlignment::center; }},
      {"tracking", [](LayerTextStyle& s) { s.tracking = -1; }},
      {"leading", [](LayerTextStyle& s) { s.leading = 80; }},
      {"box added", [](LayerTextStyle& s) { s.boxSize = QSizeF(); }},
      // Qt's own size comparison would call these equal.
      {"box width by 1e-12", [](LayerTextStyle& s) { s.boxSize = QSizeF(200 + 1e-12, 100); }},
      {"colour run removed", [](LayerTextStyle& s) { s.colorRuns.reset(); }},
      {"colour run length", [](LayerTextStyle& s) { s.colorRuns->front().length = 2; }},
      {"font run font", [](LayerTextStyle& s) { s.fontRuns->front().fontName = "Menlo"; }},
      {"font run added",
       [](LayerTextStyle& s) {
         // Leaves the existing run as it is, so the two lists differ only in their number of runs.
         s.fontRuns->push_back({3, 1, "Courier"});
       }},
  };
  LayerTextStyle base;
  base.boxSize = QSizeF(200, 100);
  // The values are location, length, red, green and blue: one red unit at the start of the text.
  base.colorRuns = std::vector<LayerTextColorRun>{{0, 1, 1, 0, 0}};
  base.fontRuns = std::vector<LayerTextFontRun>{{1, 2, "Times"}};
  EXPECT_EQ(base, LayerTextStyle(base));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle changed = base;
    c.edit(changed);
    EXPECT_NE(changed, base);
  }
}

TEST(LayerTextStyleTest, StoredAlignmentValues) {
  struct Case {
    QString raw;
    std::optional<TextAlignment> alignment;
  };
  // The stored texts match exactly, so a lower-case "left" and the spelling "Centre" give no
  // alignment.
  const std::vector<Case> cases = {
      {"Left", TextAlignment::left},   {"Center", TextAlignment::center},
      {"Right", TextAlignment::right}, {"left", std::nullopt},
      {"Centre", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.toStdString());
    EXPECT_EQ(textAlignmentFromRawValue(c.raw), c.alignment);
    if (c.alignment) {
      EXPECT_EQ(rawValue(*c.alignment), c.raw);
    }
  }
}

TEST(LayerTextStyleTest, LimitsOfAValidStyle) {
  // Starts from a valid style whose text is five units long, then applies the change. The run rows
  // below are measured against that length unless they replace the content.
  const auto with = [](auto change) {
    LayerTextStyle style;
    style.content = QStringLiteral("Hello");
    change(style);
    return style;
  };
  struct Case {
    const char* name;
    LayerTextStyle style;
    bool valid;
  } cases[] = {
      {"default", LayerTextStyle{}, true},
      {"longest content", with([](auto& s) { s.content = QString(100'000, 'x'); }), true},
      {"content too long", with([](auto& s) { s.content = QString(100'001, 'x'); }), false},
      {"font size 2000", with([](auto& s) { s.fontSize = 2000; }), true},
      {"font size below 1", with([](auto& s) { s.fontSize = 0.99; }), false},
      {"colour above 1", with([](auto& s) { s.green = 1.01; }), false},
      {"NaN tracking", with([](auto& s) { s.tracking = std::nan(""); }), false},
      {"tracking -100", with([](auto& s) { s.tracking = -100; }), true},
      {"leading 5001", with([](auto& s) { s.leading = 5001; }), false},
      {"box 16 × 30000", with([](auto& s) { s.boxSize = QSizeF(16, 30'000); }), true},
      {"box side 15", with([](auto& s) { s.boxSize = QSizeF(15, 100); }), false},
      {"box area too large", with([](auto& s) { s.boxSize = QSizeF(20'000, 20'000); }), false},
      {"runs in order", with([](auto& s) {
         // The first run ends at 2, where the second begins, and that one ends at 5, the length of
         // "Hello". Both meetings are allowed.
         s.colorRuns = std::vector<LayerTextColorRun>{{0, 2, 1, 0, 0}, {2, 3, 0, 1, 0}};
         s.fontRuns = std::vector<LayerTextFontRun>{{1, 4, QStringLiteral("Serif")}};
       }),
       true},
      {"empty run list", with([](auto& s) { s.colorRuns = std::vector<LayerTextColorRun>{}; }),
       false},
      {"overlapping runs", with([](auto& s) {
         // The first run covers units 0 to 2 and the second starts at 2, so they share one unit.
         s.colorRuns = std::vector<LayerTextColorRun>{{0, 3, 0, 0, 0}, {2, 1, 0, 0, 0}};
       }),
       false},
      {"run past the content", with([](auto& s) {
         // 3 + 3 = 6 is one past the end of the five units.
         s.colorRuns = std::vector<LayerTextColorRun>{{3, 3, 0, 0, 0}};
       }),
       false},
      {"run of length 0", with([](auto& s) {
         s.colorRuns = std::vector<LayerTextColorRun>{{1, 0, 0, 0, 0}};
       }),
       false},
      {"run colour out of range", with([](auto& s) {
         // A run's colour is held to the same range as the style's own.
         s.colorRuns = std::vector<LayerTextColorRun>{{0, 1, -0.1, 0, 0}};
       }),
       false},
      {"font name with a line break", with([](auto& s) {
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QStringLiteral("A\nB")}};
       }),
       false},
      {"empty font name", with([](auto& s) {
         // A run must name a font, though the last row shows that the style's own name may be
         // empty.
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QString()}};
       }),
       false},
      {"emoji counts two units", with([](auto& s) {
         // The emoji lies outside the basic plane, so UTF-16 needs two units for it: 99,998 + 2 =
         // 100,000, exactly the limit. The next row has one unit more in front and reaches
         // 100,001.
         s.content = QString(99'998, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80");
       }),
       true},
      {"emoji one unit too many", with([](auto& s) {
         s.content = QString(99'999, 'x') + QString::fromUtf8("\xF0\x9F\x98\x80");
       }),
       false},
      {"box 30000 × 6666", with([](auto& s) { s.boxSize = QSizeF(30'000, 6666); }), true},
      {"box 15.9 wide", with([](auto& s) { s.boxSize = QSizeF(15.9, 100); }), false},
      {"box 30001 wide", with([](auto& s) { s.boxSize = QSizeF(30'001, 16); }), false},
      {"font size 2001", with([](auto& s) { s.fontSize = 2001; }), false},
      {"tracking -100.1", with([](auto& s) { s.tracking = -100.1; }), false},
      {"leading -1", with([](auto& s) { s.leading = -1; }), false},
      {"adjacent runs", with([](auto& s) {
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 2, "A"}, {2, 3, "B"}};
       }),
       true},
      {"font name of 200 characters", with([](auto& s) {
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QString(200, 'f')}};
       }),
       true},
      {"font name of 201 characters", with([](auto& s) {
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QString(201, 'f')}};
       }),
       false},
      // 200 accented letters of two units each are still 200 characters.
      {"font name of 200 combined characters", with([](auto& s) {
         // The string is 400 units long, so the limit on a font name counts characters, unlike the
         // limit on the content, which counts units.
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QString("e\u0301").repeated(200)}};
       }),
       true},
      {"font name with a paragraph separator", with([](auto& s) {
         // U+2029 is refused just as a line feed is, so looking for "\n" alone would not be
         // enough.
         s.fontRuns = std::vector<LayerTextFontRun>{{0, 1, QString("A\u2029")}};
       }),
       false},
      {"the style's own font name is not checked", with([](auto& s) { s.fontName = QString(); }),
       true},
  };
  // The box rows give the limits this loop checks: a side may run from 16 to 30,000, and the area
  // is limited as well. 30,000 × 6666 = 199,980,000 passes, while 20,000 × 20,000 = 400,000,000
  // fails though both sides are allowed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.style.isValid(), c.valid);
  }
}

TEST(LayerTextStyleTest, ColourOverARangeRebuildsTheRunsAroundTheBaseColour) {
  using Runs = std::optional<std::vector<LayerTextColorRun>>;
  const PaletteColor black, blue{0, 0, 1};
  // Adding a location of 3 to this would overflow, so the clipping row can't pass by relying on a
  // plain location + length.
  constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // base and after are what the call should leave. In the joining row units 1 and 2 turn blue next
  // to the blue unit 3, giving one run of length 3 from 1. A range that is empty, or empty once
  // clipped, counts as a caret and colours the whole text: 7 lies past the end of five units, so
  // the base turns blue and the runs go.
  const struct {
    const char* name;
    Runs before;
    std::int64_t location, length;
    PaletteColor color;
    PaletteColor base;
    Runs after;
  } cases[] = {
      {"a caret colours the whole text", Runs{{{1, 2, 1, 0, 0}}}, 2, 0, blue, blue, std::nullopt},
      {"the whole text", Runs{{{1, 2, 1, 0, 0}}}, 0, 5, blue, blue, std::nullopt},
      {"a middle range", std::nullopt, 1, 2, blue, black, Runs{{{1, 2, 0, 0, 1}}}},
      {"joins a run of the same colour", Runs{{{3, 1, 0, 0, 1}}}, 1, 2, blue, black,
       Runs{{{1, 3, 0, 0, 1}}}},
      {"back to the base colour drops the run", Runs{{{1, 2, 0, 0, 1}}}, 1, 2, black, black,
       std::nullopt},
      {"clipped to the text", std::nullopt, 3, huge, blue, black, Runs{{{3, 2, 0, 0, 1}}}},
      {"a range past the end is the caret rule", Runs{{{1, 1, 1, 0, 0}}}, 7, 2, blue, blue,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle style;
    style.content = QStringLiteral("Hello");
    style.colorRuns = c.before;
    style.applyColor(c.location, c.length, c.color);
    EXPECT_EQ((PaletteColor{style.red, style.green, style.blue}), c.base);
    EXPECT_EQ(style.colorRuns, c.after);
    // An empty run list is not valid, so this also catches a call that removes the last run but
    // keeps the list.
    EXPECT_TRUE(style.isValid());
  }
}

TEST(LayerTextStyleTest, CanonicallyEquivalentTextIsEqual) {
  LayerTextStyle composed, decomposed;
  // One text holds é as a single unit, the other as e plus a combining accent, so they have 4 and
  // 5 units. A plain QString comparison would call them different. Runs count units, so the same
  // run can cover different letters in two texts that are equal here.
  composed.content = QString::fromUtf8("caf\xC3\xA9");
  decomposed.content = QString("cafe\u0301");
  EXPECT_EQ(composed, decomposed);
  // The text is still equivalent, but a run in only one of the styles makes them differ.
  decomposed.fontRuns = std::vector<LayerTextFontRun>{{0, 1, "A"}};
  EXPECT_NE(composed, decomposed);
}

TEST(LayerTextStyleTest, FontNamesOverRanges) {
  LayerTextStyle style;
  style.content = QStringLiteral("abcdef");
  style.fontName = QStringLiteral("Base");
  // X covers units 1 and 2, Y covers unit 3, and units 0, 4 and 5 fall back to the style's font.
  style.fontRuns = std::vector<LayerTextFontRun>{{1, 2, "X"}, {3, 1, "Y"}};
  EXPECT_EQ(fontNameAt(style, 0), "Base");
  EXPECT_EQ(fontNameAt(style, 2), "X");
  EXPECT_EQ(fontNameAt(style, 3), "Y");
  // A location beyond the text is no error and gives the style's font.
  EXPECT_EQ(fontNameAt(style, 99), "Base");
  EXPECT_EQ(unitFontNames(style), (std::vector<QString>{"Base", "X", "X", "Y", "Base", "Base"}));
  // A range that is mixed or empty has no common font: units 1 to 3 are X, X, Y. Otherwise the
  // range is first clipped to the text, so −5 with length 6 ends at 1 and leaves only unit 0, and
  // 5 with length 100 leaves only unit 5.
  const struct {
    std::int64_t location, length;
    std::optional<QString> common;
  } cases[] = {{1, 2, "X"},          {1, 3, std::nullopt}, {4, 2, "Base"},  {0, 2, std::nullopt},
               {2, 0, std::nullopt}, {-5, 6, "Base"},      {5, 100, "Base"}};
  for (const auto& c : cases) {
    // Packs both numbers into one label: location 1 and length 2 show as 102.
    SCOPED_TRACE(c.location * 100 + c.length);
    EXPECT_EQ(commonFontName(style, c.location, c.length), c.common);
  }
}

TEST(LayerTextStyleTest, SettingTheFontOfARange) {
  using Runs = std::optional<std::vector<LayerTextFontRun>>;
  // In the middle row the new font takes units 2 and 3, so the X run over 1 and 2 is cut back to
  // unit 1. A name that is empty or has a line feed leaves both the font and the runs alone.
  const struct {
    const char* name;
    std::int64_t location, length;
    QString font;
    QString base;
    Runs after;
  } cases[] = {
      {"a caret sets the style font and drops the runs", 3, 0, "N", "N", std::nullopt},
      {"the whole text", 0, 6, "N", "N", std::nullopt},
      {"a middle range", 2, 2, "N", "Base", Runs{{{1, 1, "X"}, {2, 2, "N"}}}},
      {"an empty name changes nothing", 2, 2, "", "Base", Runs{{{1, 2, "X"}}}},
      {"a name with a line feed changes nothing", 2, 2, "N\nM", "Base", Runs{{{1, 2, "X"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle style;
    style.content = QStringLiteral("abcdef");
    style.fontName = QStringLiteral("Base");
    style.fontRuns = std::vector<LayerTextFontRun>{{1, 2, "X"}};
    setFontName(style, c.font, c.location, c.length);
    EXPECT_EQ(style.fontName, c.base);
    EXPECT_EQ(style.fontRuns, c.after);
  }
  // Three pieces in one new font end as the style font without runs.
  LayerTextStyle style;
  // The first two calls put units 0 to 4 in N, but unit 5 still has the default font, so runs must
  // remain. Only the third call makes all six alike, which moves N into the style and drops the
  // list.
  style.content = QStringLiteral("abcdef");
  setFontName(style, "N", 2, 3);
  setFontName(style, "N", 0, 2);
  EXPECT_TRUE(style.fontRuns.has_value());
  setFontName(style, "N", 5, 1);
  EXPECT_EQ(style.fontName, "N");
  EXPECT_FALSE(style.fontRuns);
}

TEST(LayerTextStyleTest, RunsFollowAnEdit) {
  using ColorRuns = std::optional<std::vector<LayerTextColorRun>>;
  // An edit is a location, the number of units removed and the number put in. New units take the
  // colour of the unit before them, or of the first unit when typed at the start. Two units typed
  // at 1 move a run from 3 to 5. In the negative row −4 counts as 0, so removing unit 0 moves the
  // run from 3 to 2.
  const struct {
    const char* name;
    ColorRuns before;
    std::int64_t location, length, replacement;
    ColorRuns after;
  } cases[] = {
      {"typing at the start takes the first unit's colour", ColorRuns{{{0, 1, 1, 0, 0}}}, 0, 0, 2,
       ColorRuns{{{0, 3, 1, 0, 0}}}},
      {"typing after a coloured unit extends its run", ColorRuns{{{1, 1, 1, 0, 0}}}, 2, 0, 1,
       ColorRuns{{{1, 2, 1, 0, 0}}}},
      {"typing after a plain unit shifts the run", ColorRuns{{{3, 1, 1, 0, 0}}}, 1, 0, 2,
       ColorRuns{{{5, 1, 1, 0, 0}}}},
      {"deleting the coloured units drops the run", ColorRuns{{{1, 2, 1, 0, 0}}}, 1, 2, 0,
       std::nullopt},
      {"a negative count inserts nothing", ColorRuns{{{3, 1, 1, 0, 0}}}, 0, 1, -4,
       ColorRuns{{{2, 1, 1, 0, 0}}}},
      {"no runs stay none", std::nullopt, 1, 0, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTextStyle style;
    style.content = QStringLiteral("abcdef");
    style.colorRuns = c.before;
    adjustRunsForEdit(style, c.location, c.length, c.replacement);
    EXPECT_EQ(style.colorRuns, c.after);
  }
  // Font runs follow the same rule; a text left in one run's font takes it
  // as its style font.
  LayerTextStyle style;
  style.content = QStringLiteral("ab");
  style.fontRuns = std::vector<LayerTextFontRun>{{1, 1, "X"}};
  // Removes "a" and leaves only "b", which is in X, so X becomes the style's font and the run is
  // no longer needed.
  adjustRunsForEdit(style, 0, 1, 0);
  EXPECT_EQ(style.fontName, "X");
  EXPECT_FALSE(style.fontRuns);
}
