// The colour stages of the develop filter, the tone curve preparation and
// the white-balance search.
#include "render/cameraraw/CameraRawStages.h"
#include "render/cameraraw/CameraRawToneCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::CameraRawTables;

namespace {

using Pairs = std::vector<TableWeight>;

// The order and the pairs of weight 0 count too: a lookup returns its neighbours even when one has
// no share. The size is asserted first so that the loop cannot index past the end of `expected`.
void expectPairs(const Pairs& actual, const Pairs& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].table, expected[i].table);
    EXPECT_NEAR(actual[i].weight, expected[i].weight, 1e-9);
  }
}

} // namespace

TEST(CameraRawStagesTest, RunsAndGridsPickTheirNeighbouringTables) {
  struct Case {
    const char* name;
    Pairs actual;
    Pairs expected;
  };
  // Exposure sits at table 91 + 2 × value, so 0.25 gives 91.5 and splits evenly between 91 and 92.
  // At the top end the pair is 100 and 101 with all weight on 101, which keeps the upper neighbour
  // inside the run. White balance is a grid with nine tables to a row, and the brightness grids
  // have seven; a statistic outside the rows is held at the first or last one.
  const Case cases[] = {
      {"exposure +5", exposurePairs(5), {{100, 0}, {101, 1}}},
      {"exposure -5", exposurePairs(-5), {{81, 1}, {82, 0}}},
      {"exposure 0.25", exposurePairs(0.25), {{91, 0.5}, {92, 0.5}}},
      {"whites 100", runOfNinePairs(102, 100), {{109, 0}, {110, 1}}},
      {"whites -100", runOfNinePairs(102, -100), {{102, 1}, {103, 0}}},
      {"ramp NaN", rampPairs(435, std::nan("")), {{435, 1}, {436, 0}}},
      {"temperature 100 tint -100",
       whiteBalancePairs(100, -100),
       {{63, 0}, {64, 0}, {72, 1}, {73, 0}}},
      {"contrast 10 at 80",
       brightnessGridPairs(138, 10, 80),
       {{141, 0}, {142, 0}, {148, 0.6}, {149, 0.4}}},
      {"statistic below the rows",
       brightnessGridPairs(187, 0, 10),
       {{189, 0}, {190, 1}, {196, 0}, {197, 0}}},
      {"statistic above the rows",
       brightnessGridPairs(187, 0, 250),
       {{224, 0}, {225, 0}, {231, 0}, {232, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPairs(c.actual, c.expected);
  }
}

TEST(CameraRawStagesTest, DevelopStagesSplitAroundTheShadowsStep) {
  CameraRawSettings neutral;
  // No active adjustment means no stages, and baking an empty list yields no grid, so a caller has
  // to test the result.
  EXPECT_TRUE(developStagePairs(neutral, std::nullopt, {}).empty());
  EXPECT_FALSE(bakeGrid(stages(developStagePairs(neutral, std::nullopt, {}))));

  CameraRawSettings s;
  s.whites = 20;
  s.vibrance = -10;
  EXPECT_EQ(stageCountBeforeShadows(s), 0);
  // The flag picks a side of the shadows step: false for the stages before it, true for those
  // after, nullopt for both. Whites and vibrance both belong after it.
  EXPECT_TRUE(developStagePairs(s, false, {}).empty());
  EXPECT_EQ(developStagePairs(s, true, {}).size(), 2u);

  s.calibration.redHue = 5;
  s.exposure = 1;
  s.contrast = 10;
  s.curve.shadows = 30;
  // Of the four adjustments just added, three run before the shadows step and one after it. With
  // whites and vibrance that makes six stages in total.
  EXPECT_EQ(stageCountBeforeShadows(s), 3);
  EXPECT_EQ(developStagePairs(s, std::nullopt, {}).size(), 6u);
  // Stage order matters, because each stage works on the result of the one before. Table 407 lies
  // outside the exposure run of 81 to 101, so exposure is not what comes first.
  EXPECT_EQ(developStagePairs(s, std::nullopt, {})[0][0].table, 407);

  // With refine saturation the regions leave the stages to the curve tables.
  s.curve.refineSaturation = 1;
  EXPECT_EQ(developStagePairs(s, std::nullopt, {}).size(), 5u);
}

TEST(CameraRawStagesTest, MixerAndGradingStages) {
  std::vector<double> hue(8, 0), saturation(8, 0), luminance(8, 0);
  hue[1] = 50;
  luminance[7] = -100;
  // Bands at 0 add no stage, so two moved sliders out of 24 give two stages, hue before luminance.
  // Both values fall exactly on a table, which leaves the second neighbour at weight 0.
  const auto mixer = mixerStagePairs(hue, saturation, luminance);
  ASSERT_EQ(mixer.size(), 2u);
  expectPairs(mixer[0], {{320, 1}, {321, 0}});
  expectPairs(mixer[1], {{373, 1}, {374, 0}});

  CameraRawGradingSettings grading;
  EXPECT_TRUE(gradingStagePairs(grading).empty());
  grading.shadows.saturation = 40;
  grading.shadows.hue = 45;
  const auto stagesOfShadows = gradingStagePairs(grading);
  ASSERT_EQ(stagesOfShadows.size(), 1u);
  // Eight neighbours come from interpolating in three directions. One direction lands on a table,
  // which empties four of them; the others split 0.5 and 0.5, and 0.4 and 0.6, giving weights of
  // 0.2 and 0.3 that add up to 1.
  expectPairs(
      stagesOfShadows[0],
      {{458, 0}, {459, 0}, {461, 0}, {462, 0}, {530, 0.2}, {531, 0.3}, {533, 0.2}, {534, 0.3}});
}

TEST(CameraRawStagesTest, StagesWithoutTablesPassTheColourAtTheirWeight) {
  // With no table data each pair hands the colour on, scaled by its weight. 0.5 + 0.5 = 1, so the
  // colour must come out as it went in.
  const CameraRawStage stage = makeStage({{91, 0.5}, {92, 0.5}}, nullptr);
  double colour[3] = {0.2, 0.4, 0.6};
  applyCameraRawStage(stage, latticeSize, colour);
  EXPECT_NEAR(colour[0], 0.2, 1e-12);
  EXPECT_NEAR(colour[2], 0.6, 1e-12);
  EXPECT_FALSE(neutralWhiteBalance(0.5, 0.4, 0.3, nullptr) && !CameraRawTables::tables());
}

TEST(CameraRawStagesTest, TheWhiteBalanceSearchRecoversTheSettingsThatMadeAGrey) {
  ASSERT_TRUE(CameraRawTables::tables());
  // The colour that the white balance at (40, −20) turns into grey 0.5:
  // each channel of the stage rises with its own input, so bisect it.
  const CameraRawStage stage = makeStage(whiteBalancePairs(40, -20), CameraRawTables::tables());
  double colour[3];
  // Each channel is solved alone with the other two held at 0.5, which works because a channel of
  // this stage depends on its own input.
  for (int c = 0; c < 3; ++c) {
    double lo = 0, hi = 1;
    // A result below 0.5 raises the lower bound, any other lowers the upper one. Sixty halvings of
    // the range 0 to 1 take it down to the limit of a double.
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      double probe[3] = {0.5, 0.5, 0.5};
      probe[c] = mid;
      applyCameraRawStage(stage, latticeSize, probe);
      (probe[c] < 0.5 ? lo : hi) = mid;
    }
    colour[c] = (lo + hi) / 2;
  }
  const auto found = neutralWhiteBalance(colour[0], colour[1], colour[2]);
  ASSERT_TRUE(found);
  // Compared exactly: the search has to return the very settings, not values close to them.
  EXPECT_EQ(found->first, 40);
  EXPECT_EQ(found->second, -20);
  // A colour that is already grey needs no correction, while one with a channel as dark as 0.00005
  // gives no answer.
  EXPECT_EQ(neutralWhiteBalance(0.5, 0.5, 0.5), (std::pair<double, double>{0, 0}));
  EXPECT_FALSE(neutralWhiteBalance(0.5, 0.00005, 0.5));
}

TEST(CameraRawStagesTest, ToneCurveTables) {
  CameraRawCurveSettings curve;
  const CurveTable identity = pointCurveTable(curve.rgb);
  for (int i = 0; i < 256; ++i)
    EXPECT_NEAR(identity[std::size_t(i)], i / 255.0, 1e-6);
  // With all regions at 0 the value must pass through untouched, so this is an exact comparison.
  for (double x : {0.0, 0.3, 1.0})
    EXPECT_EQ(parametricCurveValue(x, curve), x);
  // With the default splits the regions are colour-table stages.
  curve.shadows = 40;
  // The shadows amount must not show up here while the splits are at their defaults, or it would
  // be applied twice: once by the stage and once by the curve.
  EXPECT_EQ(masterCurveTable(curve), pointCurveTable(curve.rgb));
  // Moving any split away from its default makes the fixed colour tables unusable for the regions,
  // so the master curve takes them over. Entry 30 is a dark tone, about 0.12, where the shadows
  // amount lifts it; white stays at 1.
  curve.lightSplit = 80;
  const CurveTable bent = masterCurveTable(curve);
  EXPECT_GT(bent[30], identity[30]);
  EXPECT_NEAR(bent[255], 1, 1e-6);
}

TEST(CameraRawStagesTest, MixerBandWeightsAndHues) {
  // The weight falls off as 1 − distance / 40: 15 degrees from both neighbours gives 0.625 twice.
  // The weights are not scaled to add up to 1.
  const std::array<double, 8> at15 = mixerBandWeights(15);
  EXPECT_DOUBLE_EQ(at15[0], 0.625);
  EXPECT_DOUBLE_EQ(at15[1], 0.625);
  EXPECT_DOUBLE_EQ(at15[2], 0);
  // Distance is measured around the circle, so 350 is 10 degrees from band 0 and weighs 1 − 10 /
  // 40 = 0.75.
  const std::array<double, 8> at350 = mixerBandWeights(350);
  EXPECT_DOUBLE_EQ(at350[0], 0.75);
  EXPECT_DOUBLE_EQ(at350[7], 0);
  EXPECT_EQ(cameraRawMixerBandNames().size(), 8);
  EXPECT_EQ(cameraRawMixerBandNames()[4], "Aquas");
  // Grey has no hue and reports 0. For (1, 0, 0.5) the formula gives −30 degrees, which wraps to
  // 330.
  EXPECT_DOUBLE_EQ(hueOfRGB(0.5, 0.5, 0.5), 0);
  EXPECT_DOUBLE_EQ(hueOfRGB(1, 0, 0.5), 330);
}

TEST(CameraRawStagesTest, BakingCurvesMixerAndGradingChangesTheGrid) {
  CameraRawSettings s;
  // Unlike bakeGrid with no stages, this returns a grid even for neutral settings and no input
  // grid.
  EXPECT_TRUE(bakeColorAdjustments(std::nullopt, s));
  s.curve.rgb = {{0, 0}, {0.5, 0.7}, {1, 1}};
  const std::optional<ColorGrid> grid = bakeColorAdjustments(std::nullopt, s);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), gridFloats);
  // The middle grey lattice point (16, 16, 16) is lifted by the curve.
  const std::size_t middle = ((16 * 33 + 16) * 33 + 16) * 3;
  EXPECT_GT((*grid)[middle], 0.6f);
}
