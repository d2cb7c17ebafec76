#include "kernels/develop/CameraRawCalibration.h"

#include "StagePicture.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test::stage;

namespace {

/// The shadow tint as written: HSL, a hue turn for L < 0.35, back to RGB
/// with S clamped.
void shadowTintRule(StagePicture& picture, int version, double shadowTint) {
  const double strength = version <= 1   ? 0.55
                          : version == 2 ? 0.65
                          : version == 3 ? 0.75
                          : version == 4 ? 0.85
                          : version == 5 ? 0.92
                                         : 1.0;
  const double tint = shadowTint / 100 * strength;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      std::uint8_t* p = picture.at(x, y);
      if (p[3] == 0)
        continue;
      double c[3], h, s, l;
      straightOf(p, c);
      hslOf(c, h, s, l);
      if (l < 0.35 && tint != 0) {
        h += 0.06 * tint;
        h -= std::floor(h);
      }
      rgbOfHsl(h, clampUnit(s), l, c);
      for (int k = 0; k < 3; ++k)
        p[k] = storeOf(c[k], p[3]);
    }
}

double hueDegreesOf(const std::uint8_t* p) {
  double c[3], h, s, l;
  straightOf(p, c);
  hslOf(c, h, s, l);
  return h * 360;
}

} // namespace

TEST(CameraRawCalibrationTest, ShadowTintFollowsItsRule) {
  struct Case {
    const char* name;
    int width, height, version;
    double tint;
  };
  const Case cases[] = {
      {"version 1, full tint", 31, 9, 1, 100}, {"version 2", 31, 9, 2, 40},
      {"version 3, negative", 31, 9, 3, -60},  {"version 4", 31, 9, 4, 75},
      {"version 5", 31, 9, 5, -100},           {"version 6, banded", 17, 70, 6, 100},
      {"version 0 counts as 1", 13, 5, 0, 55}, {"version 9 counts as 6", 13, 5, 9, -35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagePicture picture = mixedPicture(c.width, c.height, 3);
    // Darken half of it so the dark branch is taken often.
    for (int y = 0; y < c.height; y += 2)
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < 3; ++k)
          picture.at(x, y)[k] /= 3;
    StagePicture expected = picture;
    shadowTintRule(expected, c.version, c.tint);
    applyShadowTint(picture.bytes.data(), c.width, c.height, picture.rowBytes, c.version, c.tint);
    EXPECT_EQ(differingBytes(picture, expected), 0);
  }
}

// Opaque pixels are told light or grey from their bytes: every red and green
// with blues on both sides of the lightness edge (largest and smallest bytes
// adding up to 178 or 179) and of greyness follow the rule.
TEST(CameraRawCalibrationTest, OpaqueColoursAroundTheLightnessEdgeFollowTheRule) {
  const int blues[] = {0, 1, 88, 89, 90, 91, 178, 179, 180, 255};
  StagePicture picture(256, 256 * int(std::size(blues)));
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < 256; ++x)
      picture.set(x, y, x, y % 256, blues[y / 256], 255);
  StagePicture expected = picture;
  shadowTintRule(expected, 6, 100);
  applyShadowTint(picture.bytes.data(), picture.width, picture.height, picture.rowBytes, 6, 100);
  EXPECT_EQ(differingBytes(picture, expected), 0);
}

TEST(CameraRawCalibrationTest, LightAndGreyPixelsAndZeroTintKeepTheirColour) {
  StagePicture picture(4, 1);
  picture.set(0, 0, 200, 150, 120, 255); // L ≥ 0.35
  picture.set(1, 0, 40, 40, 40, 255);    // dark grey
  picture.set(2, 0, 30, 20, 10, 0);      // transparent: never read
  picture.set(3, 0, 60, 20, 20, 128);    // dark, half transparent
  const StagePicture before = picture;
  applyShadowTint(picture.bytes.data(), 4, 1, picture.rowBytes, 6, 100);
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(picture.at(x, 0)[k], before.at(x, 0)[k]) << x;
  EXPECT_NE(picture.at(3, 0)[1], before.at(3, 0)[1]); // the dark red turned
  EXPECT_EQ(picture.at(3, 0)[3], 128);

  StagePicture untouched = mixedPicture(9, 7);
  StagePicture same = untouched;
  applyShadowTint(same.bytes.data(), 9, 7, same.rowBytes, 6, 0);
  EXPECT_EQ(differingBytes(same, untouched), 0);
  applyShadowTint(same.bytes.data(), 0, 7, same.rowBytes, 6, 100);
  EXPECT_EQ(differingBytes(same, untouched), 0);
}

TEST(CameraRawCalibrationTest, VersionSetsHowFarDarkHuesTurn) {
  struct Case {
    int version;
    double tint, expectedHue;
  };
  // A dark red of hue 0: version 1 turns it by 0.033 turn, version 6 by
  // 0.06 turn, a negative tint the other way through red.
  const Case cases[] = {{1, 100, 11.88}, {6, 100, 21.6}, {6, -100, 360 - 21.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    StagePicture picture(1, 1);
    picture.set(0, 0, 120, 20, 20, 255);
    applyShadowTint(picture.bytes.data(), 1, 1, picture.rowBytes, c.version, c.tint);
    EXPECT_NEAR(hueDegreesOf(picture.at(0, 0)), c.expectedHue, 1.0);
  }
}
