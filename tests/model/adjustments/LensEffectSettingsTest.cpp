/*
 * Checks two separate duties of LensEffectSettings: clamped() brings values into range, while
 * toJson and fromJson convert them and refuse wrong types or unknown titles. Decoding keeps
 * out-of-range numbers as read, so code that needs bounded values must call clamped() afterwards.
 */
#include "model/adjustments/LensEffectSettings.h"

#include "platform/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

TEST(LensEffectSettingsTest, ClampingForcesEveryFieldIntoItsRange) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // A pointer to member lets one loop set and read a different double field per row; starPoints
    // is not a double and gets its own loop.
    double LensEffectSettings::*field;
    double value, expected;
  };
  // Finite values move to the nearest limit, while NaN and infinities return to the default: a
  // star angle of -infinity gives 15, not -180. Prism copies also become whole, with 2.5 rounding
  // up to 3.
  const Case cases[] = {
      {"NaN threshold", &LensEffectSettings::threshold, nan, 90},
      {"threshold below", &LensEffectSettings::threshold, 20, 50},
      {"threshold above", &LensEffectSettings::threshold, 250, 100},
      {"-infinite star angle", &LensEffectSettings::starAngle, -inf, 15},
      {"star angle", &LensEffectSettings::starAngle, -190, -180},
      {"flare length", &LensEffectSettings::flareLength, 0, 1},
      {"star length", &LensEffectSettings::starLength, 41, 40},
      {"prism offset", &LensEffectSettings::prismOffset, 60, 50},
      {"bokeh radius", &LensEffectSettings::bokehRadius, 0.1, 0.5},
      {"bokeh radius above", &LensEffectSettings::bokehRadius, 7, 6},
      {"prism copies 0.2", &LensEffectSettings::prismCopies, 0.2, 1},
      {"prism copies 8.6", &LensEffectSettings::prismCopies, 8.6, 8},
      {"prism copies 2.5", &LensEffectSettings::prismCopies, 2.5, 3},
      {"prism copies NaN", &LensEffectSettings::prismCopies, nan, 5},
      {"in range", &LensEffectSettings::mistSize, 42.5, 42.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LensEffectSettings s;
    s.*c.field = c.value;
    EXPECT_EQ(s.clamped().*c.field, c.expected);
  }
  // Star points come from a set, not a range: 10 lies between the accepted 4 and 14 yet falls back
  // to 6.
  for (const auto& [points, expected] :
       std::vector<std::pair<int, int>>{{10, 6}, {4, 4}, {14, 14}, {0, 6}, {-8, 6}, {12, 12}}) {
    LensEffectSettings s;
    s.starPoints = points;
    EXPECT_EQ(s.clamped().starPoints, expected) << points;
  }
  LensEffectSettings odd;
  odd.flareBlue = nan;
  EXPECT_FALSE(odd == odd) << "a NaN equals nothing";
  // Only the NaN field was off, so resetting it gives back the defaults.
  EXPECT_TRUE(odd.clamped() == LensEffectSettings());
}

TEST(LensEffectSettingsTest, JsonWritesEveryKeyAndReadsMissingOnesAsDefaults) {
  EXPECT_TRUE(LensEffectSettings::fromJson({}) == LensEffectSettings());
  LensEffectSettings s;
  s.effect = LensEffect::bokeh;
  s.bokehShape = BokehShape::catsEye;
  s.starPoints = 12;
  s.prismBothWays = true;
  s.prismCopies = 3;
  s.mistSize = 12.5;
  const QJsonObject json = s.toJson();
  // Just six fields were set, so 22 keys show that untouched ones are written too.
  EXPECT_EQ(json.size(), 22);
  EXPECT_EQ(json.value("effect").toString(), "Bokeh");
  EXPECT_EQ(json.value("bokehShape").toString(), "Cat's Eye");
  EXPECT_TRUE(LensEffectSettings::fromJson(json) == s);

  for (const auto& [key, value] :
       std::vector<std::pair<const char*, QJsonValue>>{{"effect", "Lens Flare"},
                                                       {"effect", "anamorphicFlare"},
                                                       {"bokehShape", "cats eye"},
                                                       {"threshold", "90"},
                                                       {"starPoints", 6.5},
                                                       {"prismBothWays", 1}}) {
    // Each row spoils one value of a complete object, so that value alone causes the throw.
    QJsonObject bad = json;
    bad.insert(key, value);
    EXPECT_THROW(LensEffectSettings::fromJson(bad), DecodingError) << key;
  }
  // Clamping would have cut this to 100.
  QJsonObject far{{"threshold", 400}};
  EXPECT_EQ(LensEffectSettings::fromJson(far).threshold, 400) << "decoding does not clamp";
}
