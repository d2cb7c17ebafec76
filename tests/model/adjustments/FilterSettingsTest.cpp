/*
 * Checks the settings shared by the filters: sanitising, the extra margin a filter needs around
 * its input, titles, and conversion into a layer adjustment. One FilterSettings value carries the
 * fields of many filters, and the chosen FilterKind decides which of them are read. Each case
 * starts from default settings and changes only what it names, so the defaults take part in
 * several expected results.
 */
#include "model/adjustments/FilterSettings.h"
#include "model/adjustments/FilterAdjustment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;

namespace {

constexpr double notNumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

} // namespace

TEST(FilterSettingsTest, SanitisingHoldsNumbersToTheirRangesAndRestoresDefaultsForNonNumbers) {
  struct Case {
    const char* name;
    double FilterSettings::*field;
    double given;
    double expected;
  };
  // Non-finite input restores the field's default, whatever its sign: minus infinity as distance
  // gives 10, not the lower limit. Finite input is moved to the nearest end of the range, so
  // refine edges 55 becomes 40, and a value already in range, such as radius 42.5, is left alone.
  const Case cases[] = {
      {"NaN radius", &FilterSettings::radius, notNumber, 5},
      {"infinite angle", &FilterSettings::angle, infinite, 0},
      {"minus infinity distance is the default", &FilterSettings::distance, -infinite, 10},
      {"NaN roundness", &FilterSettings::vignetteRoundness, notNumber, 100},
      {"amount 0", &FilterSettings::amount, 0, 0.1},
      {"reach 0", &FilterSettings::rgbSplitReach, 0, 1},
      {"refine edges 55", &FilterSettings::refineEdges, 55, 40},
      {"shift edge -12", &FilterSettings::shiftEdge, -12, -10},
      {"tonal shadows -150", &FilterSettings::tonalShadows, -150, -100},
      {"radius in range", &FilterSettings::radius, 42.5, 42.5},
      {"distortion 101", &FilterSettings::distortion, 101, 100},
  };
  for (const Case& c : cases) {
    FilterSettings s;
    s.*c.field = c.given;
    // Member access binds tighter than .*, so c.field is read first and then applied to the
    // sanitised copy.
    EXPECT_EQ(s.sanitized().*c.field, c.expected) << c.name;
  }
}

TEST(FilterSettingsTest, SanitisingClampsNestedColoursExposureAndGrainButKeepsWeightsAndCurves) {
  FilterSettings s;
  // Palette components are clamped to 0 to 1 and non-finite ones become 0, so this turns into {1,
  // 0, 0}.
  s.vignetteColor = {2, -1, notNumber};
  s.gradientMap.highlights = {1.5, 0.5, infinite};
  s.exposure = {40, 1, 0};
  // Amount, size and roughness are clamped to 100, 0.5 and 0, while the seed passes through
  // because any change to it would alter the grain pattern.
  s.grain = {500, 0.1, -3, 77};
  // The black and white weight, the colour balance and the curve point at 300 are out of the
  // ordinary on purpose: sanitized() hands them on unchanged, so code that uses them cannot count
  // on it for limits.
  s.blackWhite.reds = 500;
  s.colorBalance.shadowCyanRed = 400;
  s.curves.channels[1] = {{0, 0}, {128, 300}, {255, 255}};
  const FilterSettings t = s.sanitized();
  EXPECT_EQ(t.vignetteColor, (PaletteColor{1, 0, 0}));
  EXPECT_EQ(t.gradientMap.highlights, (PaletteColor{1, 0.5, 0}));
  // Exposure must follow its own type's rule, so the expected value is taken from there and not
  // repeated as numbers.
  EXPECT_EQ(t.exposure, ExposureSettings::sanitized(40, 1, 0));
  EXPECT_EQ(t.grain.amount, 100);
  EXPECT_EQ(t.grain.size, 0.5);
  EXPECT_EQ(t.grain.roughness, 0);
  EXPECT_EQ(t.grain.seed, 77u);
  EXPECT_EQ(t.blackWhite.reds, 500);
  EXPECT_EQ(t.colorBalance, s.colorBalance);
  EXPECT_EQ(t.curves, s.curves);
}

TEST(FilterSettingsTest, MarginsFollowTheKindAndItsSettings) {
  struct Case {
    const char* name;
    FilterKind kind;
    void (*set)(FilterSettings&);
    double expected;
  };
  // The blur figures fit three times the radius plus 2: 10 gives 32, the larger progressive radius
  // 7 gives 23, and bloom's 24 gives 74. Motion blur fits half the distance plus 2, so 30 gives
  // 17. Sharpen and vignette ask for no margin.
  const Case cases[] = {
      {"gaussian radius 10", FilterKind::gaussianBlur, [](FilterSettings& s) { s.radius = 10; },
       32},
      {"gaussian preserving transparency", FilterKind::gaussianBlur,
       [](FilterSettings& s) {
         s.radius = 10;
         // With transparency preserved the same radius needs no margin at all.
         s.preserveTransparency = true;
       },
       0},
      {"motion distance 30", FilterKind::motionBlur, [](FilterSettings& s) { s.distance = 30; },
       17},
      {"progressive takes the larger radius", FilterKind::progressiveBlur,
       [](FilterSettings& s) {
         s.progressiveFrom = 7;
         s.progressiveTo = 3;
       },
       23},
      {"bloom radius 24", FilterKind::bloomGlow, [](FilterSettings&) {}, 74},
      {"rgb split radial", FilterKind::rgbSplit,
       [](FilterSettings& s) {
         // Same distance and blur as the linear case below; the radial switch alone raises the
         // margin from 17 to 32.
         s.rgbSplitRadial = true;
         s.rgbSplitDistance = 10;
         s.rgbSplitBlur = 5;
       },
       32},
      {"rgb split linear", FilterKind::rgbSplit,
       [](FilterSettings& s) {
         s.rgbSplitDistance = 10;
         s.rgbSplitBlur = 5;
       },
       17},
      {"sharpen", FilterKind::sharpen, [](FilterSettings&) {}, 0},
      {"vignette", FilterKind::vignette, [](FilterSettings&) {}, 0},
  };
  for (const Case& c : cases) {
    FilterSettings s;
    c.set(s);
    EXPECT_EQ(filterMargin(c.kind, s), c.expected) << c.name;
  }
}

TEST(FilterSettingsTest, TitlesReadBackExactlyAndOnlyTwoKindsCommitTheirPreview) {
  // Titles are matched character for character, so leaving out the spaces around the slash finds
  // nothing.
  EXPECT_EQ(filterKindFromTitle("Bloom / Glow"), FilterKind::bloomGlow);
  EXPECT_EQ(filterKindFromTitle("Bloom/Glow"), std::nullopt);
  for (FilterKind kind : allFilterKinds()) {
    EXPECT_EQ(filterKindFromTitle(title(kind)), kind);
    EXPECT_EQ(commitsPreparedPreview(kind),
              kind == FilterKind::removeBackground || kind == FilterKind::contentAwareFill);
  }
}

TEST(FilterSettingsTest, SeventeenKindsBackAFilterLayerCarryingTheirValues) {
  int backed = 0;
  for (FilterKind kind : allFilterKinds())
    if (adjustmentKindOf(kind))
      ++backed;
  EXPECT_EQ(backed, 17);
  EXPECT_EQ(adjustmentKindOf(FilterKind::dither), std::nullopt);

  FilterSettings s;
  // Three different numbers show which field each kind reads: blur takes the radius, noise the
  // general amount, and sharpen its own amount of 150 instead of 30.
  s.radius = 12;
  s.amount = 30;
  s.sharpenAmount = 150;
  EXPECT_EQ(filterLayerAdjustment(FilterKind::gaussianBlur, s, 1)->blurRadius, 12);
  // The last argument is the seed and ends up in the noise settings here, and in the grain
  // settings further down.
  const LayerAdjustment noise = *filterLayerAdjustment(FilterKind::addNoise, s, 9);
  EXPECT_EQ(noise.noiseAmount, 30);
  EXPECT_EQ(noise.noiseSeed, 9u);
  EXPECT_EQ(filterLayerAdjustment(FilterKind::sharpen, s, 0)->filterLayerSettings->sharpen->amount,
            150);
  EXPECT_EQ(filterLayerAdjustment(FilterKind::grain, s, 5)->grainSettings->seed, 5u);
  EXPECT_TRUE(filterLayerAdjustment(FilterKind::vignette, s, 0)->isValid());
}
