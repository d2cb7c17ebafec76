/*
 * Checks the numbers drawn from a picture's histogram or from a sampled colour: the drawing
 * ceiling, the automatic level ranges and the ranges set from a black, grey or white sample. The
 * histograms are made by hand so that the expected end points can be read off the spans. In
 * histograms and settings alike, index 0 is the composite and 1 to 3 are the colour channels,
 * which is why loops run from k = 1. Ranges are written as black, gamma, white, output black and
 * output white.
 */
#include "model/adjustments/LevelsAuto.h"
#include "model/adjustments/LevelsHistogram.h"
#include "model/adjustments/LevelsSample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

/// Histograms whose colour channels spread one unit evenly over their own span.
LevelsHistogram spread(std::array<std::pair<int, int>, 3> spans) {
  // Spans are inclusive at both ends, so 20 to 230 fills 211 levels. Each level also adds a third
  // to the composite, which therefore holds 1 where all three spans overlap.
  LevelsHistogram h = emptyLevelsHistogram();
  for (std::size_t k = 0; k < 3; ++k)
    for (int level = spans[k].first; level <= spans[k].second; ++level) {
      h[k + 1][std::size_t(level)] += 1;
      h[0][std::size_t(level)] += 1.0 / 3;
    }
  return h;
}

const LevelRange neutral{};

} // namespace

TEST(LevelsAnalysisTest, DisplayCeilingCases) {
  struct Case {
    const char* name;
    std::vector<double> bins;
    double ceiling;
  };
  // One bin of a million among ones must not set the scale: the expected ceiling is 4, so the
  // other bins stay visible.
  std::vector<double> spike(256, 1.0);
  spike[0] = 1'000'000;
  std::vector<double> onlyEdge(256, 0.0);
  onlyEdge[255] = 7;
  // Only bin 6 holds a usable count, so the ceiling must be its 2.
  std::vector<double> odd(256, 0.0);
  odd[3] = std::numeric_limits<double>::quiet_NaN();
  odd[4] = -5;
  odd[5] = std::numeric_limits<double>::infinity();
  odd[6] = 2;
  const Case cases[] = {
      {"all zero", std::vector<double>(256, 0.0), 0},
      {"empty", {}, 0},
      {"spike at the first bin", spike, 4},
      {"only an end bin", onlyEdge, 7},
      {"non-finite and negative bins ignored", odd, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(histogramDisplayCeiling(c.bins), c.ceiling);
  }
}

TEST(LevelsAnalysisTest, AutoLevelsOnKnownSpreads) {
  const LevelsHistogram even = spread({{{20, 230}, {20, 230}, {20, 230}}});
  const LevelsSettings color = autoLevels(even, LevelsAuto::color);
  // An end level holds 1/211 of its channel, about 0.5 percent, and still has to survive as an end
  // point.
  for (std::size_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(color.ranges[k], (LevelRange{20, 1, 230, 0, 255}));
  }
  EXPECT_EQ(color.ranges[0], neutral);
  const LevelsSettings contrast = autoLevels(even, LevelsAuto::contrast);
  EXPECT_EQ(contrast.ranges[0], (LevelRange{20, 1, 230, 0, 255}));

  const LevelsSettings mixed =
      autoLevels(spread({{{10, 200}, {50, 150}, {30, 250}}}), LevelsAuto::contrast);
  // Contrast uses one range for all channels: the lowest start of 10, 50 and 30 and the highest
  // end of 200, 150 and 250.
  EXPECT_EQ(mixed.ranges[0], (LevelRange{10, 1, 250, 0, 255}));
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_EQ(mixed.ranges[k], neutral);

  // Even spread stretched over its own span has mean 0.5: gamma 1.
  const LevelsSettings neutralMid = autoLevels(even, LevelsAuto::neutral);
  EXPECT_NEAR(neutralMid.ranges[1].gamma, 1, 1e-9);
  // A dark-heavy channel gets its mean lifted to middle grey.
  LevelsHistogram dark = even;
  dark[2][30] += 500;
  const LevelsSettings lifted = autoLevels(dark, LevelsAuto::neutral);
  EXPECT_GT(lifted.ranges[2].gamma, 1);
  EXPECT_EQ(lifted.ranges[1].gamma, neutralMid.ranges[1].gamma);
}

TEST(LevelsAnalysisTest, AutoLevelsWithoutPairsStaysNeutral) {
  // Red sits on level 100 alone, so it offers no separate black and white point and stays neutral
  // while green is still stretched.
  LevelsHistogram flatRed = spread({{{100, 100}, {20, 230}, {20, 230}}});
  LevelsSettings start;
  start.channel = LevelsChannel::red;
  const LevelsSettings color = autoLevels(flatRed, LevelsAuto::color);
  EXPECT_EQ(color.ranges[1], neutral);
  EXPECT_EQ(color.ranges[2], (LevelRange{20, 1, 230, 0, 255}));
  EXPECT_EQ(color.channel, LevelsChannel::rgb);
  for (const LevelsAuto method : allLevelsAutos) {
    SCOPED_TRACE(levelsAutoTitle(method));
    EXPECT_EQ(autoLevels(emptyLevelsHistogram(), method), LevelsSettings{});
  }
}

TEST(LevelsAnalysisTest, SampledLevelsWorkedValues) {
  const LevelsSettings grey = sampledLevels(0.25, 0.25, 0.25, LevelsSample::gray, {});
  // Gamma 2 takes 0.25 to 0.25^(1/2) = 0.5, middle grey.
  for (std::size_t k = 1; k <= 3; ++k)
    EXPECT_NEAR(grey.ranges[k].gamma, 2, 1e-12);
  const LevelsSettings white = sampledLevels(0.8, 0.9, 1.0, LevelsSample::white, {});
  EXPECT_DOUBLE_EQ(white.ranges[1].white, 204);
  EXPECT_DOUBLE_EQ(white.ranges[2].white, 229.5);
  EXPECT_DOUBLE_EQ(white.ranges[3].white, 255);

  LevelsSettings start;
  start.channel = LevelsChannel::blue;
  start.ranges[0] = LevelRange{30, 2, 200, 10, 240};
  start.ranges[1].black = 100; // red's black point lies above the sample
  const LevelsSettings darker = sampledLevels(0.2, 0.2, 0.2, LevelsSample::gray, start);
  // Sampling clears the composite range, which would otherwise shift the sampled result again. Red
  // stays as it was because 0.2 × 255 = 51 lies below its black point of 100.
  EXPECT_EQ(darker.ranges[0], neutral);
  EXPECT_EQ(darker.ranges[1], start.ranges[1]);
  EXPECT_GT(darker.ranges[2].gamma, 1);
  EXPECT_EQ(darker.channel, LevelsChannel::blue);

  const LevelsSettings black = sampledLevels(1.0, 0.0, 0.5, LevelsSample::black, {});
  // A full channel would give 255, but black stops at 254 to leave a level for white above it.
  EXPECT_DOUBLE_EQ(black.ranges[1].black, 254);
  EXPECT_DOUBLE_EQ(black.ranges[2].black, 0);
  EXPECT_DOUBLE_EQ(black.ranges[3].black, 127.5);
}
