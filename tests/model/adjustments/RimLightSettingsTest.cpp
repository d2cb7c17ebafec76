/*
 * Checks the list of rim lights: clamping, the test for no visible light, the choice of the next
 * light and access by id. Lights are handed out as copies, so an edit reaches the list only when
 * it is written back under the same id. At most three lights survive clamping, and angles stay
 * within −180 to 180.
 */
#include "model/adjustments/RimLightSettings.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

TEST(RimLightSettingsTest, ClampingKeepsThreeLightsAndHoldsTheirNumbersInRange) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  RimLightSettings s;
  RimLight wild;
  wild.angle = 400;
  wild.color = {nan, 2, -1};
  wild.strength = nan;
  wild.width = -5;
  wild.choke = 150;
  // The fourth light is there to be cut off, and the wild one comes first so that it survives.
  s.lights = {wild, RimLight{}, RimLight{}, RimLight{}};
  s.glow = nan;
  const RimLightSettings c = s.clamped();
  ASSERT_EQ(c.lights.size(), 3);
  EXPECT_EQ(c.lights[0].id, wild.id);
  // The angle is clamped and not wrapped: 400 gives 180, where wrapping would give 40.
  EXPECT_EQ(c.lights[0].angle, 180);
  EXPECT_EQ(c.lights[0].color, (PaletteColor{0, 1, 0}));
  // NaN falls back to the default strength of 50, not to an end of the range. The colour's NaN
  // channel becomes 0.
  EXPECT_EQ(c.lights[0].strength, 50);
  EXPECT_EQ(c.lights[0].width, 0);
  EXPECT_EQ(c.lights[0].choke, 100);
  EXPECT_EQ(c.glow, 10);
}

TEST(RimLightSettingsTest, UnlitWithoutLightsOrWithEveryStrengthZero) {
  RimLightSettings s;
  EXPECT_FALSE(s.isUnlit());
  s.lights[0].strength = 0;
  EXPECT_TRUE(s.isUnlit());
  // One lit light is enough to undo the unlit state, even beside a light of strength zero.
  s.lights.append(RimLight{});
  EXPECT_FALSE(s.isUnlit());
  s.lights.clear();
  EXPECT_TRUE(s.isUnlit());
}

TEST(RimLightSettingsTest, NextLightStandsOppositeTheLast) {
  struct Case {
    const char* name;
    QList<double> angles;
    double angle;
    PaletteColor color;
  };
  // The new angle is the last one plus 180, brought back into range: 135 gives 315, then −45, and
  // −180 gives 0. With two lights the last is −45, so the third returns to 135. The colour depends
  // on how many lights there already are.
  const Case cases[] = {
      {"none", {}, 135, {0.7, 0.84, 1.0}},      {"one at 135", {135}, -45, {0.7, 0.84, 1.0}},
      {"one at 0", {0}, 180, {0.7, 0.84, 1.0}}, {"one at -180", {-180}, 0, {0.7, 0.84, 1.0}},
      {"two", {135, -45}, 135, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RimLightSettings s;
    s.lights.clear();
    for (double angle : c.angles) {
      RimLight light;
      light.angle = angle;
      light.width = 70;
      light.choke = 20;
      s.lights.append(light);
    }
    const RimLight next = s.nextLight();
    EXPECT_EQ(next.angle, c.angle);
    EXPECT_EQ(next.color, c.color);
    EXPECT_EQ(next.strength, 50);
    // Width and choke carry over from the existing lights, while strength starts at 50 each time.
    EXPECT_EQ(next.width, c.angles.isEmpty() ? 30 : 70);
    EXPECT_EQ(next.choke, c.angles.isEmpty() ? 0 : 20);
    for (const RimLight& light : s.lights)
      EXPECT_NE(next.id, light.id);
  }
}

TEST(RimLightSettingsTest, LightsAreReadAndWrittenByIdentifier) {
  RimLightSettings s;
  s.lights.append(s.nextLight());
  RimLight second = s.light(s.lights[1].id);
  second.strength = 80;
  s.setLight(second);
  EXPECT_EQ(s.lights[1].strength, 80);
  EXPECT_EQ(s.lights.size(), 2);

  // An unknown id yields a default light bearing that id, not an error.
  const QUuid stranger = QUuid::createUuid();
  const RimLight fresh = s.light(stranger);
  EXPECT_EQ(fresh.id, stranger);
  EXPECT_EQ(fresh.angle, 135);
  EXPECT_EQ(fresh.color, (PaletteColor{1.0, 0.86, 0.7}));
  const RimLightSettings before = s;
  s.setLight(fresh);
  EXPECT_EQ(s, before) << "writing to an id not in the list changes nothing";
}

TEST(RimLightSettingsTest, DefaultSettingsCompareEqual) {
  // Two plain lights differ in id, yet two default settings must be equal, so their first light
  // cannot depend on a newly made id.
  EXPECT_EQ(RimLightSettings{}, RimLightSettings{});
  EXPECT_EQ(RimLightSettings{}.lights.size(), 1);
  EXPECT_NE(RimLight{}.id, RimLight{}.id) << "every other light gets a fresh id";
}
