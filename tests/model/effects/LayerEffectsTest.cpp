/*
 * Checks the value type that holds a layer's effects: valid ranges, JSON, switching on and off,
 * scaling and equality. Each kind of effect is optional, and inside a present effect enabled is
 * optional as well, with absent meaning on; many cases exist to keep absent, true and false apart.
 * isValid also judges effects that are switched off, while activeOnly removes them. Most tests
 * apply one step to a small set or to fullSet and compare the whole result, so an unwanted change
 * to another field fails too.
 */
#include "model/effects/LayerEffects.h"

#include "model/effects/LayerEffectSelection.h"
#include "platform/JsonCoding.h"

#include "support/NonFiniteValues.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

using velmora::test::infinity;
using velmora::test::notANumber;

// Leaves enabled absent, so tests that need an explicit true or false set it afterwards. The size
// is passed on unchecked, which lets the validity cases use values out of range.
static StrokeEffect stroke(double size) {
  return {std::nullopt, size, 1, 0, 0, 1, false};
}

static ShadowEffect dropShadow(double angle, double distance, double blur) {
  return {std::nullopt, angle, distance, blur, 0, 0, 0, 0.75};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Malformed text is
// reported as a failure and the caller then goes on with an empty object.
static QJsonObject parse(const char* json) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
  EXPECT_TRUE(document.isObject()) << json;
  return document.object();
}

/// One of each kind, every field away from its default.
static LayerEffects fullSet() {
  LayerEffects e;
  e.stroke = StrokeEffect{true, 3, 0.1, 0.2, 0.3, 0.4, true};
  e.shadow = ShadowEffect{false, -45, 12, 4, 0.5, 0.6, 0.7, 0.8};
  e.colorOverlay = ColorOverlayEffect{std::nullopt, 0.25, 0.5, 0.75, 0.9};
  e.innerShadow = InnerShadowEffect{std::nullopt, 120, 3, 2, 0, 0, 0, 0.5};
  e.outerGlow = OuterGlowEffect{true, 8, 1, 1, 0, 0.6};
  e.innerGlow = InnerGlowEffect{false, 2.5, 0, 1, 1, 0.3};
  return e;
}

// The cases mark out the ranges, ends included: sizes and blurs 0 to 500, distances up to 5000,
// angles -360 to 360, colours and opacity 0 to 1. Values are judged as they are, so an angle of
// 360.5 is invalid and is not wrapped to 0.5. Negative zero passes because it compares equal to 0.
TEST(LayerEffectsTest, Validity) {
  struct Case {
    const char* name;
    std::function<void(LayerEffects&)> edit;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"empty set", [](LayerEffects&) {}, true},
      {"stroke size 500", [](LayerEffects& e) { e.stroke = stroke(500); }, true},
      {"stroke size 500.0001", [](LayerEffects& e) { e.stroke = stroke(500.0001); }, false},
      {"stroke size -0", [](LayerEffects& e) { e.stroke = stroke(-0.0); }, true},
      {"stroke size -0.5", [](LayerEffects& e) { e.stroke = stroke(-0.5); }, false},
      {"stroke size infinite", [](LayerEffects& e) { e.stroke = stroke(infinity); }, false},
      {"stroke red NaN",
       [](LayerEffects& e) {
         e.stroke = stroke(10);
         // Each ordering comparison with NaN is false, so a check that only looks for values below
         // 0 or above 1 would let it through. The range has to be tested as something the value
         // must satisfy.
         e.stroke->red = notANumber;
       },
       false},
      {"stroke opacity above 1",
       [](LayerEffects& e) {
         e.stroke = stroke(10);
         e.stroke->opacity = 1.01;
       },
       false},
      {"shadow angle -360", [](LayerEffects& e) { e.shadow = dropShadow(-360, 10, 5); }, true},
      {"shadow angle 360", [](LayerEffects& e) { e.shadow = dropShadow(360, 10, 5); }, true},
      {"shadow angle 360.5", [](LayerEffects& e) { e.shadow = dropShadow(360.5, 10, 5); }, false},
      {"shadow angle -360.5", [](LayerEffects& e) { e.shadow = dropShadow(-360.5, 10, 5); }, false},
      {"shadow distance 5000", [](LayerEffects& e) { e.shadow = dropShadow(0, 5000, 5); }, true},
      {"shadow distance 5001", [](LayerEffects& e) { e.shadow = dropShadow(0, 5001, 5); }, false},
      {"shadow blur 500", [](LayerEffects& e) { e.shadow = dropShadow(0, 10, 500); }, true},
      {"shadow blur 501", [](LayerEffects& e) { e.shadow = dropShadow(0, 10, 501); }, false},
      {"inner shadow distance negative",
       [](LayerEffects& e) {
         e.innerShadow = InnerShadowEffect{std::nullopt, 0, -1, 0, 0, 0, 0, 1};
       },
       false},
      {"inner shadow angle NaN",
       [](LayerEffects& e) {
         e.innerShadow = InnerShadowEffect{std::nullopt, notANumber, 1, 0, 0, 0, 0, 1};
       },
       false},
      {"overlay blue above 1",
       [](LayerEffects& e) {
         e.colorOverlay = ColorOverlayEffect{std::nullopt, 0, 0, 1.5, 1};
       },
       false},
      {"overlay opacity -0",
       [](LayerEffects& e) {
         e.colorOverlay = ColorOverlayEffect{std::nullopt, 0, 0, 0, -0.0};
       },
       true},
      {"outer glow size 501",
       [](LayerEffects& e) { e.outerGlow = OuterGlowEffect{std::nullopt, 501, 0, 0, 0, 1}; },
       false},
      {"inner glow green negative",
       [](LayerEffects& e) { e.innerGlow = InnerGlowEffect{std::nullopt, 5, 0, -0.1, 0, 1}; },
       false},
      {"disabled invalid effect still invalid",
       [](LayerEffects& e) {
         e.stroke = stroke(600);
         // Validity ignores the switch, so an effect cannot hide a bad value by being off. The
         // renderer is more lenient and skips a disabled effect without looking at its size.
         e.stroke->enabled = false;
       },
       false},
      {"full valid set", [](LayerEffects& e) { e = fullSet(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects effects;
    c.edit(effects);
    EXPECT_EQ(effects.isValid(), c.valid);
  }
}

TEST(LayerEffectsTest, JsonRoundTripKeepsEveryField) {
  const LayerEffects original = fullSet();
  // Goes through text, not just a QJsonObject, so that number formatting is covered as well.
  // Equality is exact, which means values such as 0.1 must come back as the same double.
  const QByteArray text = QJsonDocument(original.toJson()).toJson();
  const LayerEffects decoded = LayerEffects::fromJson(QJsonDocument::fromJson(text).object());
  EXPECT_EQ(decoded, original);
}

// An absent enabled must not be written as true: the decoded set would then differ from the
// original, since equality tells the two apart.
TEST(LayerEffectsTest, EncodedKeys) {
  struct Case {
    const char* name;
    LayerEffects effects;
    QJsonObject expected;
  };
  LayerEffects strokeOnly;
  strokeOnly.stroke = stroke(4);
  LayerEffects disabledGlow;
  disabledGlow.outerGlow = OuterGlowEffect{false, 6, 0, 0, 1, 0.5};
  LayerEffects enabledShadow;
  enabledShadow.innerShadow = InnerShadowEffect{true, 90, 2, 1, 0, 0, 0, 1};
  const std::vector<Case> cases = {
      {"empty set writes an empty object", LayerEffects{}, QJsonObject{}},
      {"absent enabled writes no key", strokeOnly,
       parse(R"({"stroke": {"size": 4, "red": 1, "green": 0, "blue": 0, "opacity": 1,
                            "inside": false}})")},
      {"false enabled is written", disabledGlow,
       parse(R"({"outerGlow": {"enabled": false, "size": 6, "red": 0, "green": 0, "blue": 1,
                               "opacity": 0.5}})")},
      {"true enabled is written", enabledShadow,
       parse(R"({"innerShadow": {"enabled": true, "angle": 90, "distance": 2, "blur": 1,
                                 "red": 0, "green": 0, "blue": 0, "opacity": 1}})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Key order does not matter in this comparison, but a surplus or missing key does, so the
    // expected objects list each effect's keys in full.
    EXPECT_EQ(c.effects.toJson(), c.expected);
  }
}

// Only a whole effect and its enabled key may be missing or null. Unknown keys are skipped at both
// levels, so data with additional effects or fields can still be read.
TEST(LayerEffectsTest, DecodingReadsOptionalKeysLeniently) {
  struct Case {
    const char* name;
    const char* json;
    LayerEffects expected;
  };
  LayerEffects drawnOverlay;
  drawnOverlay.colorOverlay = ColorOverlayEffect{std::nullopt, 0.5, 0.5, 0.5, 1};
  LayerEffects keptOff;
  keptOff.shadow = ShadowEffect{false, 30, 10, 5, 0, 0, 0, 1};
  const std::vector<Case> cases = {
      {"no keys gives the empty set", "{}", LayerEffects{}},
      {"null effects are absent", R"({"stroke": null, "innerGlow": null})", LayerEffects{}},
      {"unknown keys are ignored", R"({"bevel": {"depth": 3}, "version": 2})", LayerEffects{}},
      {"missing enabled stays absent",
       R"({"colorOverlay": {"red": 0.5, "green": 0.5, "blue": 0.5, "opacity": 1}})", drawnOverlay},
      {"null enabled stays absent",
       R"({"colorOverlay": {"enabled": null, "red": 0.5, "green": 0.5, "blue": 0.5,
                            "opacity": 1, "extra": "ignored"}})",
       drawnOverlay},
      {"enabled false is kept",
       R"({"shadow": {"enabled": false, "angle": 30, "distance": 10, "blur": 5, "red": 0,
                      "green": 0, "blue": 0, "opacity": 1}})",
       keptOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerEffects decoded = LayerEffects::fromJson(parse(c.json));
    EXPECT_EQ(decoded, c.expected);
  }
  EXPECT_TRUE(LayerEffects::fromJson(QJsonObject{}).isEmpty());
}

// An effect that is off stays in the set and keeps its values, so kinds and contains still report
// it and it can be switched on again. Only isEnabled and activeOnly take the switch into account.
TEST(LayerEffectsTest, DecodedDisabledEffectIsListedButInactive) {
  const LayerEffects decoded = LayerEffects::fromJson(
      parse(R"({"colorOverlay": {"red": 1, "green": 0, "blue": 0, "opacity": 1},
                "outerGlow": {"enabled": false, "size": 6, "red": 0, "green": 0, "blue": 1,
                              "opacity": 0.5}})"));
  EXPECT_TRUE(decoded.isEnabled(LayerEffectKind::colorOverlay));
  EXPECT_TRUE(decoded.contains(LayerEffectKind::outerGlow));
  EXPECT_FALSE(decoded.isEnabled(LayerEffectKind::outerGlow));
  EXPECT_EQ(decoded.kinds(),
            (std::vector{LayerEffectKind::colorOverlay, LayerEffectKind::outerGlow}));
  const LayerEffects active = decoded.activeOnly();
  EXPECT_FALSE(active.outerGlow.has_value());
  EXPECT_EQ(active.colorOverlay, decoded.colorOverlay);
}

// Once an effect is present, each of its keys except enabled is required and must have the right
// JSON type: the number 1 is not accepted for a boolean, nor the string "6" for a number. One bad
// effect fails the whole set, so the valid overlay in the last case is not returned on its own.
TEST(LayerEffectsTest, DecodingFailsOnMissingOrMistypedRequiredKeys) {
  struct Case {
    const char* name;
    const char* json;
  };
  const std::vector<Case> cases = {
      {"stroke without inside",
       R"({"stroke": {"size": 4, "red": 1, "green": 0, "blue": 0, "opacity": 1}})"},
      {"shadow without blur",
       R"({"shadow": {"angle": 30, "distance": 10, "red": 0, "green": 0, "blue": 0,
                      "opacity": 1}})"},
      {"overlay without opacity", R"({"colorOverlay": {"red": 1, "green": 0, "blue": 0}})"},
      {"inner glow without size",
       R"({"innerGlow": {"red": 1, "green": 0, "blue": 0, "opacity": 1}})"},
      {"size as a string",
       R"({"outerGlow": {"size": "6", "red": 0, "green": 0, "blue": 1, "opacity": 0.5}})"},
      {"inside as a number",
       R"({"stroke": {"size": 4, "red": 1, "green": 0, "blue": 0, "opacity": 1,
                      "inside": 1}})"},
      {"enabled as a string",
       R"({"colorOverlay": {"enabled": "no", "red": 1, "green": 0, "blue": 0,
                            "opacity": 1}})"},
      {"effect that is not an object", R"({"innerShadow": [1, 2, 3]})"},
      {"a bad effect beside good ones",
       R"({"colorOverlay": {"red": 1, "green": 0, "blue": 0, "opacity": 1},
           "stroke": {"size": 4}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(LayerEffects::fromJson(parse(c.json)), DecodingError);
  }
}

// The switch applies only to effects that are present; it does not create one, so an absent kind
// leaves the set as it was.
TEST(LayerEffectsTest, SetEnabled) {
  struct Case {
    const char* name;
    LayerEffects start;
    bool flag;
    LayerEffectKind kind;
    LayerEffects expected;
  };
  LayerEffects strokeOnly;
  strokeOnly.stroke = stroke(4);
  LayerEffects strokeOff = strokeOnly;
  strokeOff.stroke->enabled = false;
  // Switching on stores true and does not go back to absent, so this set differs from strokeOnly
  // although both draw the stroke.
  LayerEffects strokeOn = strokeOnly;
  strokeOn.stroke->enabled = true;
  const std::vector<Case> cases = {
      {"absent outer glow leaves the set unchanged", strokeOnly, false, LayerEffectKind::outerGlow,
       strokeOnly},
      {"switching off stores false", strokeOnly, false, LayerEffectKind::stroke, strokeOff},
      {"switching on stores true explicitly", strokeOff, true, LayerEffectKind::stroke, strokeOn},
      {"empty set stays empty", LayerEffects{}, true, LayerEffectKind::innerGlow, LayerEffects{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects effects = c.start;
    effects.setEnabled(c.flag, c.kind);
    EXPECT_EQ(effects, c.expected);
  }
}

// Runs each query over all six kinds, so a kind left out of one of the lookups is noticed.
TEST(LayerEffectsTest, QueriesPerKind) {
  LayerEffects effects = fullSet(); // shadow and inner glow are switched off
  for (LayerEffectKind kind : allLayerEffectKinds) {
    SCOPED_TRACE(rawValue(kind).toStdString());
    const bool off = kind == LayerEffectKind::shadow || kind == LayerEffectKind::innerGlow;
    EXPECT_TRUE(effects.contains(kind));
    EXPECT_EQ(effects.isEnabled(kind), !off);
    EXPECT_EQ(effects.activeOnly().contains(kind), !off);
  }
  EXPECT_FALSE(effects.isEmpty());
  EXPECT_TRUE(LayerEffects{}.isEmpty());
  EXPECT_TRUE(LayerEffects{}.kinds().empty());
  EXPECT_FALSE(LayerEffects{}.contains(LayerEffectKind::stroke));
  EXPECT_FALSE(LayerEffects{}.isEnabled(LayerEffectKind::stroke));
  // kinds lists the two disabled effects as well, and in the order of allLayerEffectKinds.
  EXPECT_EQ(effects.kinds(), std::vector(allLayerEffectKinds.begin(), allLayerEffectKinds.end()));
}

// The effects are assigned in a different order from the expected one, which shows that the result
// follows the kinds' own order. The overlay is off and is listed all the same.
TEST(LayerEffectsTest, KindsFollowKindOrder) {
  LayerEffects effects;
  effects.innerGlow = InnerGlowEffect{std::nullopt, 3, 1, 1, 1, 1};
  effects.stroke = stroke(2);
  effects.colorOverlay = ColorOverlayEffect{false, 0, 0, 0, 1};
  EXPECT_EQ(effects.kinds(), (std::vector{LayerEffectKind::stroke, LayerEffectKind::colorOverlay,
                                          LayerEffectKind::innerGlow}));
}

TEST(LayerEffectsTest, ActiveOnlyRemovesOnlyDisabledEffects) {
  const LayerEffects effects = fullSet();
  LayerEffects expected = effects;
  expected.shadow.reset();
  expected.innerGlow.reset();
  // The remaining effects must be untouched, including enabled: absent stays absent and is not
  // filled in as true.
  EXPECT_EQ(effects.activeOnly(), expected);
  EXPECT_EQ(LayerEffects{}.activeOnly(), LayerEffects{});
}

// Scaling multiplies sizes, distances and blurs and leaves angle, colour, opacity and the switch
// alone. Lengths stop at the largest valid value: 200 × 4 = 800 becomes 500, 2000 × 4 = 8000
// becomes 5000 and 150 × 4 = 600 becomes 500. Without the cap, a valid set could turn invalid by
// being scaled.
TEST(LayerEffectsTest, Scaled) {
  struct Case {
    const char* name;
    double factor;
    LayerEffects start;
    LayerEffects expected;
  };
  LayerEffects big;
  big.stroke = StrokeEffect{false, 200, 0.1, 0.2, 0.3, 0.4, true};
  big.shadow = ShadowEffect{std::nullopt, 135, 2000, 150, 0.2, 0.3, 0.4, 0.5};
  LayerEffects capped;
  capped.stroke = StrokeEffect{false, 500, 0.1, 0.2, 0.3, 0.4, true};
  capped.shadow = ShadowEffect{std::nullopt, 135, 5000, 500, 0.2, 0.3, 0.4, 0.5};

  LayerEffects all = fullSet();
  LayerEffects halved = all;
  // Effects that are off are scaled too, here the drop shadow and inner glow, so they still fit if
  // switched on later. The halves are exact in binary, which allows an exact comparison.
  halved.stroke->size = 1.5;
  halved.shadow->distance = 6;
  halved.shadow->blur = 2;
  halved.innerShadow->distance = 1.5;
  halved.innerShadow->blur = 1;
  halved.outerGlow->size = 4;
  halved.innerGlow->size = 1.25;

  LayerEffects overlayOnly;
  overlayOnly.colorOverlay = ColorOverlayEffect{std::nullopt, 0.3, 0.3, 0.3, 0.3};

  const std::vector<Case> cases = {
      {"by 4 caps at the maxima", 4, big, capped},
      {"by 0.5 halves every length", 0.5, all, halved},
      {"by 1 changes nothing", 1, all, all},
      {"overlay has no length", 10, overlayOnly, overlayOnly},
      {"empty stays empty", 3, LayerEffects{}, LayerEffects{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.start.scaled(c.factor), c.expected);
  }
}

// Equality is strict, field by field and without a tolerance: the neighbouring double of an angle
// already counts as different. The render cache matches effects by value, so an ignored field
// would make it return an outdated image.
TEST(LayerEffectsTest, Equality) {
  struct Case {
    const char* name;
    std::function<void(LayerEffects&)> edit; // applied to a copy of the full set
  };
  const std::vector<Case> cases = {
      {"enabled absent versus true", [](LayerEffects& e) { e.colorOverlay->enabled = true; }},
      {"enabled true versus false", [](LayerEffects& e) { e.stroke->enabled = false; }},
      {"disabled effect versus absent", [](LayerEffects& e) { e.innerGlow.reset(); }},
      {"inside flipped", [](LayerEffects& e) { e.stroke->inside = false; }},
      {"angle differs in the last bit",
       [](LayerEffects& e) { e.shadow->angle = std::nextafter(e.shadow->angle, 0.0); }},
      {"inner shadow blur differs", [](LayerEffects& e) { e.innerShadow->blur += 1; }},
      {"glow colour differs", [](LayerEffects& e) { e.outerGlow->blue = 0.5; }},
  };
  const LayerEffects base = fullSet();
  EXPECT_EQ(base, fullSet());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects changed = base;
    c.edit(changed);
    EXPECT_NE(changed, base);
  }
  // The same effects with `enabled` absent versus true.
  LayerEffects absent;
  absent.stroke = stroke(4);
  LayerEffects on = absent;
  on.stroke->enabled = true;
  // Both sets draw the same stroke, yet they are unequal. Equality therefore answers whether the
  // stored data match, not whether the result looks the same.
  EXPECT_NE(absent, on);
  EXPECT_EQ(absent.isEnabled(LayerEffectKind::stroke), on.isEnabled(LayerEffectKind::stroke));
}

// The table is in the order of allLayerEffectKinds and pins both that order and the raw strings.
// These strings differ from the JSON keys, such as "Color Overlay" beside colorOverlay.
TEST(LayerEffectsTest, KindRawValuesAndTitles) {
  struct Case {
    LayerEffectKind kind;
    const char* raw;
  };
  const std::vector<Case> cases = {
      {LayerEffectKind::stroke, "Stroke"},
      {LayerEffectKind::shadow, "Drop Shadow"},
      {LayerEffectKind::colorOverlay, "Color Overlay"},
      {LayerEffectKind::innerShadow, "Inner Shadow"},
      {LayerEffectKind::outerGlow, "Outer Glow"},
      {LayerEffectKind::innerGlow, "Inner Glow"},
  };
  // This must be an ASSERT, because the loop uses the same index for both lists and would read
  // past the end of the shorter one.
  ASSERT_EQ(cases.size(), allLayerEffectKinds.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(allLayerEffectKinds[i], c.kind);
    EXPECT_EQ(rawValue(c.kind), QString::fromLatin1(c.raw));
    EXPECT_EQ(title(c.kind), QString::fromLatin1(c.raw)); // no translation loaded
    EXPECT_EQ(layerEffectKindFromRawValue(QString::fromLatin1(c.raw)), c.kind);
  }
  // The lookup is exact: other letter case, a trailing space, a JSON key or an empty string gives
  // nullopt and no nearest match.
  for (const char* other : {"shadow", "stroke", "drop shadow", "Drop Shadow ", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(layerEffectKindFromRawValue(QString::fromLatin1(other)), std::nullopt);
  }
}

// A selection is equal only if both layer and kind match, so the same kind of effect on two layers
// counts as two selections.
TEST(LayerEffectsTest, SelectionEquality) {
  const QUuid layer = QUuid::createUuid();
  const LayerEffectSelection selection{layer, LayerEffectKind::outerGlow};
  EXPECT_EQ(selection, (LayerEffectSelection{layer, LayerEffectKind::outerGlow}));
  EXPECT_NE(selection, (LayerEffectSelection{layer, LayerEffectKind::innerGlow}));
  EXPECT_NE(selection, (LayerEffectSelection{QUuid::createUuid(), LayerEffectKind::outerGlow}));
}
