/*
 * Checks the stored form of the levels and curves adjustments: clamping, evaluation, validity and
 * JSON. Levels run a channel's own range first and the master range after it, while curves
 * interpolate between points on a 0 to 255 scale. Reading JSON is kept apart from checking values,
 * so out-of-range numbers and wrong list lengths survive a round trip. Clamping or testing
 * validity is a separate call on the settings.
 */
#include "model/adjustments/CurvesSettings.h"
#include "model/adjustments/LevelsSettings.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

// Malformed text gives an empty object here instead of an error, so a slip in a literal can make a
// throw test pass for the wrong reason.
QJsonObject parsed(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(LevelsCurvesSettingsTest, RangesAreClampedFieldByField) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    LevelRange given, expected;
  };
  // Black is limited to 254 first, then white is raised to at least black + 1. In the first row
  // black 300 becomes 254, so white 100 becomes 255; in the third, white 50 becomes 101.
  // Non-finite fields fall back to the neutral value.
  const Case cases[] = {
      {"out of range", {300, 0, 100, -5, 999}, {254, 0.1, 255, 0, 255}},
      {"not finite", {NAN, NAN, inf, NAN, NAN}, {0, 1, 255, 0, 255}},
      {"white below black", {100, 2, 50, 10, 20}, {100, 2, 101, 10, 20}},
      {"neutral", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.given.clamped(), c.expected);
  }
}

TEST(LevelsCurvesSettingsTest, LevelsMapOwnRangeThenMaster) {
  LevelsSettings levels;
  EXPECT_TRUE(levels.isIdentity());
  levels.ranges[1].gamma = 2;
  EXPECT_FALSE(levels.isIdentity());
  // Red gamma 2: level 64 becomes 255 × (64 / 255)^0.5 ≈ 127.75.
  EXPECT_NEAR(levels.output(LevelsChannel::red, 64) * 255, 127.75, 0.01);
  // Red's gamma must not leak into green. The level goes in as 0 to 255 and comes out as 0 to 1,
  // hence the factor.
  EXPECT_DOUBLE_EQ(levels.output(LevelsChannel::green, 64) * 255, 64);
  LevelsSettings master;
  master.ranges[0].black = 10;
  master.ranges[0].white = 245;
  // (128 − 10) / 235 ≈ 0.5021, which is 128.04 on the 255 scale.
  EXPECT_NEAR(master.output(LevelsChannel::blue, 128) * 255, 128.04, 0.01);
  EXPECT_DOUBLE_EQ(master.output(LevelsChannel::blue, 245), 1.0);
}

TEST(LevelsCurvesSettingsTest, LevelsJsonKeepsWhatWasReadAndRefusesBadTitles) {
  LevelsSettings levels;
  levels.channel = LevelsChannel::green;
  // The black point of −20 is deliberately out of range: encoding and decoding must not clamp it.
  levels.ranges[2] = {-20, 1.5, 200, 3, 250};
  EXPECT_EQ(LevelsSettings::fromJson(levels.toJson()), levels);
  // Titles are matched by case, so "rgb" is refused although "RGB" is a title.
  const QJsonObject lower = parsed(R"({"channel": "rgb", "ranges": []})");
  EXPECT_THROW(LevelsSettings::fromJson(lower), DecodingError);
  const QJsonObject missing = parsed(
      R"({"channel": "RGB", "ranges": [{"black": 0, "gamma": 1, "white": 255, "outputBlack": 0}]})");
  EXPECT_THROW(LevelsSettings::fromJson(missing), DecodingError);
  const QJsonObject three = parsed(R"({"channel": "Red", "ranges": [
      {"black": -20, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255},
      {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255},
      {"black": 0, "gamma": 1, "white": 255, "outputBlack": 0, "outputWhite": 255}]})");
  const LevelsSettings read = LevelsSettings::fromJson(three);
  EXPECT_EQ(read.ranges.size(), 3u);
  EXPECT_EQ(read.ranges[0].black, -20);
}

TEST(LevelsCurvesSettingsTest, CurvesEvaluateMonotoneHermite) {
  const std::vector<Curve> curves{{{0, 0}, {128, 192}, {255, 255}}};
  // At the midpoint of the first segment the ends average 96. A start slope of 1.5 and a middle
  // slope of about 0.7456, the harmonic mean of 1.5 and 0.496, add 16 × 0.7544, giving 108.07.
  EXPECT_NEAR(CurvesSettings::evaluate(curves, 0, 64), 108.07, 0.01);
  EXPECT_DOUBLE_EQ(CurvesSettings::evaluate(curves, 0, 128), 192);
  EXPECT_NEAR(CurvesSettings::evaluate(curves, 0, 200), 231.09, 0.01);
  const std::vector<Curve> neutral{{{0, 0}, {255, 255}}};
  for (double x : {0.0, 17.5, 100.0, 255.0})
    EXPECT_NEAR(CurvesSettings::evaluate(neutral, 0, x), x, 1e-9);
  // Flat peak and trough where the slopes change sign.
  const std::vector<Curve> wave{{{0, 0}, {100, 200}, {200, 50}, {255, 255}}};
  // A non-zero slope at the peak or trough would carry the curve past 200 or below 50 right beside
  // the point.
  EXPECT_LE(CurvesSettings::evaluate(wave, 0, 99), 200);
  EXPECT_LE(CurvesSettings::evaluate(wave, 0, 101), 200);
  EXPECT_GE(CurvesSettings::evaluate(wave, 0, 201), 50);
}

TEST(LevelsCurvesSettingsTest, CurvesValidity) {
  struct Case {
    const char* name;
    Curve curve;
    bool valid;
  };
  // The x values run evenly from 0 to 255, so the count is the only thing wrong with this curve.
  Curve many;
  for (int i = 0; i < 33; ++i)
    many.push_back({i * 255.0 / 32, 0});
  const Case cases[] = {
      {"neutral", {{0, 0}, {255, 255}}, true},
      {"one point", {{0, 0}}, false},
      {"33 points", many, false},
      {"first x 1", {{1, 0}, {255, 255}}, false},
      {"last x 254", {{0, 0}, {254, 255}}, false},
      {"equal x", {{0, 0}, {100, 10}, {100, 20}, {255, 255}}, false},
      {"y 256", {{0, 0}, {255, 256}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurvesSettings settings;
    settings.channels[2] = c.curve;
    EXPECT_EQ(settings.isValid(), c.valid);
  }
  // A missing channel makes the settings invalid but not unreadable; a point without its y is
  // refused on reading.
  CurvesSettings three;
  three.channels.pop_back();
  EXPECT_FALSE(three.isValid());
  EXPECT_EQ(CurvesSettings::fromJson(three.toJson()), three);
  EXPECT_THROW(CurvesSettings::fromJson(parsed(R"({"channel": "RGB", "channels": [[{"x": 0}]]})")),
               DecodingError);
}
