/*
 * Checks how a set of layer effects is read and changed by kind instead of by field. Colours are
 * read and set through the kind, and replaceSlot() copies one kind's effect from another set. An
 * effect that is absent stays absent when its colour is set.
 */
#include "model/effects/LayerEffects.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

LayerEffects sample() {
  LayerEffects e;
  e.stroke = StrokeEffect{false, 3, 0.1, 0.2, 0.3, 1, true};
  e.innerGlow = InnerGlowEffect{std::nullopt, 5, 0.7, 0.8, 0.9, 0.5};
  return e;
}

} // namespace

TEST(LayerEffectSlotsTest, ColorOfEachSlot) {
  LayerEffects e = sample();
  // The sample's stroke is switched off by its first field, yet its colour is still reported.
  EXPECT_EQ(e.color(LayerEffectKind::stroke), (PaletteColor{0.1, 0.2, 0.3}));
  EXPECT_EQ(e.color(LayerEffectKind::innerGlow), (PaletteColor{0.7, 0.8, 0.9}));
  EXPECT_EQ(e.color(LayerEffectKind::shadow), std::nullopt);

  e.setColor(LayerEffectKind::innerGlow, 1, 0, 0.5);
  e.setColor(LayerEffectKind::colorOverlay, 1, 1, 1); // absent: nothing
  EXPECT_EQ(e.color(LayerEffectKind::innerGlow), (PaletteColor{1, 0, 0.5}));
  EXPECT_FALSE(e.colorOverlay);
  EXPECT_EQ(e.stroke, sample().stroke);
}

TEST(LayerEffectSlotsTest, ReplaceSlotCopiesPresenceAndEveryField) {
  for (LayerEffectKind kind : allLayerEffectKinds) {
    SCOPED_TRACE(rawValue(kind).toStdString());
    LayerEffects full;
    full.stroke = StrokeEffect{};
    full.shadow = ShadowEffect{};
    full.colorOverlay = ColorOverlayEffect{};
    full.innerShadow = InnerShadowEffect{};
    full.outerGlow = OuterGlowEffect{};
    full.innerGlow = InnerGlowEffect{};
    LayerEffects emptied = full;
    // Copying from an empty set removes that one effect and leaves the other five.
    emptied.replaceSlot(kind, LayerEffects{});
    EXPECT_EQ(emptied.kinds().size(), 5u);
    EXPECT_FALSE(emptied.contains(kind));
    emptied.replaceSlot(kind, full);
    EXPECT_EQ(emptied, full);
  }
  LayerEffects e;
  e.replaceSlot(LayerEffectKind::stroke, sample());
  EXPECT_EQ(e.stroke, sample().stroke);
  // The sample also has an inner glow, which must not come along with the stroke.
  EXPECT_FALSE(e.innerGlow);
}
