/*
 * Checks that sanitizing clamps the percentages, replaces non-finite ones with their defaults and
 * discards a light centre that is not finite.
 */
#include "model/adjustments/VolumetricLightSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(VolumetricLightSettingsTest, SanitizingHoldsPercentagesAndDropsAnUnusableCentre) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double VolumetricLightSettings::*field;
    double value, expected;
  };
  // The defaults differ by field, so NaN gives 30 for intensity but 60 for haze. An infinite
  // distance also gives its default of 30, not the upper limit.
  const Case cases[] = {
      {"intensity NaN", &VolumetricLightSettings::intensity, nan, 30},
      {"haze -5", &VolumetricLightSettings::haze, -5, 0},
      {"size 250", &VolumetricLightSettings::size, 250, 100},
      {"distance infinite", &VolumetricLightSettings::distance, inf, 30},
      {"haze NaN", &VolumetricLightSettings::haze, nan, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolumetricLightSettings s;
    s.*c.field = c.value;
    EXPECT_EQ(s.sanitized().*c.field, c.expected);
  }
  VolumetricLightSettings s;
  s.center = QPointF(inf, 10);
  EXPECT_FALSE(s.sanitized().center);
  // A finite centre with a negative coordinate is kept as it is, since a light may stand outside
  // the picture.
  s.center = QPointF(-40, 10);
  EXPECT_EQ(s.sanitized().center, QPointF(-40, 10));
}
