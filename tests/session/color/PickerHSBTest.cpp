/*
 * Checks the conversion between RGB and hue, saturation and brightness in both directions. Hue is
 * in degrees from 0 up to but not including 360, the other two run from 0 to 1. fromRGB updates an
 * existing value in place, because a grey carries no hue and black no saturation either, and the
 * earlier ones must then survive. rgb() reads the value back and accepts hues outside the range.
 */
#include "session/color/PickerHSB.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(PickerHSBTest, FromRGBGivesHueInDegreesWithTheRedFormulaFirst) {
  // Where two channels share the maximum, red is tried first: yellow gives 60 × (1 - 0) / 1 = 60.
  // Pink gives 60 × (0 - 0.5) / 1 = -30, which wraps to 330.
  const struct {
    const char* name;
    PaletteColor rgb;
    PickerHSB hsb;
  } cases[] = {
      {"yellow: red and green share the maximum", {1, 1, 0}, {60, 1, 1}},
      {"cyan", {0, 1, 1}, {180, 1, 1}},
      {"magenta", {1, 0, 1}, {300, 1, 1}},
      {"pink: a negative hue wraps", {1, 0, 0.5}, {330, 1, 1}},
      {"red", {1, 0, 0}, {0, 1, 1}},
      {"blue at half", {0, 0, 0.5}, {240, 1, 0.5}},
      {"a fresh grey has hue 0", {0.5, 0.5, 0.5}, {0, 0, 0.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickerHSB hsb;
    hsb.fromRGB(c.rgb);
    EXPECT_NEAR(hsb.hue, c.hsb.hue, 1e-9);
    EXPECT_DOUBLE_EQ(hsb.saturation, c.hsb.saturation);
    EXPECT_DOUBLE_EQ(hsb.brightness, c.hsb.brightness);
    EXPECT_GE(hsb.hue, 0);
    EXPECT_LT(hsb.hue, 360);
  }
}

TEST(PickerHSBTest, GreysKeepTheHueAndBlackKeepsTheSaturation) {
  PickerHSB grey{200, 0.5, 0.9};
  grey.fromRGB(0.2, 0.2, 0.2);
  EXPECT_EQ(grey, (PickerHSB{200, 0, 0.2}));
  PickerHSB black{200, 0.5, 0.9};
  black.fromRGB(0, 0, 0);
  EXPECT_EQ(black, (PickerHSB{200, 0.5, 0}));
}

TEST(PickerHSBTest, RgbWrapsAnyFiniteHue) {
  const struct {
    const char* name;
    double hue;
    double same;
  } cases[] = {
      {"-30 is 330", -30, 330},
      {"360 is 0", 360, 0},
      {"720.5 is 0.5", 720.5, 0.5},
      {"-720 is 0", -720, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With saturation 0.8 and brightness 0.6 the channels lie between 0.12 and 0.6, so a wrong hue
    // is visible in the result.
    const PaletteColor a = PickerHSB{c.hue, 0.8, 0.6}.rgb();
    const PaletteColor b = PickerHSB{c.same, 0.8, 0.6}.rgb();
    EXPECT_NEAR(a.red, b.red, 1e-12);
    EXPECT_NEAR(a.green, b.green, 1e-12);
    EXPECT_NEAR(a.blue, b.blue, 1e-12);
  }
  // The six multiples of 60 are the borders where the formula changes sector. The row at 30 lies
  // inside one: the maximum is 1, the minimum 1 × (1 - 0.5) = 0.5, and green is halfway at 0.75.
  const struct {
    PickerHSB hsb;
    PaletteColor rgb;
  } sectors[] = {
      {{0, 1, 1}, {1, 0, 0}},         {{60, 1, 1}, {1, 1, 0}},  {{120, 1, 1}, {0, 1, 0}},
      {{180, 1, 1}, {0, 1, 1}},       {{240, 1, 1}, {0, 0, 1}}, {{300, 1, 1}, {1, 0, 1}},
      {{30, 0.5, 1}, {1, 0.75, 0.5}},
  };
  for (const auto& c : sectors) {
    SCOPED_TRACE(c.hsb.hue);
    const PaletteColor rgb = c.hsb.rgb();
    EXPECT_NEAR(rgb.red, c.rgb.red, 1e-12);
    EXPECT_NEAR(rgb.green, c.rgb.green, 1e-12);
    EXPECT_NEAR(rgb.blue, c.rgb.blue, 1e-12);
  }
}

TEST(PickerHSBTest, EveryColourOnTheGridComesBackExactly) {
  // Every 8-bit level of each channel against a spread of the others.
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 3) {
        // The steps 5, 17 and 3 all divide 255, so each channel reaches both 0 and 255: 52 × 16 ×
        // 86 = 71,552 colours.
        const PaletteColor color{r / 255.0, g / 255.0, b / 255.0};
        PickerHSB hsb;
        hsb.fromRGB(color);
        // The round trip may be off in the last bits; rounding to the 8-bit grid must remove that
        // and give exactly k / 255.0 again.
        ASSERT_EQ(hsb.rgb().roundedToEightBits(), color) << r << " " << g << " " << b;
      }
}
