/*
 * Checks how a canvas size draft turns typed values into pixel sides, which sides it accepts, and
 * how unit titles map back to units. The first two tests start from the 200 × 100 draft of
 * opened(): one passes a value through setDimension(), the other writes the sides directly, so
 * that validity is judged apart from conversion. The draft's sides are fractional pixels, and
 * rounding matters just to the validity check.
 */
#include "model/document/CanvasSizeDraft.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace {

/// A dialog opened on a 200 × 100 canvas of 300 pixels per inch.
CanvasSizeDraft opened(CanvasUnit unit, bool relative = false, bool locked = false) {
  CanvasSizeDraft draft;
  draft.originalWidth = 200;
  draft.originalHeight = 100;
  draft.resolution = 300;
  draft.width = 200;
  draft.height = 100;
  draft.unit = unit;
  draft.relative = relative;
  draft.locked = locked;
  return draft;
}

} // namespace

TEST(CanvasSizeDraftTest, TypedValuesBecomePixels) {
  struct Case {
    const char* name;
    CanvasSizeDraft draft;
    double value;
    bool isWidth;
    double width, height;
  };
  const Case cases[] = {
      {"pixels", opened(CanvasUnit::pixels), 321, true, 321, 100},
      {"percent of the opening side", opened(CanvasUnit::percent), 50, false, 200, 50},
      {"inches", opened(CanvasUnit::inches), 2, true, 600, 100},
      {"centimetres", opened(CanvasUnit::centimeters), 2.54, false, 200, 300},
      {"relative pixels", opened(CanvasUnit::pixels, true), -50, true, 150, 100},
      {"relative percent", opened(CanvasUnit::percent, true), 10, true, 220, 100},
      {"locked height follows the width", opened(CanvasUnit::pixels, false, true), 301, true, 301,
       150.5},
      {"locked width follows the height", opened(CanvasUnit::pixels, false, true), 33, false, 66,
       33},
      {"relative and locked", opened(CanvasUnit::percent, true, true), 10, false, 220, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasSizeDraft draft = c.draft;
    // Percent is taken of the opening side and, when relative, added to it. In the last case 10
    // percent of the height 100 gives 110, and the lock's 200 : 100 ratio then makes the width
    // 220.
    draft.setDimension(c.value, c.isWidth);
    EXPECT_DOUBLE_EQ(draft.width, c.width);
    EXPECT_DOUBLE_EQ(draft.height, c.height);
  }
}

TEST(CanvasSizeDraftTest, ValidityJudgesTheRoundedSides) {
  struct Case {
    double width, height;
    bool valid;
  };
  // The accepted range is 1 to 30000 after rounding: 0.5 rounds up to 1 and passes, 30000.5 rounds
  // to 30001 and fails. NaN and infinity must be refused as well.
  const Case cases[] = {
      {0.5, 10, true},  {0.49, 10, false},     {30000.4, 10, true}, {30000.5, 10, false},
      {10, NAN, false}, {INFINITY, 10, false}, {-3, 10, false},     {1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " × " << c.height);
    CanvasSizeDraft draft = opened(CanvasUnit::pixels);
    draft.width = c.width;
    draft.height = c.height;
    EXPECT_EQ(draft.isValid(), c.valid);
  }
}

TEST(CanvasSizeDraftTest, UnitTitles) {
  for (CanvasUnit unit : allCanvasUnits)
    EXPECT_EQ(canvasUnitFromTitle(canvasUnitTitle(unit)), unit);
  EXPECT_EQ(canvasUnitTitle(CanvasUnit::centimeters), QStringLiteral("Centimeters"));
  // A title that belongs to no unit gives an empty result, not a default unit.
  EXPECT_FALSE(canvasUnitFromTitle(QStringLiteral("Points")));
}
