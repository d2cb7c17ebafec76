/*
 * Exercises LayerAdjustment as a plain value: equality, fallback to default settings, range checks
 * and the trip through JSON, then FilterLayerSettings alone, including its exchange of values with
 * FilterSettings. Tables pair a name with a lambda that edits a fresh object, so rows do not
 * depend on one another's order. The JSON tests start from an object that decodes and then change,
 * add or remove a key. A malformed object is expected to surface as DecodingError from fromJson,
 * an out-of-range value as false from isValid.
 */
#include "model/adjustments/LayerAdjustment.h"

#include "model/adjustments/FilterSettings.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

// Sets the kind alone. The optional settings stay empty, which lets the tests tell an absent
// setting from one stored with default values.
static LayerAdjustment adjustmentOf(AdjustmentKind kind) {
  LayerAdjustment adjustment;
  adjustment.kind = kind;
  return adjustment;
}

// Ties the array to the enum: element i must cast to i, so a kind added or moved in just one of
// the two fails here.
TEST(LayerAdjustmentTest, KindsInListOrder) {
  // An assertion that stops the test, since a shorter array would make the read of index 12 below
  // run past its end.
  ASSERT_EQ(allAdjustmentKinds.size(), 20u);
  for (std::size_t i = 0; i < allAdjustmentKinds.size(); ++i)
    EXPECT_EQ(static_cast<std::size_t>(allAdjustmentKinds[i]), i);
  // The loop would still pass if the enum and the array were reordered together; these named
  // positions (0, 12 and 19) would not.
  EXPECT_EQ(allAdjustmentKinds.front(), AdjustmentKind::hsv);
  EXPECT_EQ(allAdjustmentKinds[12], AdjustmentKind::progressiveBlur);
  EXPECT_EQ(allAdjustmentKinds.back(), AdjustmentKind::reduceNoise);
}

TEST(LayerAdjustmentTest, EqualityComparesKindAndEverySetting) {
  struct Case {
    const char* name;
    // Changes the adjustment in place; the loop hands it a copy of the base.
    std::function<void(LayerAdjustment&)> edit;
  };
  // Presence counts for equality. The rows that store a default exposure, a blur radius of 10 or a
  // false flag must differ from the base, which stores nothing there, even where the effective
  // value would be the same.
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
  // The kind stays Gaussian blur in all rows but the first, so settings such as hue or grain must
  // count in the comparison although they belong to other kinds.
  const LayerAdjustment base = adjustmentOf(AdjustmentKind::gaussianBlur);
  EXPECT_EQ(base, adjustmentOf(AdjustmentKind::gaussianBlur));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerAdjustment changed = base;
    c.edit(changed);
    EXPECT_NE(changed, base);
    // Checks the opposite direction with the edited setting present. The comparison of two bases
    // above only covers empty optionals, so an operator that mishandles filled ones would get past
    // it.
    EXPECT_EQ(changed, LayerAdjustment(changed));
  }
}

// The getters return the stored group if there is one and the defaults otherwise. The kind plays
// no part: an exposure adjustment also answers with the grain defaults.
TEST(LayerAdjustmentTest, EffectiveSettingsFallBackToDefaults) {
  LayerAdjustment adjustment = adjustmentOf(AdjustmentKind::exposure);
  EXPECT_EQ(adjustment.effectiveExposureSettings(), (ExposureSettings{0, 0, 1}));
  EXPECT_EQ(adjustment.effectiveGrainSettings(), (GrainSettings{25, 1.5, 50, 0}));
  // All three values differ from the defaults 0, 0, 1, so a getter that ignored the stored group
  // would be noticed.
  adjustment.exposureSettings = ExposureSettings{1.5, 0.1, 2};
  EXPECT_EQ(adjustment.effectiveExposureSettings(), (ExposureSettings{1.5, 0.1, 2}));
}

// ---- Validity ----

TEST(LayerAdjustmentTest, ValidityCoversEveryFieldWhateverTheKind) {
  struct Case {
    const char* name;
    std::function<void(LayerAdjustment&)> edit;
    bool valid;
  };
  // NaN needs its own rows because every ordered comparison with it is false: a check written as
  // "below minimum or above maximum" would accept it.
  const double nan = std::nan("");
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"nothing stored beyond the required fields", [](LayerAdjustment&) {}, true},
      {"hue 360", [](LayerAdjustment& a) { a.hue = 360; }, true},
      {"hue -360", [](LayerAdjustment& a) { a.hue = -360; }, true},
      {"saturation 100", [](LayerAdjustment& a) { a.saturation = 100; }, true},
      {"hue 360.0001", [](LayerAdjustment& a) { a.hue = 360.0001; }, false},
      {"NaN lightness", [nan](LayerAdjustment& a) { a.lightness = nan; }, false},
      {"per-range hue 400",
       [](LayerAdjustment& a) {
         // Starts from the neutral settings so that the reds entry is the only one edited; one bad
         // colour range must fail the whole adjustment.
         a.hsvSettings = HueSaturationSettings::neutral();
         a.hsvSettings->adjustments[ColorRange::reds] = {400, 0, 0};
       },
       false},
      {"a band angle that is infinite",
       [infinity](LayerAdjustment& a) {
         a.hsvSettings = HueSaturationSettings::neutral();
         a.hsvSettings->bands[ColorRange::blues].falloffEnd = infinity;
       },
       false},
      {"three Levels ranges",
       [](LayerAdjustment& a) {
         a.levels = LevelsSettings{};
         // Default settings hold four ranges, so one removal leaves three. A list of the wrong
         // length is invalid rather than being filled up.
         a.levels->ranges.pop_back();
       },
       false},
      {"a Levels range whose white equals its black",
       [](LayerAdjustment& a) {
         a.levels = LevelsSettings{};
         // Equal ends are rejected because the input span would be 100 - 100 = 0.
         a.levels->ranges[2].black = 100;
         a.levels->ranges[2].white = 100;
       },
       false},
      {"a Levels gamma of 9.99",
       [](LayerAdjustment& a) {
         a.levels = LevelsSettings{};
         a.levels->ranges[0].gamma = 9.99;
       },
       true},
      {"a curve of one point",
       [](LayerAdjustment& a) {
         a.curves = CurvesSettings{};
         // A single point does not span anything, so a channel with one point is invalid even
         // though the point itself is an ordinary one.
         a.curves->channels[1] = {{0, 0}};
       },
       false},
      {"exposure 20, offset 0.5",
       [](LayerAdjustment& a) {
         // The fields run exposure, offset, gamma; the next row uses the same order to put 10 in
         // gamma.
         a.exposureSettings = ExposureSettings{20, 0.5, 1};
       },
       true},
      {"gamma 10",
       [](LayerAdjustment& a) {
         a.exposureSettings = ExposureSettings{0, 0, 10};
       },
       false},
      {"a gradient-map component of 1.0000001",
       [](LayerAdjustment& a) {
         // There is no rounding tolerance above 1: an excess of 0.0000001 already fails.
         a.gradientMapSettings = GradientMapSettings{{0, 0, 0}, {1.0000001, 1, 1}, false};
       },
       false},
      {"grain size 0.4",
       [](LayerAdjustment& a) {
         a.grainSettings = GrainSettings{25, 0.4, 50, 0};
       },
       false},
      {"black & white weights -200 and 300",
       [](LayerAdjustment& a) {
         a.blackWhiteSettings = BlackWhiteSettings{};
         // Weights may be negative. Together with the next row this places the upper limit at 300
         // or just above it, but below 300.5.
         a.blackWhiteSettings->reds = -200;
         a.blackWhiteSettings->blues = 300;
       },
       true},
      {"a black & white weight of 300.5",
       [](LayerAdjustment& a) {
         a.blackWhiteSettings = BlackWhiteSettings{};
         a.blackWhiteSettings->cyans = 300.5;
       },
       false},
      {"a colour balance shift of 100.5",
       [](LayerAdjustment& a) {
         a.colorBalanceSettings = ColorBalanceSettings{};
         a.colorBalanceSettings->midMagentaGreen = 100.5;
       },
       false},
      {"a blur radius of 0 on a Curves layer", [](LayerAdjustment& a) { a.blurRadius = 0; }, false},
      {"a NaN blur radius", [nan](LayerAdjustment& a) { a.blurRadius = nan; }, false},
      {"motion angle 90", [](LayerAdjustment& a) { a.motionAngle = 90; }, true},
      {"motion angle 91", [](LayerAdjustment& a) { a.motionAngle = 91; }, false},
      {"motion distance 2000", [](LayerAdjustment& a) { a.motionDistance = 2000; }, true},
      {"noise amount 0", [](LayerAdjustment& a) { a.noiseAmount = 0; }, false},
      {"noise amount 0.1", [](LayerAdjustment& a) { a.noiseAmount = 0.1; }, true},
      {"filter-layer RGB split reach 0.5",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         // The lower limit is 1, not 0; fromFilterSettings raises this same 0.5 to 1 in the last
         // test.
         a.filterLayerSettings->rgbSplitReach = 0.5;
       },
       false},
      {"filter-layer bloom radius 0",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         a.filterLayerSettings->bloomRadius = 0;
       },
       false},
      {"an infinite progressive start",
       [infinity](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         // One infinite coordinate spoils the point, even though the other, 3, is finite.
         a.filterLayerSettings->progressiveStart = QPointF(infinity, 3);
       },
       false},
      {"a sharpen group with radius 0.05",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         // The radius is the second value; the amount of 100 is the same one used in the JSON test
         // below.
         a.filterLayerSettings->sharpen = SharpenLayerSettings{100, 0.05};
       },
       false},
      {"a vignette colour of 1.5",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         a.filterLayerSettings->vignette = VignetteLayerSettings{};
         // Validity has to descend two levels here, from the layer settings through the vignette
         // group into its colour.
         a.filterLayerSettings->vignette->color.green = 1.5;
       },
       false},
      {"a lens threshold of 20",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         a.filterLayerSettings->lens = LensEffectSettings{};
         // Lens settings clamp a threshold of 20 up to 50, so the value lies below the range and
         // the nested group must report it.
         a.filterLayerSettings->lens->threshold = 20;
       },
       false},
      {"every group at its defaults",
       [](LayerAdjustment& a) {
         // Shows that the mere presence of the five groups does no harm, so the failing rows
         // around this one fail because of the value they edit.
         a.filterLayerSettings = FilterLayerSettings{};
         a.filterLayerSettings->vignette = VignetteLayerSettings{};
         a.filterLayerSettings->tonal = TonalLayerSettings{};
         a.filterLayerSettings->lens = LensEffectSettings{};
         a.filterLayerSettings->sharpen = SharpenLayerSettings{};
         a.filterLayerSettings->reduceNoise = ReduceNoiseLayerSettings{};
       },
       true},
      {"a reduce-noise detail of -1",
       [](LayerAdjustment& a) {
         a.filterLayerSettings = FilterLayerSettings{};
         // The detail is the middle value; the 50 on either side is in range, as the defaults row
         // and the round trip use similar positive numbers.
         a.filterLayerSettings->reduceNoise = ReduceNoiseLayerSettings{50, -1, 50};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows run on a Curves adjustment, although few edit its curves. Settings left over from
    // other kinds are stored too, so isValid must not skip them because the kind does not use
    // them.
    LayerAdjustment adjustment = adjustmentOf(AdjustmentKind::curves);
    c.edit(adjustment);
    EXPECT_EQ(adjustment.isValid(), c.valid);
  }
}

// ---- Stored form ----

static QJsonObject requiredOnly(const char* kind) {
  // These five keys are written even when nothing optional is stored. The kind is held as its
  // title, not as the enum's number.
  return {{"kind", kind}, {"hue", 0}, {"saturation", 0}, {"lightness", 0}, {"colorize", false}};
}

TEST(LayerAdjustmentTest, AbsentSettingsStayAbsentThroughTheStoredForm) {
  const LayerAdjustment read = LayerAdjustment::fromJson(requiredOnly("Levels"));
  // Because equality separates absent from default, this fails if decoding fills in default
  // groups.
  EXPECT_EQ(read, adjustmentOf(AdjustmentKind::levels));
  EXPECT_EQ(read.toJson(), requiredOnly("Levels")) << "no optional key is written";
}

TEST(LayerAdjustmentTest, KindMustBeOneOfTheTitles) {
  // Matching is exact: case, a trailing space, spaces around the slash and an empty title each
  // make decoding throw.
  for (const char* kind : {"levels", "Levels ", "LEVELS", "Hue / Saturation", ""}) {
    SCOPED_TRACE(kind);
    EXPECT_THROW(LayerAdjustment::fromJson(requiredOnly(kind)), DecodingError);
  }
  // The positive side: each title must lead back to its own kind, which also means no two kinds
  // can share a title.
  for (AdjustmentKind kind : allAdjustmentKinds) {
    SCOPED_TRACE(adjustmentKindTitle(kind).toStdString());
    // The empty kind is only a placeholder; insert replaces the value under an existing key.
    QJsonObject object = requiredOnly("");
    object.insert("kind", adjustmentKindTitle(kind));
    EXPECT_EQ(LayerAdjustment::fromJson(object).kind, kind);
  }
}

TEST(LayerAdjustmentTest, EverySettingOfOtherKindsTravelsThroughTheStoredForm) {
  // Fills settings of many kinds on one Curves adjustment. Decoding must restore them all, so
  // switching kinds does not cost the user values that the current kind ignores.
  LayerAdjustment a = adjustmentOf(AdjustmentKind::curves);
  a.hue = -40;
  a.saturation = 12.5;
  a.colorize = true;
  a.hsvSettings = HueSaturationSettings::neutral();
  a.hsvSettings->adjustments[ColorRange::greens] = {10, -20, 5};
  a.levels = LevelsSettings{};
  a.levels->channel = LevelsChannel::green;
  a.levels->ranges[2] = {10, 1.3, 240, 5, 250};
  a.curves = CurvesSettings{};
  a.curves->channels[3] = {{0, 10}, {128, 140}, {255, 250}};
  a.exposureSettings = ExposureSettings{1.5, -0.1, 2.2};
  a.gradientMapSettings = GradientMapSettings{{0.1, 0.2, 0.3}, {0.9, 0.8, 0.7}, true};
  // This seed exceeds 2,147,483,647, the largest signed 32-bit integer, so reading it back through
  // a signed int would break the comparison.
  a.grainSettings = GrainSettings{40, 3, 20, 4'000'000'000u};
  a.blackWhiteSettings = BlackWhiteSettings{};
  a.blackWhiteSettings->tint = true;
  a.colorBalanceSettings = ColorBalanceSettings{};
  a.colorBalanceSettings->highlightYellowBlue = -30;
  a.blurRadius = 4.5;
  a.motionAngle = -30;
  a.motionDistance = 120;
  a.noiseAmount = 55;
  a.noiseGaussian = true;
  // A stored false must come back as false and not as absent, since the two compare unequal.
  a.noiseMonochromatic = false;
  // The largest unsigned 32-bit value. A JSON number held as a double keeps it exactly, as doubles
  // represent whole numbers up to 2^53 without loss.
  a.noiseSeed = 4'294'967'295u;
  a.filterLayerSettings = FilterLayerSettings{};
  a.filterLayerSettings->progressiveStart = QPointF(10.25, -3);
  a.filterLayerSettings->rgbSplitCenter = QPointF(500, 300);
  a.filterLayerSettings->vignette = VignetteLayerSettings{20, {0.5, 0.25, 0}, 40, -20, 70, 10};
  a.filterLayerSettings->tonal = TonalLayerSettings{30, 8, -10, 0, 10};
  a.filterLayerSettings->lens = LensEffectSettings{};
  a.filterLayerSettings->lens->effect = LensEffect::bokeh;
  a.filterLayerSettings->sharpen = SharpenLayerSettings{150, 2.5};
  a.filterLayerSettings->reduceNoise = ReduceNoiseLayerSettings{10, 20, 30};

  const QJsonObject stored = a.toJson();
  EXPECT_EQ(LayerAdjustment::fromJson(stored), a);
  // Through text, as a manifest holds it.
  const QByteArray text = QJsonDocument(stored).toJson();
  // Printing and reparsing digits could alter fractions such as 0.1 or the large seeds, which the
  // in-memory trip above cannot reveal.
  EXPECT_EQ(LayerAdjustment::fromJson(QJsonDocument::fromJson(text).object()), a);
  EXPECT_EQ(stored.value("filterLayerSettings").toObject().value("rgbSplitCenter").toArray(),
            QJsonArray({500, 300}))
      << "points as [x, y]";
}

TEST(LayerAdjustmentTest, FilterLayerSettingsNeedTheirKeysAndKeepAbsentGroupsAbsent) {
  // The default object serves as the valid starting point; each failing case below copies it and
  // spoils one entry.
  const QJsonObject full = FilterLayerSettings{}.toJson();
  EXPECT_EQ(FilterLayerSettings::fromJson(full), FilterLayerSettings{});
  EXPECT_FALSE(FilterLayerSettings::fromJson(full).lens) << "no lens group";
  EXPECT_FALSE(full.contains("progressiveStart"));
  EXPECT_FALSE(full.contains("vignette"));

  // Absent points and groups are legal, but these plain settings are required: removing one throws
  // instead of restoring a default. LensEffectSettings differs, as it reads missing keys as
  // defaults.
  for (const char* key : {"progressiveFrom", "progressiveRadial", "bloomRadius", "rgbSplitReach"}) {
    SCOPED_TRACE(key);
    QJsonObject missing = full;
    missing.remove(key);
    EXPECT_THROW(FilterLayerSettings::fromJson(missing), DecodingError);
  }
  QJsonObject partialGroup = full;
  // A group may be left out as a whole but not in part: a sharpen amount without its radius
  // throws.
  partialGroup.insert("sharpen", QJsonObject{{"amount", 100}});
  EXPECT_THROW(FilterLayerSettings::fromJson(partialGroup), DecodingError);
  QJsonObject wrongType = full;
  // The string "40" is not converted to a number.
  wrongType.insert("bloomAmount", "40");
  EXPECT_THROW(FilterLayerSettings::fromJson(wrongType), DecodingError);
  QJsonObject badPoint = full;
  // A point needs both coordinates, so an array of one is refused.
  badPoint.insert("rgbSplitCenter", QJsonArray{1});
  EXPECT_THROW(FilterLayerSettings::fromJson(badPoint), DecodingError);

  // A decoding failure inside is a failure of the whole adjustment.
  QJsonObject adjustment = requiredOnly("RGB Split");
  // The broken group is for sharpening while the kind is RGB Split, so decoding does not skip
  // groups that the kind has no use for.
  adjustment.insert("filterLayerSettings", partialGroup);
  EXPECT_THROW(LayerAdjustment::fromJson(adjustment), DecodingError);
  QJsonObject grain = requiredOnly("Grain");
  grain.insert("grainSettings", QJsonObject{{"amount", 25}, {"size", 1.5}, {"roughness", 50}});
  EXPECT_THROW(LayerAdjustment::fromJson(grain), DecodingError) << "grain without its seed";
}

TEST(LayerAdjustmentTest, FilterLayerEqualityIsExactForPoints) {
  FilterLayerSettings a, b;
  a.progressiveStart = QPointF(100, 100);
  // The points differ by 0.0000000001 in x alone; even a move that small has to register as a
  // change.
  b.progressiveStart = QPointF(100.0000000001, 100);
  EXPECT_NE(a, b) << "QPointF's own comparison would call these equal";
  b.progressiveStart = a.progressiveStart;
  EXPECT_EQ(a, b);
  // A missing point is also unequal to a present one, whatever its coordinates.
  b.progressiveStart.reset();
  EXPECT_NE(a, b);
}

TEST(LayerAdjustmentTest, FilterSettingsTakeTheLayerValuesAndGiveThemBackClamped) {
  FilterSettings base;
  // Gives the base a point that the layer lacks, so the result shows whether absence overwrites
  // it.
  base.progressiveStart = QPointF(1, 2);
  base.vignetteAmount = 77;
  base.sharpenRadius = 3;

  FilterLayerSettings layer;
  layer.bloomAmount = 60;
  layer.rgbSplitCenter = QPointF(5, 6);
  // Five different numbers reveal swapped fields: the radius is second (20) and the highlights
  // last (50).
  layer.tonal = TonalLayerSettings{10, 20, 30, 40, 50};
  layer.vignette.reset();
  // Three rules meet here: plain values overwrite the base, points overwrite it even when absent,
  // and groups overwrite it only when present.
  const FilterSettings applied = layer.applyTo(base);
  EXPECT_EQ(applied.bloomAmount, 60);
  EXPECT_FALSE(applied.progressiveStart) << "an absent point is written as absent";
  EXPECT_EQ(applied.rgbSplitCenter, QPointF(5, 6));
  EXPECT_EQ(applied.vignetteAmount, 77) << "an absent group leaves its fields";
  EXPECT_EQ(applied.sharpenRadius, 3);
  EXPECT_EQ(applied.tonalRadius, 20);
  EXPECT_EQ(applied.tonalHighlights, 50);

  FilterSettings beyond;
  beyond.bloomRadius = 500;
  // The angle is clamped, not wrapped: -720 becomes -180, where wrapping by full turns would give
  // 0.
  beyond.rgbSplitAngle = -720;
  // NaN has no nearest limit, so it is replaced by the default of 20, unlike the finite values,
  // which move to the closest bound (500 becomes 150).
  beyond.progressiveTo = std::nan("");
  beyond.rgbSplitReach = 0.5;
  beyond.progressiveEnd = QPointF(7, 8);
  const FilterLayerSettings captured = FilterLayerSettings::fromFilterSettings(beyond);
  EXPECT_EQ(captured.bloomRadius, 150);
  EXPECT_EQ(captured.rgbSplitAngle, -180);
  EXPECT_EQ(captured.progressiveTo, 20) << "not finite: the default";
  EXPECT_EQ(captured.rgbSplitReach, 1);
  EXPECT_EQ(captured.progressiveEnd, QPointF(7, 8));
  // Capturing does not build a vignette group out of the flat vignette fields.
  EXPECT_FALSE(captured.vignette);
  // Ties the two sets of limits together: whatever the capture clamps to must also satisfy
  // isValid.
  EXPECT_TRUE(captured.isValid());
}
