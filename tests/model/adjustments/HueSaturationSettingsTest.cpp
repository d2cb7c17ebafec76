/*
 * Tests hue and saturation settings from the hue bands up to the colour cube built from them. A
 * band gives each hue a weight, the weights blend the shifts of the separate ranges, and the
 * blended shift is applied at every lattice point of a 33-step cube. Other tests cover the JSON
 * form, band editing, the edited range's accessors and the shared cube cache. Hues are in degrees
 * and wrap at 360, which most edge cases turn on. The last test recomputes whole cubes by a plain
 * reference and demands exact equality.
 */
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
  // Each entry has four floats, with red running fastest, then green, then blue. Point (32, 0, 0)
  // starts at float 128 and (0, 1, 0) at float 132. The fourth float is left out here.
  const float* e = cube.data() + 4 * ((b * 33 + g) * 33 + r);
  return {e[0], e[1], e[2]};
}

// Sets one range's shift on neutral settings; any other entry stays as neutral() made it.
HueSaturationSettings withShift(ColorRange range, RangeAdjustment shift) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.adjustments[range] = shift;
  return settings;
}

/// The colour (r, g, b) through the settings' cube at a lattice point.
void expectCubeMaps(const HueSaturationSettings& settings, std::array<int, 3> from,
                    std::array<double, 3> to, double tolerance = 1e-6) {
  // Lattice coordinates run from 0 to 32 and stand for v / 32, so 8 means 0.25.
  const std::vector<float> cube = settings.makeColorCube();
  const std::array<float, 3> got = entryAt(cube, from[0], from[1], from[2]);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[std::size_t(k)], to[std::size_t(k)], tolerance) << "channel " << k;
}

} // namespace

TEST(HueSaturationSettingsTest, BandWeightsRiseHoldAndFall) {
  const HueBand reds = HueBand::builtIn(ColorRange::reds);
  // The four numbers are falloff start, range start, range end and falloff end. Reds run through
  // 0, so the start values are larger than the end values and plain comparisons of hues would
  // fail.
  EXPECT_EQ(reds, (HueBand{315, 345, 15, 45}));
  EXPECT_EQ(HueBand::builtIn(ColorRange::magentas), (HueBand{255, 285, 315, 345}));
  struct Case {
    double hue, weight;
  };
  // Weight rises from 315 to 345, holds until 15 and falls to zero at 45. Hue 330 gives (330 −
  // 315) / 30 = 0.5, hue 30 gives (45 − 30) / 30 = 0.5, and −30 is the same hue as 330.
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
  // Colorize replaces the hue even when every shift is zero, so such settings must not be skipped
  // as an identity.
  settings.colorize = true;
  EXPECT_FALSE(settings.isIdentity());

  struct Case {
    const char* name;
    RangeAdjustment shift;
    bool valid;
  };
  // The limits themselves are allowed: 360 either way for hue, 100 either way for saturation and
  // lightness.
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
  // A single non-finite edge is enough to make the settings invalid, even though the finite but
  // disordered band below is accepted.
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
  // Ranges and values alternate in a flat array. Two pairs, the Master entry from neutral() and
  // the cyan shift, make four elements, with Master first.
  const QJsonArray shifts = json.value(QStringLiteral("adjustments")).toArray();
  ASSERT_EQ(shifts.size(), 4);
  EXPECT_EQ(shifts[0].toString(), QStringLiteral("Master"));
  EXPECT_EQ(HueSaturationSettings::fromJson(json), settings);

  // Works on a copy, so each broken document lacks just the named key and json stays intact for
  // the next one.
  const auto without = [&](const char* key) {
    QJsonObject broken = json;
    broken.remove(QLatin1StringView(key));
    return broken;
  };
  QJsonObject oddPairs = json;
  QJsonArray odd = shifts;
  // A fifth element leaves a range name without its value.
  odd.append(QStringLiteral("Reds"));
  oddPairs[QStringLiteral("adjustments")] = odd;
  QJsonObject unknownRange = json;
  unknownRange[QStringLiteral("range")] = QStringLiteral("Oranges");
  QJsonObject missingField = json;
  // The band has only one of its four edges, which must be an error and not be filled in with
  // defaults.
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
  // Only Reds is present, so reading does not add a Master entry of its own.
  ASSERT_EQ(read.adjustments.size(), 1u);
  EXPECT_EQ(read.adjustments.at(ColorRange::reds), (RangeAdjustment{4, 5, 6}));
  EXPECT_TRUE(read.bands.empty());
  // A range with no stored band falls back to its built-in one, which is why an empty bands array
  // is still usable.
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
  // The layer's plain hue, saturation and lightness become the master shift.
  expected.adjustments[ColorRange::master] = {30, -20, 5};
  EXPECT_EQ(effectiveHueSaturationSettings(layer), expected);
  const HueSaturationSettings stored = withShift(ColorRange::blues, {-40, 10, 0});
  // Once full settings are stored they replace the plain fields entirely; nothing is merged, and
  // colorize from the layer is ignored as well.
  layer.hsvSettings = stored;
  EXPECT_EQ(effectiveHueSaturationSettings(layer), stored);
}

TEST(HueSaturationSettingsTest, CubeShiftsHueSaturationAndLightness) {
  const std::vector<float> neutral = HueSaturationSettings::neutral().makeColorCube();
  ASSERT_EQ(neutral.size(), std::size_t(33 * 33 * 33 * 4));
  // Neutral settings must return every lattice colour unchanged, which also confirms the channel
  // order that entryAt relies on.
  for (int b = 0; b < 33; ++b)
    for (int g = 0; g < 33; ++g)
      for (int r = 0; r < 33; ++r) {
        const std::array<float, 3> e = entryAt(neutral, r, g, b);
        ASSERT_NEAR(e[0], r / 32.0, 1e-6);
        ASSERT_NEAR(e[1], g / 32.0, 1e-6);
        ASSERT_NEAR(e[2], b / 32.0, 1e-6);
      }
  // Half a turn takes red at hue 0 to cyan at hue 180. In the next case the largest and smallest
  // channels are 1 and 0.25, so the grey is 1.25 / 2 = 0.625.
  expectCubeMaps(withShift(ColorRange::master, {180, 0, 0}), {32, 0, 0}, {0, 1, 1});
  // Saturation −100: grey of the lightness (max + min) / 2.
  expectCubeMaps(withShift(ColorRange::master, {0, -100, 0}), {32, 8, 16}, {0.625, 0.625, 0.625});
  expectCubeMaps(withShift(ColorRange::master, {0, 0, 100}), {4, 20, 9}, {1, 1, 1});
  expectCubeMaps(withShift(ColorRange::master, {0, 0, -100}), {4, 20, 9}, {0, 0, 0});
  // A positive shift covers that share of the way to white: 0.5 + (1 − 0.5) × 0.5 = 0.75. In the
  // saturation case below, lightness 0.625 allows 0.375 either side, giving 1 and 0.25.
  expectCubeMaps(withShift(ColorRange::master, {0, 0, 50}), {16, 16, 16}, {0.75, 0.75, 0.75});
  // Saturation +100 saturates colours fully and leaves greys grey.
  expectCubeMaps(withShift(ColorRange::master, {0, 100, 0}), {24, 16, 16}, {1, 0.25, 0.25});
  expectCubeMaps(withShift(ColorRange::master, {0, 100, 0}), {12, 12, 12}, {0.375, 0.375, 0.375});
  // Reds +30: hue 0 moves 30 degrees (to orange), hue 90 not at all.
  expectCubeMaps(withShift(ColorRange::reds, {30, 0, 0}), {32, 0, 0}, {1, 0.5, 0});
  // (0.5, 1, 0) has hue 90, beyond the end of the reds at 45, so its weight is zero.
  expectCubeMaps(withShift(ColorRange::reds, {30, 0, 0}), {16, 32, 0}, {0.5, 1, 0});
  // Greys count as hue 0, where reds weigh 1.
  expectCubeMaps(withShift(ColorRange::reds, {0, 0, -50}), {32, 32, 32}, {0.5, 0.5, 0.5});
  expectCubeMaps(withShift(ColorRange::reds, {0, 0, 50}), {0, 0, 0}, {0.5, 0.5, 0.5});
}

TEST(HueSaturationSettingsTest, ShiftsBlendByBandAndInvertTheEditedRange) {
  const HueSaturationSettings reds = withShift(ColorRange::reds, {30, 0, 0});
  EXPECT_DOUBLE_EQ(reds.adjustment(0).hue, 30);
  // The shift is scaled by the band weight: half of 30 is 15.
  EXPECT_DOUBLE_EQ(reds.adjustment(30).hue, 15);
  EXPECT_DOUBLE_EQ(reds.adjustment(90).hue, 0);

  HueSaturationSettings inverted = reds;
  inverted.range = ColorRange::reds;
  // Inverting uses one minus the weight, for the edited range only. At hue 120 reds then count
  // fully and give 30. At 240 the blue shift of 10 is added with its normal weight, giving 40.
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
  // Black and white have no room for colour at their lightness, so the tint leaves them as they
  // are.
  expectCubeMaps(tint, {0, 0, 0}, {0, 0, 0});
  expectCubeMaps(tint, {32, 32, 32}, {1, 1, 1});
  // Pure blue has lightness 0.5: hue 0 at saturation 0.25 gives (0.625, 0.375, 0.375).
  expectCubeMaps(tint, {0, 0, 32}, {0.625, 0.375, 0.375});
}

TEST(HueSaturationSettingsTest, CacheKeepsEightNewestAndHitsAreShared) {
  // The cache is shared by the whole process, so it is emptied first to make the count independent
  // of earlier tests.
  clearHueSaturationCubeCache();
  // Holding all nine pointers keeps evicted cubes alive. A rebuilt cube therefore cannot land on
  // an old address and pass for a hit.
  std::vector<std::shared_ptr<const std::vector<float>>> cubes;
  for (int i = 0; i < 9; ++i)
    cubes.push_back(withShift(ColorRange::master, {double(i), 0, 0}).colorCube());
  EXPECT_EQ(hueSaturationCubeCacheCount(), 8);
  // Comparing shared pointers compares addresses, so equality means that the cached cube itself
  // was returned and not an equal rebuild.
  EXPECT_EQ(withShift(ColorRange::master, {8, 0, 0}).colorCube(), cubes[8]);
  // The hits come before the lookup of shift 0, because that miss adds a cube and pushes another
  // one out.
  EXPECT_EQ(withShift(ColorRange::master, {1, 0, 0}).colorCube(), cubes[1]);
  EXPECT_NE(withShift(ColorRange::master, {0, 0, 0}).colorCube(), cubes[0])
      << "the first built was pushed out";
  EXPECT_EQ(hueSaturationCubeCacheCount(), 8);
}

TEST(HueSaturationSettingsTest, BandEditsCentreWidenNarrowAndNormalize) {
  const HueBand reds = HueBand::builtIn(ColorRange::reds);
  // The band keeps its shape and turns so that its middle, 0 for reds, lies at 200: 315 + 200 =
  // 515 wraps to 155, and 15 becomes 215.
  EXPECT_EQ(reds.centered(200), (HueBand{155, 185, 215, 245}));
  EXPECT_EQ(reds.centered(0), reds);

  struct Case {
    const char* name;
    bool include;
    double hue;
    HueBand expected;
  } cases[] = {
      {"include inside the core", true, 5, reds},
      {"include beyond the end", true, 60, {315, 345, 60, 90}},
      {"include before the start", true, 290, {260, 290, 15, 45}},
      {"exclude outside the band", false, 100, reds},
      {"exclude equidistant moves the start side", false, 0, {1, 31, 15, 45}},
      {"exclude near the end", false, 40, {315, 345, 9, 39}},
  };
  for (const Case& c : cases) {
    // include and exclude alter the band in place, so each case works on its own copy.
    HueBand band = reds;
    c.include ? band.include(c.hue) : band.exclude(c.hue);
    EXPECT_EQ(band, c.expected) << c.name;
  }

  // The span from 0 to 355 is too wide, and the last edge is pulled back to 350.
  HueBand wide{0, 10, 20, 355};
  wide.normalize();
  EXPECT_EQ(wide, (HueBand{0, 10, 20, 350}));
  // Every edge is brought into one turn: −45 becomes 315, 375 and 735 both become 15, and −315
  // becomes 45.
  HueBand outside{-45, 375, 735, -315};
  outside.normalize();
  EXPECT_EQ(outside, (HueBand{315, 15, 15, 45}));
  // Widening by inclusion never passes 350 degrees.
  HueBand grown{0, 30, 300, 330};
  // The falloff of 30 degrees is kept, so the end moves to 345.
  grown.include(315);
  EXPECT_EQ(grown, (HueBand{0, 30, 315, 345}));
  grown.include(320);
  // Adding 360 before fmod keeps the span positive for a band that crosses 0.
  EXPECT_LE(std::fmod(grown.falloffEnd - grown.falloffStart + 360, 360.0), 350);
}

TEST(HueSaturationSettingsTest, SetEdgeKeepsTheBandValid) {
  // Order is judged by distance forward from the falloff start. For reds that puts the range end
  // 60 degrees on, so a range start at 10 is 55 on and accepted, while 20 is 65 on and refused.
  // Edges may meet, as with the yellow falloff end at 75. The whole band may span up to 350
  // degrees: 15 round to 5 is exactly that and passes, while 50 round to 45 is 355 and fails.
  struct Case {
    const char* name;
    HueBand start;
    HueBandEdge edge;
    // Angles are wrapped into one turn before storing, so −340 is kept as 20 and 360 as 0. NaN is
    // refused.
    double angle;
    bool moves;
    HueBand expected;
  } cases[] = {
      {"rangeStart through 0",
       HueBand::builtIn(ColorRange::reds),
       HueBandEdge::rangeStart,
       10,
       true,
       {315, 10, 15, 45}},
      {"rangeStart past rangeEnd", HueBand::builtIn(ColorRange::reds), HueBandEdge::rangeStart, 20,
       false, HueBand::builtIn(ColorRange::reds)},
      {"falloffStart past rangeStart", HueBand::builtIn(ColorRange::reds),
       HueBandEdge::falloffStart, 350, false, HueBand::builtIn(ColorRange::reds)},
      {"wider than 350", HueBand::builtIn(ColorRange::reds), HueBandEdge::falloffStart, 50, false,
       HueBand::builtIn(ColorRange::reds)},
      {"yellows falloffEnd meets rangeEnd",
       HueBand::builtIn(ColorRange::yellows),
       HueBandEdge::falloffEnd,
       75,
       true,
       {15, 45, 75, 75}},
      {"yellows falloffEnd inside the band", HueBand::builtIn(ColorRange::yellows),
       HueBandEdge::falloffEnd, 40, false, HueBand::builtIn(ColorRange::yellows)},
      {"yellows falloffEnd round to 5",
       HueBand::builtIn(ColorRange::yellows),
       HueBandEdge::falloffEnd,
       5,
       true,
       {15, 45, 75, 5}},
      {"yellows falloffEnd at 360 is 0",
       HueBand::builtIn(ColorRange::yellows),
       HueBandEdge::falloffEnd,
       360,
       true,
       {15, 45, 75, 0}},
      {"magentas falloffEnd at 360",
       HueBand::builtIn(ColorRange::magentas),
       HueBandEdge::falloffEnd,
       360,
       true,
       {255, 285, 315, 0}},
      {"one degree wide", {10, 10, 10, 12}, HueBandEdge::falloffEnd, 11, false, {10, 10, 10, 12}},
      {"negative angle",
       HueBand::builtIn(ColorRange::reds),
       HueBandEdge::rangeEnd,
       -340,
       true,
       {315, 345, 20, 45}},
      {"not a number", HueBand::builtIn(ColorRange::reds), HueBandEdge::rangeEnd,
       std::numeric_limits<double>::quiet_NaN(), false, HueBand::builtIn(ColorRange::reds)},
  };
  for (const Case& c : cases) {
    HueBand band = c.start;
    // The return value tells whether the edge moved; on refusal the band must be left exactly as
    // it was, so a caller can ignore the failure.
    EXPECT_EQ(band.setEdge(c.edge, c.angle), c.moves) << c.name;
    EXPECT_EQ(band, c.expected) << c.name;
  }
}

TEST(HueSaturationSettingsTest, RangeShiftsAndPreparedValues) {
  HueSaturationSettings settings = HueSaturationSettings::neutral();
  settings.range = ColorRange::cyans;
  // Reading a shift that was never set gives zero and must not create an entry, since an added
  // zero entry would make the settings unequal to neutral.
  EXPECT_EQ(settings.saturation(), 0);
  EXPECT_FALSE(settings.adjustments.contains(ColorRange::cyans));
  // The first write creates the entry for the edited range, with the other two numbers at zero;
  // later writes change only their own number.
  settings.setLightness(-20);
  EXPECT_EQ(settings.adjustments.at(ColorRange::cyans), (RangeAdjustment{0, 0, -20}));
  settings.setHue(15);
  EXPECT_EQ(settings.hue(), 15);
  EXPECT_EQ(settings.lightness(), -20);

  // The prepared tint keeps its saturation of 25 in the master entry, its only one, and uses the
  // neutral bands.
  const HueSaturationSettings tint = HueSaturationSettings::colorizeDefault();
  EXPECT_TRUE(tint.colorize);
  EXPECT_EQ(tint.range, ColorRange::master);
  EXPECT_EQ(tint.adjustments.size(), 1u);
  EXPECT_EQ(tint.saturation(), 25);
  EXPECT_EQ(tint.bands, HueSaturationSettings::neutral().bands);
  EXPECT_FALSE(tint.isIdentity());
}

// Unlike the cube, which looks up shifts at whole degrees, this takes the weight at the hue given.
// For 30.5 the weight is 14.5 / 30, so a shift of 30 adds 14.5. Results wrap: 270 + 180 gives 90,
// and 10 − 30 gives 340. In the inverted falloff at 330, half of 40 is added, giving 350.
TEST(HueSaturationSettingsTest, MappedHueFollowsTheWeightsAtTheExactHue) {
  struct Case {
    const char* name;
    HueSaturationSettings settings;
    double hue, mapped;
  };
  HueSaturationSettings invertedReds = withShift(ColorRange::reds, {40, 0, 0});
  invertedReds.range = ColorRange::reds;
  invertedReds.invertRange = true;
  const Case cases[] = {
      {"neutral", HueSaturationSettings::neutral(), 123.5, 123.5},
      {"master half turn", withShift(ColorRange::master, {180, 0, 0}), 270, 90},
      {"master negative", withShift(ColorRange::master, {-30, 0, 0}), 10, 340},
      {"reds falloff, not rounded", withShift(ColorRange::reds, {30, 0, 0}), 30.5, 30.5 + 14.5},
      {"reds outside", withShift(ColorRange::reds, {30, 0, 0}), 90, 90},
      {"inverted reds core", invertedReds, 0, 0},
      {"inverted reds outside", invertedReds, 120, 160},
      {"inverted reds falloff", invertedReds, 330, 350},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(c.settings.mappedHue(c.hue), c.mapped) << c.name;
}

namespace {

/// The lattice rule written out plainly: hue, saturation and lightness of the
/// lattice colour, the shifts of the nearest whole hue, and back.
std::array<float, 3> latticeReference(const HueSaturationSettings& s, int ri, int gi, int bi) {
  const double r = ri / 32.0, g = gi / 32.0, b = bi / 32.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double l = (hi + lo) / 2, d = hi - lo;
  double h = 0, sat = 0;
  if (d > 0) {
    // The largest channel picks the sector, with red winning ties. Magenta (1, 0, 1) gives 60 × −1
    // = −60, which the next step turns into 300.
    h = hi == r ? 60 * ((g - b) / d) : hi == g ? 60 * ((b - r) / d + 2) : 60 * ((r - g) / d + 4);
    if (h < 0)
      h += 360;
    // The divisor cannot be zero here, because lightness 0 or 1 needs all channels equal and then
    // d is 0. The cap absorbs rounding above 1.
    sat = std::min(d / (1 - std::abs(2 * l - 1)), 1.0);
  }
  // fmod keeps the sign of its input, so negative hues need one more turn added.
  const auto wrap = [](double x) {
    const double m = std::fmod(x, 360.0);
    return m < 0 ? m + 360 : m;
  };
  double nh, ns, t;
  if (s.colorize) {
    // Colorize uses one shift for all colours, independent of their hue. Only the lightness of the
    // lattice colour carries over.
    const RangeAdjustment own = s.rangeAdjustment();
    nh = wrap(own.hue);
    ns = std::clamp(own.saturation / 100, 0.0, 1.0);
    t = own.lightness / 100;
  } else {
    // The shift is read at the nearest whole degree, but it is added to the unrounded hue below.
    // The bounds are written as long to match lround, since clamp needs one type throughout.
    const RangeAdjustment shift = s.adjustment(double(std::clamp(std::lround(h), 0L, 360L)));
    nh = wrap(h + shift.hue);
    const double a = shift.saturation / 100;
    // A negative shift scales saturation down. A positive one divides by what remains: 0.4 at +50
    // becomes 0.4 / 0.5 = 0.8, capped at 1. At +100 any coloured point becomes fully saturated
    // while greys stay at 0.
    ns = a < -1 ? 0 : a <= 0 ? sat * (1 + a) : a < 1 ? std::min(sat / (1 - a), 1.0) : sat > 0;
    t = shift.lightness / 100;
  }
  // Positive shifts move towards white and negative ones towards black, so 0.5 at −10 becomes
  // 0.45.
  double nl = t < -1 ? 0 : t >= 1 ? 1 : t >= 0 ? l + (1 - l) * t : l * (1 + t);
  nl = std::clamp(nl, 0.0, 1.0);
  const std::array<double, 3> rgb = hslToRGB(nh, ns, nl);
  // Everything is computed in double and narrowed only here. Rounding earlier could change the
  // last bit and break the exact comparison with the cube.
  return {float(rgb[0]), float(rgb[1]), float(rgb[2])};
}

} // namespace

TEST(HueSaturationSettingsTest, CubeHoldsTheLatticeRuleExactlyInFloat) {
  // Mixes positive and negative shifts, full saturation, overlapping ranges and an inverted edited
  // range, so that many branches of the rule are reached in one cube.
  HueSaturationSettings mixed = withShift(ColorRange::master, {-25, 35, -10});
  mixed.adjustments[ColorRange::greens] = {60, -40, 20};
  mixed.adjustments[ColorRange::reds] = {15, 100, 0};
  mixed.range = ColorRange::greens;
  mixed.invertRange = true;
  HueSaturationSettings tint = HueSaturationSettings::colorizeDefault();
  tint.setLightness(30);
  for (const HueSaturationSettings& settings : {mixed, tint}) {
    const std::vector<float> cube = settings.makeColorCube();
    // Mismatches are counted, so a broken rule gives one number instead of up to 35,937 separate
    // failures.
    int mismatches = 0;
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r) {
          const std::array<float, 3> got = entryAt(cube, r, g, b);
          mismatches += got != latticeReference(settings, r, g, b);
          // The fourth float of each entry must be exactly 1.
          EXPECT_EQ(cube[std::size_t(4 * ((b * 33 + g) * 33 + r) + 3)], 1.0f);
        }
    EXPECT_EQ(mismatches, 0);
  }
  // hslToRGB's sectors, 360 included.
  EXPECT_EQ(hslToRGB(360, 1, 0.5), (std::array<double, 3>{1, 0, 0}));
  // Without saturation the hue has no effect, and all channels equal the lightness.
  EXPECT_EQ(hslToRGB(120, 0, 0.3), (std::array<double, 3>{0.3, 0.3, 0.3}));
  EXPECT_EQ(hslToRGB(240, 1, 0.5), (std::array<double, 3>{0, 0, 1}));
}
