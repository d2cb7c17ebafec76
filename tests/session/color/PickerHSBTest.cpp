#include "session/color/PickerHSB.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(PickerHSBTest, Rgb) {
  struct Case {
    const char* name;
    PickerHSB hsb;
    PaletteColor rgb;
  };
  const Case cases[] = {
      {"black", {0.3, 1, 0}, {0, 0, 0}},
      {"grey", {0.7, 0, 0.5}, {0.5, 0.5, 0.5}},
      {"red", {0, 1, 1}, {1, 0, 0}},
      {"hue 1 is red again", {1, 1, 1}, {1, 0, 0}},
      {"yellow", {1.0 / 6, 1, 1}, {1, 1, 0}},
      {"green", {2.0 / 6, 1, 1}, {0, 1, 0}},
      {"blue", {4.0 / 6, 1, 1}, {0, 0, 1}},
      {"half-saturated orange", {1.0 / 12, 0.5, 1}, {1, 0.75, 0.5}},
      {"out of range is held in range", {-0.5, 2, 3}, {0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaletteColor rgb = c.hsb.rgb();
    EXPECT_NEAR(rgb.red, c.rgb.red, 1e-12);
    EXPECT_NEAR(rgb.green, c.rgb.green, 1e-12);
    EXPECT_NEAR(rgb.blue, c.rgb.blue, 1e-12);
  }
}
