// The develop settings: defaults, titles, sanitising, the neutral tests and
// the group operations.
#include "model/cameraraw/CameraRawSettings.h"
#include "model/cameraraw/CameraRawPanelState.h"

#include "platform/JsonCoding.h"

#include "support/NonFiniteValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;

using velmora::test::infinity;
using velmora::test::notANumber;

TEST(CameraRawSettingsTest, DefaultsAreNeutralEqualAndHoldTheListedValues) {
  const CameraRawSettings d = CameraRawSettings::defaults();
  EXPECT_EQ(d, CameraRawSettings::defaults());
  EXPECT_TRUE(d.isIdentity());
  // Sanitizing must leave the defaults alone, so a default outside its own limits would fail here.
  EXPECT_EQ(d.sanitized(), d);
  EXPECT_EQ(d.mixer.hue.size(), 8u);
  // Curve points here run from 0 to 1 on both axes, unlike the 0 to 255 points of the curves
  // adjustment.
  EXPECT_EQ(d.curve.rgb, (Curve{{0, 0}, {1, 1}}));
  EXPECT_EQ(d.calibration.process, CameraRawProcessVersion::version6);
  EXPECT_EQ(d.grainSize, 25);
  EXPECT_EQ(d.vignetteFeather, 50);
  EXPECT_EQ(d.optics.purpleHueHigh, 310);
}

TEST(CameraRawSettingsTest, EqualityReachesIntoEveryList) {
  CameraRawSettings a, b;
  b.curve.green = {{0, 0}, {0.5, 0.6}, {1, 1}};
  EXPECT_NE(a, b);
  a.mixer.points.push_back({});
  // Copying first makes the two equal again, so that the flag inside the list element is the only
  // difference left.
  b = a;
  b.mixer.points[0].visualize = true;
  EXPECT_NE(a, b);
}

TEST(CameraRawSettingsTest, TitlesRoundTripAndOtherStringsGiveNothing) {
  EXPECT_EQ(title(CameraRawWhiteBalance::automatic), "Auto");
  EXPECT_EQ(title(CameraRawVignetteStyle::paintOverlay), "Paint Overlay");
  EXPECT_EQ(title(CameraRawProcessVersion::version4), "Version 4");
  EXPECT_EQ(cameraRawValueFromTitle<CameraRawGlowStyle>("Halation"), CameraRawGlowStyle::halation);
  EXPECT_EQ(cameraRawValueFromTitle<CameraRawProcessVersion>("Version 6"),
            CameraRawProcessVersion::version6);
  // A string that matches no title gives an empty optional, which lets the caller choose what to
  // do with it.
  EXPECT_FALSE(cameraRawValueFromTitle<CameraRawProjection>("perspective"));
  EXPECT_EQ(title(CameraRawGroup::mixer), "Color Mixer");
  EXPECT_EQ(title(CameraRawMixerPage::point), "Point Color");
  // The flag says that the group is shown now, so the text offers the opposite action.
  EXPECT_EQ(showGroupHelp(CameraRawGroup::light, true), "Hide Light in the preview");
  EXPECT_EQ(resetGroupHelp(CameraRawGroup::grading), "Reset Color Grading to its defaults");
  EXPECT_TRUE(explanation(CameraRawProcessVersion::version6).startsWith("Current default."));
}

// Each row writes one field of default settings and reads the same field back after sanitizing.
// The limits differ between fields: sharpening goes up to 150, rotation to 45 and exposure to 5.
// Non-finite input gives the field's default, which need not be zero, as the 50 for the vignette
// midpoint and the 100 for profile distortion show.
TEST(CameraRawSettingsTest, NumbersAreClampedAndNonFiniteOnesTakeTheirDefault) {
  struct Case {
    const char* name;
    std::function<void(CameraRawSettings&)> set;
    std::function<double(const CameraRawSettings&)> get;
    double expected;
  };
  const Case cases[] = {
      {"exposure 7", [](auto& s) { s.exposure = 7; }, [](auto& s) { return s.exposure; }, 5},
      {"exposure NaN", [](auto& s) { s.exposure = notANumber; }, [](auto& s) { return s.exposure; },
       0},
      {"vignetteMidpoint NaN", [](auto& s) { s.vignetteMidpoint = notANumber; },
       [](auto& s) { return s.vignetteMidpoint; }, 50},
      {"grainSize -3", [](auto& s) { s.grainSize = -3; }, [](auto& s) { return s.grainSize; }, 0},
      {"glow -infinity", [](auto& s) { s.glow = -infinity; }, [](auto& s) { return s.glow; }, 0},
      {"sharpenRadius NaN", [](auto& s) { s.detail.sharpenRadius = notANumber; },
       [](auto& s) { return s.detail.sharpenRadius; }, 10},
      {"sharpenAmount 200", [](auto& s) { s.detail.sharpenAmount = 200; },
       [](auto& s) { return s.detail.sharpenAmount; }, 150},
      {"profileDistortion NaN", [](auto& s) { s.optics.profileDistortion = notANumber; },
       [](auto& s) { return s.optics.profileDistortion; }, 100},
      {"rotate 60", [](auto& s) { s.geometry.rotate = 60; },
       [](auto& s) { return s.geometry.rotate; }, 45},
      {"vertical 150", [](auto& s) { s.geometry.vertical = 150; },
       [](auto& s) { return s.geometry.vertical; }, 100},
      {"blending NaN", [](auto& s) { s.grading.blending = notANumber; },
       [](auto& s) { return s.grading.blending; }, 50},
      {"wheel saturation 120", [](auto& s) { s.grading.global.saturation = 120; },
       [](auto& s) { return s.grading.global.saturation; }, 100},
      {"mixer band 300", [](auto& s) { s.mixer.luminance[3] = 300; },
       [](auto& s) { return s.mixer.luminance[3]; }, 100},
      {"shadow tint -infinity", [](auto& s) { s.calibration.shadowTint = -infinity; },
       [](auto& s) { return s.calibration.shadowTint; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawSettings s;
    c.set(s);
    EXPECT_EQ(c.get(s.sanitized()), c.expected);
  }
}

TEST(CameraRawSettingsTest, CurveSplitsStayOrderedTwoApart) {
  struct Case {
    double shadow, dark, light;
    double expected[3];
  };
  // For finite splits, shadow is limited first, then dark is pushed to at least shadow + 2 and
  // light to at least dark + 2. In the first row shadow 1 becomes 5, so dark 3 becomes 7 and light
  // 4 becomes 9. In the third, 90 pushes the two tens to 92 and 94. Working in this order matters,
  // because each limit rests on the split already corrected before it.
  const Case cases[] = {{1, 3, 4, {5, 7, 9}},
                        {90, notANumber, notANumber, {90, 50, 75}},
                        {90, 10, 10, {90, 92, 94}},
                        {25, 50, 75, {25, 50, 75}}};
  for (const Case& c : cases) {
    CameraRawCurveSettings curve;
    curve.shadowSplit = c.shadow;
    curve.darkSplit = c.dark;
    curve.lightSplit = c.light;
    const CameraRawCurveSettings s = curve.sanitized();
    EXPECT_EQ(s.shadowSplit, c.expected[0]);
    EXPECT_EQ(s.darkSplit, c.expected[1]);
    EXPECT_EQ(s.lightSplit, c.expected[2]);
  }
}

TEST(CameraRawSettingsTest, PointCurvesArePinnedSortedAndThinned) {
  // A single point cannot form a curve, so the neutral diagonal replaces it.
  EXPECT_EQ(sanitizedCurvePoints({{0.5, 0.5}}), (Curve{{0, 0}, {1, 1}}));
  // Sorted by x, the points start at 0.1 and end at 0.9. Those two are moved to x = 0 and x = 1
  // with y held within 0 to 1, so −1 becomes 0 and 1.2 becomes 1. The point at 0.205 is dropped
  // because it lies only 0.005 after the one at 0.2.
  EXPECT_EQ(sanitizedCurvePoints({{0.2, 0.1}, {0.205, 0.9}, {0.9, 1.2}, {0.1, -1}}),
            (Curve{{0, 0}, {0.2, 0.1}, {1, 1}}));
  // A point with a non-finite coordinate is removed and its neighbours are kept.
  EXPECT_EQ(sanitizedCurvePoints({{0, 0}, {notANumber, 0.3}, {0.5, 0.7}, {1, 1}}),
            (Curve{{0, 0}, {0.5, 0.7}, {1, 1}}));
}

TEST(CameraRawSettingsTest, MixerKeepsEightPointColoursAndOpticsOrdersItsHueRanges) {
  CameraRawSettings s;
  // Ten points are two too many; the list is cut to eight and the first must still be there, with
  // its hue range limited to 180.
  s.mixer.points.resize(10);
  s.mixer.points[0].hueRange = 500;
  // The low end is above the high end on purpose: the two values are exchanged, not clamped to
  // each other.
  s.optics.purpleHueLow = 320;
  s.optics.purpleHueHigh = 280;
  const CameraRawSettings c = s.sanitized();
  EXPECT_EQ(c.mixer.points.size(), 8u);
  EXPECT_EQ(c.mixer.points[0].hueRange, 180);
  EXPECT_EQ(c.optics.purpleHueLow, 280);
  EXPECT_EQ(c.optics.purpleHueHigh, 320);
}

TEST(CameraRawSettingsTest, ShortGuidesAreDroppedAndAloneAdjustNothing) {
  CameraRawGeometrySettings g;
  g.upright = CameraRawUprightMode::guided;
  // This guide is only about 0.007 long, too short to give a direction. Sanitizing removes it, and
  // guided mode with nothing else to go by changes nothing.
  g.guides = {{0.5, 0.5, 0.505, 0.505}};
  EXPECT_TRUE(g.sanitized().guides.empty());
  EXPECT_FALSE(g.isAdjusted());
  // A guide 0.8 wide is long enough to count. Sanitizing above returned a copy, so the short guide
  // is still in the list beside it.
  g.guides.push_back({0.1, 0.5, 0.9, 0.45});
  EXPECT_TRUE(g.isAdjusted());
  // Guides stay stored when the mode is off but no longer have an effect.
  g.upright = CameraRawUprightMode::off;
  EXPECT_FALSE(g.isAdjusted());
  // Neither this projection nor the crop constraint moves pixels by itself.
  g.projection = CameraRawProjection::rectilinear;
  g.constrainCrop = true;
  EXPECT_FALSE(g.isAdjusted());
}

TEST(CameraRawSettingsTest, NeutralTestsCountOnlyWhatChangesPixels) {
  struct Case {
    const char* name;
    std::function<void(CameraRawSettings&)> set;
    bool identity;
  };
  // A setting that only shapes another effect is neutral while that effect has no strength. Grain
  // size needs a grain amount, splits need a region slider and a wheel's hue needs saturation.
  // Skipping work for identical settings depends on these rows, so a new field has to be placed on
  // the right side of them.
  const Case cases[] = {
      {"mode and styles",
       [](auto& s) {
         s.whiteBalance = CameraRawWhiteBalance::automatic;
         s.glowStyle = CameraRawGlowStyle::bloom;
         s.grainSize = 80;
         s.detail.sharpenRadius = 40;
         s.calibration.process = CameraRawProcessVersion::version2;
       },
       true},
      {"splits 40/60/80",
       [](auto& s) {
         s.curve.shadowSplit = 40;
         s.curve.darkSplit = 60;
         s.curve.lightSplit = 80;
       },
       true},
      {"wheel hue alone", [](auto& s) { s.grading.shadows.hue = 200; }, true},
      {"point colour without shifts",
       [](auto& s) {
         // The three zeros after the colour are the shifts. Without a shift the sampled colour and
         // its ranges select pixels but do not alter them.
         s.mixer.points.push_back({120, 0.5, 0.5, 0, 0, 0, 60, 0.2, 0.2, false});
       },
       true},
      {"exposure", [](auto& s) { s.exposure = 0.1; }, false},
      {"point curve",
       [](auto& s) {
         s.curve.blue = {{0, 0.1}, {1, 1}};
       },
       false},
      {"point colour shift",
       [](auto& s) {
         s.mixer.points.push_back({});
         // The same kind of entry stops being neutral as soon as one shift is non-zero.
         s.mixer.points[0].luminanceShift = 5;
       },
       false},
      {"lens profile", [](auto& s) { s.optics.enableLensProfile = true; }, false},
      {"calibration hue", [](auto& s) { s.calibration.greenHue = 3; }, false},
      {"geometry scale", [](auto& s) { s.geometry.scale = 3; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawSettings s;
    c.set(s);
    EXPECT_EQ(s.isIdentity(), c.identity);
  }
}

TEST(CameraRawSettingsTest, AssignGroupTouchesOnlyItsGroup) {
  // Values are changed in several groups at once, so that a reset reaching beyond its own group
  // shows up. Each block below starts from a new copy of these settings, which keeps one reset
  // from hiding the result of another.
  CameraRawSettings edited;
  edited.exposure = 1;
  edited.contrast = 20;
  edited.temperature = 30;
  edited.vibrance = 10;
  edited.whiteBalance = CameraRawWhiteBalance::automatic;
  edited.grainAmount = 40;
  edited.grainSize = 70;
  edited.glowStyle = CameraRawGlowStyle::halation;
  edited.geometry.guides.push_back({0, 0, 1, 1});
  edited.calibration.process = CameraRawProcessVersion::version1;

  CameraRawSettings light = edited;
  light.assignGroup(CameraRawGroup::light, CameraRawSettings::defaults());
  EXPECT_EQ(light.exposure, 0);
  EXPECT_EQ(light.contrast, 0);
  // Temperature and vibrance must keep their edited values, since they lie outside the light
  // group.
  EXPECT_EQ(light.temperature, 30);
  EXPECT_EQ(light.vibrance, 10);

  CameraRawSettings color = edited;
  color.assignGroup(CameraRawGroup::color, CameraRawSettings::defaults());
  // Assigning the group replaces the mode as well as the numbers.
  EXPECT_EQ(color.whiteBalance, CameraRawWhiteBalance::custom);
  EXPECT_EQ(color.temperature, 0);
  EXPECT_EQ(color.exposure, 1);

  CameraRawSettings effects = edited;
  effects.assignGroup(CameraRawGroup::effects, CameraRawSettings::defaults());
  EXPECT_EQ(effects.grainAmount, 0);
  // Assigning defaults also brings the size back to 25, whereas neutralizing the group further
  // down leaves it at 70 and clears only the amount.
  EXPECT_EQ(effects.grainSize, 25);
  EXPECT_EQ(effects.glowStyle, CameraRawGlowStyle::diffusion);

  CameraRawSettings rest = edited;
  // Two groups are reset one after the other on the same copy; the second must not bring back
  // anything from the first.
  rest.assignGroup(CameraRawGroup::geometry, CameraRawSettings::defaults());
  rest.assignGroup(CameraRawGroup::calibration, CameraRawSettings::defaults());
  EXPECT_TRUE(rest.geometry.guides.empty());
  EXPECT_EQ(rest.calibration.process, CameraRawProcessVersion::version6);

  // Switched out of the preview, Color keeps its mode and Effects its styles.
  CameraRawSettings hidden = edited;
  hidden.neutralizeGroup(CameraRawGroup::color);
  hidden.neutralizeGroup(CameraRawGroup::effects);
  EXPECT_EQ(hidden.whiteBalance, CameraRawWhiteBalance::automatic);
  EXPECT_EQ(hidden.temperature, 0);
  EXPECT_EQ(hidden.grainAmount, 0);
  EXPECT_EQ(hidden.grainSize, 70);
}

TEST(CameraRawSettingsTest, CurveRegionsAndNudgedPoints) {
  CameraRawCurveSettings curve;
  // Addresses are compared because the four regions hold equal values by default, so comparing
  // values could not tell them apart. The default splits lie at 0.25, 0.5 and 0.75, and a position
  // right on a split belongs to the region above it, which is why 0.25 gives darks.
  EXPECT_EQ(&curve.parametricRegion(0.2), &curve.shadows);
  EXPECT_EQ(&curve.parametricRegion(0.25), &curve.darks);
  EXPECT_EQ(&curve.parametricRegion(0.74), &curve.lights);
  EXPECT_EQ(&curve.parametricRegion(1), &curve.highlights);
  // The channel number picks the curve, the point nearest to x is moved and the last argument is
  // added to its y. Near 0.3 that is the first point, so 0 + 0.35 = 0.35. The result is a changed
  // copy, so the calls below start again from the default curve.
  EXPECT_EQ(curve.nudgingPoint(0, 0.3, 0.35).rgb, (Curve{{0, 0.35}, {1, 1}}));
  // Halfway between the two points the earlier one moves; y stays within 0 … 1.
  EXPECT_EQ(curve.nudgingPoint(2, 0.5, 2).green, (Curve{{0, 1}, {1, 1}}));
  // Near 0.9 the last point moves down: 1 − 0.25 = 0.75.
  EXPECT_EQ(curve.nudgingPoint(3, 0.9, -0.25).blue, (Curve{{0, 0}, {1, 0.75}}));
}

TEST(CameraRawSettingsTest, GuidesEncodeWithTheirFourKeys) {
  const CameraRawGeometryGuide guide{0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(CameraRawGeometryGuide::fromJson(guide.toJson()), guide);
  QJsonObject missing = guide.toJson();
  // All four keys are required; a guide without one of them is refused, not completed with zero.
  missing.remove("endY");
  EXPECT_THROW(CameraRawGeometryGuide::fromJson(missing), DecodingError);
}

TEST(CameraRawSettingsTest, PointColourKernelValues) {
  // The numbers follow the order of the fields. Hues are divided by 360, so 180 gives 0.5 and the
  // range of 90 gives 0.25. Shifts are divided by 100, so 50 gives 0.5 and −20 gives −0.2. The
  // colour's other parts and their ranges already lie within 0 to 1 and pass through.
  const CameraRawPointColor p{180, 0.5, 0.25, 50, -20, 10, 90, 0.3, 0.6, true};
  const std::array<float, 9> v = p.kernelValues();
  EXPECT_FLOAT_EQ(v[0], 0.5f);
  EXPECT_FLOAT_EQ(v[3], 0.5f);
  EXPECT_FLOAT_EQ(v[4], -0.2f);
  EXPECT_FLOAT_EQ(v[6], 0.25f);
  EXPECT_FLOAT_EQ(v[8], 0.6f);
}
