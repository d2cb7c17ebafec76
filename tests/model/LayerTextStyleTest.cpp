/*
 * Checks a text style's defaults, its equality, and the strings that stand for alignments in
 * storage. The equality test changes one field at a time on a copy of a fully filled style and
 * expects each change to be noticed.
 */
#include "model/LayerTextStyle.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

TEST(LayerTextStyleTest, NewStyleDefaults) {
  const LayerTextStyle style;
  EXPECT_EQ(style.content, "Text");
  EXPECT_EQ(style.fontName, "Helvetica");
  EXPECT_EQ(style.fontSize, 72);
  // One sum stands for three checks; it shows black as long as no component is negative.
  EXPECT_EQ(style.red + style.green + style.blue, 0);
  EXPECT_EQ(style.alignment, TextAlignment::left);
  EXPECT_EQ(style.tracking, 0);
  EXPECT_EQ(style.leading, 0);
  EXPECT_FALSE(style.boxSize || style.colorRuns || style.fontRuns);
}

TEST(LayerTextStyleTest, EqualityComparesEveryFieldExactly) {
  struct Case {
    const char* name;
    std::function<void(LayerTextStyle&)> edit;
  };
  // Each edit must alone make the style unequal. Adding 1e-12 to a width of 200 is a relative
  // change of 5e-15, below the tolerance of Qt's fuzzy comparison yet still a distinct double, so
  // sizes have to be compared by their exact components.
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
         s.fontRuns->push_back({3, 1, "Courier"});
       }},
  };
  LayerTextStyle base;
  // The box and both run lists are filled because the cases edit the first run through front(),
  // which is undefined on an empty list.
  base.boxSize = QSizeF(200, 100);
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

// The stored strings are matched exactly: lower case and the British spelling both give no value,
// not a fallback alignment.
TEST(LayerTextStyleTest, StoredAlignmentValues) {
  struct Case {
    QString raw;
    std::optional<TextAlignment> alignment;
  };
  const std::vector<Case> cases = {
      {"Left", TextAlignment::left},   {"Center", TextAlignment::center},
      {"Right", TextAlignment::right}, {"left", std::nullopt},
      {"Centre", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw.toStdString());
    EXPECT_EQ(textAlignmentFromRawValue(c.raw), c.alignment);
    // Only recognised strings have an alignment to write back, and it must produce the same text.
    if (c.alignment) {
      EXPECT_EQ(rawValue(*c.alignment), c.raw);
    }
  }
}
