#include "model/adjustments/HueSaturationSettings.h"

#include "model/adjustments/LayerAdjustment.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

/// The cube's entry for lattice point (r, g, b).
std::array<float, 3> entryAt(const std::vector<float>& cube, int r, int g, int b) {
  const float* e = cube.data() + 4 * ((b * 33 + g) * 33 + r);
  return {e[0], e[1], e[2]};
}

HueSaturationSettings withShift(ColorRange range, RangeAdjustment shift) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[range] = shift;
  return settings;
}

/// The colour (r, g, b) through the settings' cube at a lattice point.
void expectCubeMaps(const HueSaturationSettings& settings, std::array<int, 3> from,
                    std::array<double, 3> to, double tolerance = 1e-6) {
  const std::vector<float> cube = settings.makeColorCube();
  const std::array<float, 3> got = entryAt(cube, from[0], from[1], from[2]);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[std::size_t(k)], to[std::size_t(k)], tolerance) << "channel " << k;
}

} // namespace

TEST(HueSaturationSettingsTest, BandWeightsRiseHoldAndFall) {
  const HueBand reds = HueBand::builtIn(ColorRange::reds);
  EXPECT_EQ(reds, (HueBand{315, 345, 15, 45}));
  EXPECT_EQ(HueBand::builtIn(ColorRange::magentas), (HueBand{255, 285, 315, 345}));
  struct Case {
    double hue, weight;
  };
  for (const Case c : {Case{0, 1}, {330, 0.5}, {30, 0.5}, {50, 0}, {345, 1}, {15, 1}, {-30, 0.5}}) {
    SCOPED_TRACE(c.hue);
    EXPECT_DOUBLE_EQ(reds.weight(c.hue), c.weight);
  }
  for (const double hue : {0.0, 90.0, 359.5, 720.0})
    EXPECT_EQ(HueBand::builtIn(ColorRange::master).weight(hue), 1);
}

TEST(HueSaturationSettingsTest, IdentityEqualityAndValidity) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[ColorRange::reds] = {};
  EXPECT_TRUE(settings.isIdentity());
  EXPECT_NE(settings, HueSaturationSettings::neutral()) << "a zero entry is not no entry";
  settings.colorize = true;
  EXPECT_FALSE(settings.isIdentity());

  struct Case {
    const char* name;
    RangeAdjustment shift;
    bool valid;
  };
  const Case cases[] = {
      {"limits", {-360, 100, -100}, true},
      {"hue beyond", {360.5, 0, 0}, false},
      {"saturation beyond", {0, -100.5, 0}, false},
      {"lightness not finite", {0, 0, NAN}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(withShift(ColorRange::greens, c.shift).isValid(), c.valid);
  }
  HueSaturationSettings band = HueSaturationSettings::neutral();
  band.bands[ColorRange::blues].rangeEnd = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(band.isValid());
  band.bands[ColorRange::blues] = {-400, 10, 900, 20};
  EXPECT_TRUE(band.isValid()) << "bands need not be ordered nor within a turn";
}

TEST(HueSaturationSettingsTest, JsonAlternatesRangesAndValuesAndIsStrict) {
  HueSaturationSettings settings = withShift(ColorRange::cyans, {12, -30, 5});
  settings.range = ColorRange::cyans;
  settings.invertRange = true;
  settings.bands[ColorRange::yellows] = {10, 40, 80, 100};
  const QJsonObject json = settings.toJson();
  EXPECT_EQ(json.value(QStringLiteral("range")).toString(), QStringLiteral("Cyans"));
  const QJsonArray shifts = json.value(QStringLiteral("adjustments")).toArray();
  ASSERT_EQ(shifts.size(), 4);
  EXPECT_EQ(shifts[0].toString(), QStringLiteral("Master"));
  EXPECT_EQ(HueSaturationSettings::fromJson(json), settings);

  const auto without = [&](const char* key) {
    QJsonObject broken = json;
    broken.remove(QLatin1StringView(key));
    return broken;
  };
  QJsonObject oddPairs = json;
  QJsonArray odd = shifts;
  odd.append(QStringLiteral("Reds"));
  oddPairs[QStringLiteral("adjustments")] = odd;
  QJsonObject unknownRange = json;
  unknownRange[QStringLiteral("range")] = QStringLiteral("Oranges");
  QJsonObject missingField = json;
  missingField[QStringLiteral("bands")] =
      QJsonArray{QStringLiteral("Reds"), QJsonObject{{QStringLiteral("falloffStart"), 1}}};
  for (const QJsonObject& broken :
       {without("bands"), without("colorize"), oddPairs, unknownRange, missingField})
    EXPECT_THROW(HueSaturationSettings::fromJson(broken), DecodingError);

  // A later pair replaces an earlier one; an empty array is no entry.
  QJsonObject repeated = json;
  repeated[QStringLiteral("adjustments")] =
      QJsonArray{QStringLiteral("Reds"),
                 QJsonObject{{QStringLiteral("hue"), 1},
                             {QStringLiteral("saturation"), 2},
                             {QStringLiteral("lightness"), 3}},
                 QStringLiteral("Reds"),
                 QJsonObject{{QStringLiteral("hue"), 4},
                             {QStringLiteral("saturation"), 5},
                             {QStringLiteral("lightness"), 6}}};
  repeated[QStringLiteral("bands")] = QJsonArray{};
  const HueSaturationSettings read = HueSaturationSettings::fromJson(repeated);
  ASSERT_EQ(read.adjustments.size(), 1u);
  EXPECT_EQ(read.adjustments.at(ColorRange::reds), (RangeAdjustment{4, 5, 6}));
  EXPECT_TRUE(read.bands.empty());
  EXPECT_EQ(read.band(ColorRange::greens), HueBand::builtIn(ColorRange::greens));
}

TEST(HueSaturationSettingsTest, EffectiveSettingsOfALayer) {
  LayerAdjustment layer;
  layer.hue = 30;
  layer.saturation = -20;
  layer.lightness = 5;
  layer.colorize = true;
  HueSaturationSettings expected = HueSaturationSettings::neutral();
  expected.colorize = true;
  expected.adjustments[ColorRange::master] = {30, -20, 5};
  EXPECT_EQ(effectiveHueSaturationSettings(layer), expected);
  const HueSaturationSettings stored = withShift(ColorRange::blues, {-40, 10, 0});
  layer.hsvSettings = stored;
  EXPECT_EQ(effectiveHueSaturationSettings(layer), stored);
}

TEST(HueSaturationSettingsTest, CubeShiftsHueSaturationAndLightness) {
  const std::vector<float> neutral = HueSaturationSettings::neutral().makeColorCube();
  ASSERT_EQ(neutral.size(), std::size_t(33 * 33 * 33 * 4));
  for (int b = 0; b < 33; ++b)
    for (int g = 0; g < 33; ++g)
      for (int r = 0; r < 33; ++r) {
        const std::array<float, 3> e = entryAt(neutral, r, g, b);
        ASSERT_NEAR(e[0], r / 32.0, 1e-6);
        ASSERT_NEAR(e[1], g / 32.0, 1e-6);
        ASSERT_NEAR(e[2], b / 32.0, 1e-6);
      }
  expectCubeMaps(withShift(ColorRange::master, {180, 0, 0}), {32, 0, 0}, {0, 1, 1});
  // Saturation −100: grey of the lightness (max + min) / 2.
  expectCubeMaps(withShift(ColorRange::master, {0, -100, 0}), {32, 8, 16}, {0.625, 0.625, 0.625});
  expectCubeMaps(withShift(ColorRange::master, {0, 0, 100}), {4, 20, 9}, {1, 1, 1});
  expectCubeMaps(withShift(ColorRange::master, {0, 0, -100}), {4, 20, 9}, {0, 0, 0});
  expectCubeMaps(withShift(ColorRange::master, {0, 0, 50}), {16, 16, 16}, {0.75, 0.75, 0.75});
  // Saturation +100 saturates colours fully and leaves greys grey.
  expectCubeMaps(withShift(ColorRange::master, {0, 100, 0}), {24, 16, 16}, {1, 0.25, 0.25});
  expectCubeMaps(withShift(ColorRange::master, {0, 100, 0}), {12, 12, 12}, {0.375, 0.375, 0.375});
  // Reds +30: hue 0 moves 30 degrees (to orange), hue 90 not at all.
  expectCubeMaps(withShift(ColorRange::reds, {30, 0, 0}), {32, 0, 0}, {1, 0.5, 0});
  expectCubeMaps(withShift(ColorRange::reds, {30, 0, 0}), {16, 32, 0}, {0.5, 1, 0});
  // Greys count as hue 0, where reds weigh 1.
  expectCubeMaps(withShift(ColorRange::reds, {0, 0, -50}), {32, 32, 32}, {0.5, 0.5, 0.5});
  expectCubeMaps(withShift(ColorRange::reds, {0, 0, 50}), {0, 0, 0}, {0.5, 0.5, 0.5});
}

TEST(HueSaturationSettingsTest, ShiftsBlendByBandAndInvertTheEditedRange) {
  const HueSaturationSettings reds = withShift(ColorRange::reds, {30, 0, 0});
  EXPECT_DOUBLE_EQ(reds.adjustment(0).hue, 30);
  EXPECT_DOUBLE_EQ(reds.adjustment(30).hue, 15);
  EXPECT_DOUBLE_EQ(reds.adjustment(90).hue, 0);

  HueSaturationSettings inverted = reds;
  inverted.range = ColorRange::reds;
  inverted.invertRange = true;
  inverted.adjustments[ColorRange::blues] = {10, 0, 0};
  EXPECT_DOUBLE_EQ(inverted.adjustment(0).hue, 0) << "the core of the edited range is spared";
  EXPECT_DOUBLE_EQ(inverted.adjustment(120).hue, 30);
  EXPECT_DOUBLE_EQ(inverted.adjustment(240).hue, 40) << "other ranges are not inverted";
  expectCubeMaps(inverted, {32, 0, 0}, {1, 0, 0});
}

TEST(HueSaturationSettingsTest, ColorizeTintsEachLightness) {
  HueSaturationSettings tint = HueSaturationSettings::neutral();
  tint.colorize = true;
  tint.adjustments[ColorRange::master] = {0, 25, 0};
  expectCubeMaps(tint, {0, 0, 0}, {0, 0, 0});
  expectCubeMaps(tint, {32, 32, 32}, {1, 1, 1});
  // Pure blue has lightness 0.5: hue 0 at saturation 0.25 gives (0.625, 0.375, 0.375).
  expectCubeMaps(tint, {0, 0, 32}, {0.625, 0.375, 0.375});
}

TEST(HueSaturationSettingsTest, CacheKeepsEightNewestAndHitsAreShared) {
  clearHueSaturationCubeCache();
  std::vector<std::shared_ptr<const std::vector<float>>> cubes;
  for (int i = 0; i < 9; ++i)
    cubes.push_back(withShift(ColorRange::master, {double(i), 0, 0}).colorCube());
  EXPECT_EQ(hueSaturationCubeCacheCount(), 8);
  EXPECT_EQ(withShift(ColorRange::master, {8, 0, 0}).colorCube(), cubes[8]);
  EXPECT_EQ(withShift(ColorRange::master, {1, 0, 0}).colorCube(), cubes[1]);
  EXPECT_NE(withShift(ColorRange::master, {0, 0, 0}).colorCube(), cubes[0])
      << "the first built was pushed out";
  EXPECT_EQ(hueSaturationCubeCacheCount(), 8);
}
