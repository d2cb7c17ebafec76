#include "model/adjustments/LayerAdjustment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

static LayerAdjustment adjustmentOf(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  return adjustment;
}

TEST(LayerAdjustmentTest, KindsInListOrder) {
  ASSERT_EQ(allAdjustmentKinds.size(), 20u);
  for (std::size_t i = 0; i < allAdjustmentKinds.size(); ++i)
    EXPECT_EQ(static_cast<std::size_t>(allAdjustmentKinds[i]), i);
  EXPECT_EQ(allAdjustmentKinds.front(), AdjustmentKind::hsv);
  EXPECT_EQ(allAdjustmentKinds[12], AdjustmentKind::progressiveBlur);
  EXPECT_EQ(allAdjustmentKinds.back(), AdjustmentKind::reduceNoise);
}

TEST(LayerAdjustmentTest, EqualityComparesKindAndEverySetting) {
  struct Case {
    const char* name;
    std::function<void(LayerAdjustment&)> edit;
  };
  const std::vector<Case> cases = {
      {"kind", [](LayerAdjustment& a) { a.kind = AdjustmentKind::invert; }},
      {"hue of another kind's settings", [](LayerAdjustment& a) { a.hue = 10; }},
      {"colorize", [](LayerAdjustment& a) { a.colorize = true; }},
      {"absent versus default exposure",
       [](LayerAdjustment& a) { a.exposureSettings = ExposureSettings{}; }},
      {"grain seed",
       [](LayerAdjustment& a) {
         a.grainSettings = GrainSettings{25, 1.5, 50, 7};
       }},
      {"gradient map reversed",
       [](LayerAdjustment& a) {
         a.gradientMapSettings = GradientMapSettings{{}, {1, 1, 1}, true};
       }},
      {"black & white tint",
       [](LayerAdjustment& a) {
         a.blackWhiteSettings = BlackWhiteSettings{};
         a.blackWhiteSettings->tint = true;
       }},
      {"colour balance shift",
       [](LayerAdjustment& a) {
         a.colorBalanceSettings = ColorBalanceSettings{};
         a.colorBalanceSettings->midYellowBlue = -5;
       }},
      {"absent versus default blur radius", [](LayerAdjustment& a) { a.blurRadius = 10; }},
      {"noise seed", [](LayerAdjustment& a) { a.noiseSeed = 1; }},
      {"noise gaussian false versus absent", [](LayerAdjustment& a) { a.noiseGaussian = false; }},
  };
  const LayerAdjustment base = adjustmentOf(AdjustmentKind::gaussianBlur);
  EXPECT_EQ(base, adjustmentOf(AdjustmentKind::gaussianBlur));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerAdjustment changed = base;
    c.edit(changed);
    EXPECT_NE(changed, base);
    EXPECT_EQ(changed, LayerAdjustment(changed));
  }
}

TEST(LayerAdjustmentTest, EffectiveSettingsFallBackToDefaults) {
  LayerAdjustment adjustment = adjustmentOf(AdjustmentKind::exposure);
  EXPECT_EQ(adjustment.effectiveExposureSettings(), (ExposureSettings{0, 0, 1}));
  EXPECT_EQ(adjustment.effectiveGrainSettings(), (GrainSettings{25, 1.5, 50, 0}));
  adjustment.exposureSettings = ExposureSettings{1.5, 0.1, 2};
  EXPECT_EQ(adjustment.effectiveExposureSettings(), (ExposureSettings{1.5, 0.1, 2}));
}
