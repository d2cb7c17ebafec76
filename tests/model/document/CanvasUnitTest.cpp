/*
 * Converts one side from each canvas unit to pixels and back, so the two functions must stay
 * inverses of each other.
 */
#include "model/document/CanvasUnit.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(CanvasUnitTest, SidesConvertBetweenUnitsAndPixels) {
  struct Case {
    CanvasUnit unit;
    double value;
    double pixels;
  };
  // A side of a 200-pixel whole at 300 pixels per inch.
  const Case cases[] = {
      {CanvasUnit::pixels, 321, 321},
      {CanvasUnit::percent, 50, 100},
      {CanvasUnit::inches, 2, 600},
      {CanvasUnit::centimeters, 2.54, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(canvasUnitTitle(c.unit).toStdString());
    // 2.54 centimetres are one inch, hence 300 pixels; 50 percent of the 200-pixel whole are 100.
    EXPECT_DOUBLE_EQ(canvasUnitToPixels(c.value, c.unit, 200, 300), c.pixels);
    EXPECT_DOUBLE_EQ(pixelsToCanvasUnit(c.pixels, c.unit, 200, 300), c.value);
  }
  EXPECT_EQ(pixelsToCanvasUnit(50, CanvasUnit::percent, 0, 300), 0) << "a percent of nothing";
}
