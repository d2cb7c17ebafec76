/*
 * Runs one field at a time through clamping, using member pointers so that a single loop serves
 * them all.
 */
#include "model/adjustments/ScanlinesSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(ScanlinesSettingsTest, ClampingKeepsEveryFieldInRange) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double ScanlinesSettings::*field;
    double value, expected;
  };
  // Spacing and split are also rounded to whole numbers: 4.6 becomes 5 and 3.4 becomes 3.
  // Non-finite values take the field's default instead of the nearer limit, so an infinite split
  // gives 0 and not 16. Each row changes one field of otherwise default settings, so no other
  // field can affect the result.
  const Case cases[] = {
      {"spacing 1", &ScanlinesSettings::lineSpacing, 1, 2},
      {"spacing 40", &ScanlinesSettings::lineSpacing, 40, 32},
      {"spacing 4.6", &ScanlinesSettings::lineSpacing, 4.6, 5},
      {"spacing NaN", &ScanlinesSettings::lineSpacing, nan, 4},
      {"split -3", &ScanlinesSettings::split, -3, 0},
      {"split 3.4", &ScanlinesSettings::split, 3.4, 3},
      {"split 30", &ScanlinesSettings::split, 30, 16},
      {"split infinite", &ScanlinesSettings::split, inf, 0},
      {"thickness 1", &ScanlinesSettings::thickness, 1, 5},
      {"wobble 100", &ScanlinesSettings::wobble, 100, 64},
      {"smoothness NaN", &ScanlinesSettings::smoothness, nan, 50},
      {"displace -500", &ScanlinesSettings::displace, -500, -100},
      {"glow 150", &ScanlinesSettings::glow, 150, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanlinesSettings s;
    s.*c.field = c.value;
    EXPECT_EQ(s.clamped().*c.field, c.expected);
  }
}
