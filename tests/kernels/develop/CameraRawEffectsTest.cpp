/*
 * Holds applyCameraRawEffects to a slow reference that works on whole planes. effectsRule first
 * gathers what needs the whole picture, namely smoothed luma for texture and clarity, a blurred
 * glow map and the airlight for dehaze, all from the untouched pixels. A second pass then applies
 * texture and clarity, dehaze, glow and vignette to each pixel in that order, each on the colour
 * the last one made. The tests compare the two byte for byte over many settings, then check radii,
 * limits and neutral cases with small pictures.
 */
#include "kernels/develop/CameraRawEffects.h"

#include "PlaneRules.h"
#include "StagePicture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace velmora;
using namespace velmora::test::stage;

namespace {

// Takes an sRGB-encoded channel to linear light. encode goes back and clamps to 0..1, which also
// keeps pow away from negative values.
double decode(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double encode(double c) {
  if (c <= 0)
    return 0;
  if (c >= 1)
    return 1;
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

/// The effects stage as written, one step after the other on whole planes.
void effectsRule(StagePicture& pic, const CameraRawEffectsSettings& s) {
  const int w = pic.width, h = pic.height;
  if (w == 0 || h == 0)
    return;
  if (s.glow <= 0 && s.texture == 0 && s.clarity == 0 && s.dehaze == 0 && s.vignetteAmount == 0)
    return;
  // Transparent pixels keep luma 0 here and so enter the smoothed planes as black. A plane that
  // stays empty marks its step as off in the pixel loop.
  Plane lum(std::size_t(w) * h, 0.0f), small, large, glowMap;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pic.at(x, y)[3] != 0) {
        double c[3];
        straightOf(pic.at(x, y), c);
        lum[std::size_t(y) * w + x] = float(lumaOf(c));
      }
  const int longer = std::max(w, h);
  if (s.texture != 0)
    small = guidedRule(lum, w, h, std::max(int(std::round(longer * 8.0 / 1456)), 1));
  if (s.clarity != 0)
    large = guidedRule(lum, w, h, std::max(int(std::round(longer * 32.0 / 1456)), 2));
  if (s.glow > 0) {
    // Glow comes from luma above a threshold that climbs from 0.55 at range 0 to 0.95 at range
    // 100. The source rises from 0 at the threshold to 1 at white: at range 10 the threshold is
    // 0.59, so luma 0.795 gives 0.5.
    const float k = float(s.glowRange) / 100.0f * 0.4f + 0.55f;
    const float span = std::max(1.0f - k, 0.05f);
    Plane source(lum.size());
    for (std::size_t i = 0; i < lum.size(); ++i)
      source[i] = std::clamp((lum[i] - k) / span, 0.0f, 1.0f);
    // The radius is floored at 1 both before and after scaling, and capped at 64 last. A spread of
    // 40 in style 0 gives 5 * 1.4 = 7, or 3.5 at half scale, which rounds to 4.
    double r = std::max((s.glowStyle == 1 ? 2 : 5) * (s.glowSpread / 100 + 1), 1.0);
    if (s.scale > 0)
      r = std::max(r * s.scale, 1.0);
    glowMap = boxRule(source, w, h, int(std::round(std::min(r, 64.0))));
  }
  std::array<double, 3> air{1, 1, 1};
  if (s.dehaze != 0) {
    // The airlight is the mean colour of the brightest pixels. This histogram of luma, rounded to
    // 0..255, finds how bright that is; pixels count by their alpha, so a half transparent one
    // adds about half.
    std::array<double, 256> bins{};
    double total = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (const std::uint8_t* p = pic.at(x, y); p[3] != 0) {
          double c[3];
          straightOf(p, c);
          bins[std::size_t(std::lround(lumaOf(c) * 255))] += p[3] / 255.0;
          total += p[3] / 255.0;
        }
    int v = 0;
    double running = 0;
    // Walks down from white until at least 1% of the total weight is gathered; setting v ends the
    // loop. If levels 255 to 1 hold less than that, v stays 0 and every pixel with alpha counts
    // towards the airlight.
    for (int i = 255; i >= 1 && v == 0; --i)
      if ((running += bins[std::size_t(i)]) >= 0.01 * total)
        v = i;
    double sum[4] = {0, 0, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (const std::uint8_t* p = pic.at(x, y); p[3] != 0) {
          double c[3];
          straightOf(p, c);
          if (std::lround(lumaOf(c) * 255) < v)
            continue;
          for (int k = 0; k < 3; ++k)
            sum[k] += p[3] / 255.0 * c[k];
          sum[3] += p[3] / 255.0;
        }
    // With no visible pixel the sums are 0, and the airlight stays white instead of dividing by
    // zero.
    if (sum[3] != 0)
      air = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
  }
  const double warmth = s.glowWarmth / 100;
  // Without warmth, halation adds red, green and blue as 1, 0.35, 0.2 and the other styles as
  // 0.75, 0.6, 0.75. More warmth takes blue away in either case.
  const std::array<double, 3> glowWeight =
      s.glowStyle == 2
          ? std::array<double, 3>{1, 0.35 - 0.3 * warmth, 0.2 - 0.2 * warmth}
          : std::array<double, 3>{0.75 + 0.25 * warmth, 0.6 + 0.2 * warmth, 0.75 - 0.6 * warmth};
  const double intensity = s.glowStyle == 1 ? 1.4 : 1.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = pic.at(x, y);
      if (p[3] == 0)
        continue;
      const std::size_t i = std::size_t(y) * w + x;
      double c[3];
      straightOf(p, c);
      const double luma = lumaOf(c);
      // Texture and clarity each add a share of the luma's difference from its smoothed plane.
      // Both read the luma from before any change and are applied as one sum, so neither sees the
      // other's result. The channels are then scaled by one factor, which keeps their proportions
      // unless one clips.
      double e = 0;
      if (!small.empty())
        e += s.texture / 100 * (s.texture > 0 ? 0.6 : 0.5) * (luma - small[i]);
      if (!large.empty())
        e += s.clarity / 100 * (s.clarity > 0 ? 0.85 : 0.5) * (luma - large[i]);
      if (e != 0) {
        const double target = clampUnit(luma + e);
        if (std::fabs(target - luma) >= 1e-8) {
          if (luma < 1e-8) {
            if (target > luma)
              c[0] = c[1] = c[2] = target;
          } else {
            for (double& v : c)
              v = clampUnit(v * (target / luma));
          }
        }
      }
      const double d = s.dehaze / 100;
      if (d < 0) {
        // Negative dehaze mixes in airlight, at most 30%: at -70 the share is 0.3 * 0.7^1.3, about
        // 0.19.
        const double u = 0.3 * std::pow(-d, 1.3);
        for (int k = 0; k < 3; ++k)
          c[k] = clampUnit(c[k] * (1 - u) + u * air[k]);
      } else if (d > 0) {
        // The smallest channel relative to the airlight tells how hazy the pixel is. Air channels
        // are floored at 0.001 so that a black one cannot divide by zero, and the ratio is capped
        // at 1 for pixels brighter than the air.
        const double dark =
            std::min({c[0] / std::max(air[0], 0.001), c[1] / std::max(air[1], 0.001),
                      c[2] / std::max(air[2], 0.001), 1.0});
        const double t = std::max(1 - 0.7 * d * dark, 0.5);
        for (int k = 0; k < 3; ++k)
          c[k] = clampUnit(air[k] + (c[k] - air[k]) / t);
      }
      if (!glowMap.empty()) {
        const double g = intensity * s.glow / 100 * glowMap[i];
        for (int k = 0; k < 3; ++k)
          c[k] = clampUnit(c[k] + g * glowWeight[k]);
      }
      if (s.vignetteAmount != 0) {
        const double vx = 2 * (x + 0.5) / w - 1, vy = 2 * (y + 0.5) / h - 1;
        // The distance is 0 in the middle and close to 1 at the corners. A roundness of -100 moves
        // it halfway to the square distance, so the middle of a side goes from about 0.71 to 0.85;
        // a roundness of 0 or more leaves it round.
        const double round = std::hypot(vx, vy) / std::sqrt(2.0);
        const double dist = round + (std::max(std::fabs(vx), std::fabs(vy)) - round) *
                                        (1 - std::min(s.vignetteRoundness + 100, 100.0) / 100) *
                                        0.5;
        // The effect starts at a distance set by the midpoint and is full one feather further out:
        // midpoint 20 and feather 40 give 0.259 * 0.85 = 0.22 and 0.62. The feather's floor of
        // 0.05 prevents a division by zero.
        const double t = std::clamp((dist - (s.vignetteMidpoint + 5.9) / 100 * 0.85) /
                                        std::max(s.vignetteFeather / 100, 0.05),
                                    0.0, 1.0);
        const double ev = t * t * (3 - 2 * t);
        const double a = s.vignetteAmount / 100;
        if (s.vignetteStyle == 0 && ev > 0) {
          double lin[3] = {decode(c[0]), decode(c[1]), decode(c[2])};
          if (a < 0) {
            const double k = std::pow(-a, 1.43);
            // Rises from 0 at luma 0.45 to 1 at white and weakens the darkening in bright areas.
            // With the highlights setting at 100, a white pixel gets exponent 0 and factor 1, so
            // it is not darkened at all.
            const double hl = std::clamp((lumaOf(c) - 0.45) / 0.55, 0.0, 1.0);
            const double factor =
                std::exp((1 - 0.3 * hl) * (1 - s.vignetteHighlights / 100 * hl) * (-5.8 * k * ev));
            for (double& v : lin)
              v *= factor;
          } else {
            // Lightening moves each linear channel part of the way to 1. For amounts below 100 the
            // power of ev is above 1, which holds the effect back towards the middle.
            const double k = std::pow(a, 0.85) * std::pow(ev, 1 + 1.5 * (1 - a));
            for (double& v : lin)
              v = v + (1 - v) * k;
          }
          for (int k = 0; k < 3; ++k)
            c[k] = encode(lin[k]);
        } else {
          // The other styles work on the encoded values, without going through linear light. Style
          // 0 also lands here when ev is 0, where hv is 0 and the colour passes unchanged.
          const double hv = a * ev;
          for (double& v : c)
            v = hv < 0 ? v * (1 + hv) : hv > 0 ? v + (1 - v) * hv : v;
          // Style 1 also pulls the colour towards its luma, by up to 75% at full strength; style 2
          // does without this.
          if (s.vignetteStyle == 1 && ev > 0) {
            const double luma2 = lumaOf(c);
            for (double& v : c)
              v = clampUnit(luma2 + (v - luma2) * (1 - 0.75 * ev * std::fabs(a)));
          }
        }
      }
      for (int k = 0; k < 3; ++k)
        p[k] = storeOf(c[k], p[3]);
    }
}

CameraRawEffectsSettings none() {
  return {};
}

} // namespace

TEST(CameraRawEffectsTest, StageFollowsItsRule) {
  struct Case {
    const char* name;
    CameraRawEffectsSettings s;
  };
  std::vector<Case> cases;
  // Each case starts from fresh settings, so nothing carries over from the one before.
  auto add = [&](const char* name, auto change) {
    CameraRawEffectsSettings s = none();
    change(s);
    cases.push_back({name, s});
  };
  add("texture up", [](auto& s) { s.texture = 70; });
  add("texture down", [](auto& s) { s.texture = -50; });
  add("clarity up", [](auto& s) { s.clarity = 80; });
  add("clarity down with texture", [](auto& s) { s.clarity = -60, s.texture = 30; });
  add("dehaze", [](auto& s) { s.dehaze = 100; });
  add("add haze", [](auto& s) { s.dehaze = -70; });
  add("diffusion glow", [](auto& s) { s.glow = 80, s.glowRange = 10, s.glowSpread = 40; });
  add("bloom glow at half scale",
      [](auto& s) { s.glow = 60, s.glowStyle = 1, s.glowWarmth = 50, s.scale = 0.5; });
  add("halation", [](auto& s) { s.glow = 100, s.glowStyle = 2, s.glowWarmth = -40; });
  add("highlight-priority darkening", [](auto& s) {
    s.vignetteAmount = -80, s.vignetteMidpoint = 20, s.vignetteFeather = 40,
    s.vignetteHighlights = 60;
  });
  add("highlight-priority brightening",
      [](auto& s) { s.vignetteAmount = 50, s.vignetteFeather = 70; });
  add("colour priority, square", [](auto& s) {
    s.vignetteStyle = 1, s.vignetteAmount = -60, s.vignetteRoundness = -100, s.vignetteFeather = 30;
  });
  add("paint overlay", [](auto& s) {
    s.vignetteStyle = 2, s.vignetteAmount = 40, s.vignetteMidpoint = 10, s.vignetteFeather = 2;
  });
  add("everything", [](auto& s) {
    s.texture = 40, s.clarity = 40, s.dehaze = 30, s.glow = 50, s.vignetteAmount = -30,
    s.vignetteFeather = 50;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int height : {13, 70}) {
      StagePicture picture = mixedPicture(41, height, 9);
      StagePicture expected = picture;
      effectsRule(expected, c.s);
      applyCameraRawEffects(picture.bytes.data(), picture.width, picture.height, picture.rowBytes,
                            c.s);
      EXPECT_EQ(differingBytes(picture, expected), 0) << height;
    }
  }
}

// Rows wider than the stage's pieces of 256 pixels follow the rule too, and
// so does the highlight-priority vignette (computed with its own powers and
// exponentials, the rule redoing pixels near a rounding) over many pixels,
// darkening and lightening, on colours read from the bytes and on colours
// earlier steps made.
TEST(CameraRawEffectsTest, WideRowsFollowTheRule) {
  struct Case {
    const char* name;
    double texture, clarity, dehaze, glow, vignette, feather, highlights;
  };
  const Case cases[] = {
      {"everything, dehaze", 40, -30, 60, 30, -40, 50, 0},
      {"everything, haze", 40, -30, -40, 30, -40, 50, 0},
      {"darkening alone", 0, 0, 0, 0, -90, 80, 70},
      {"lightening alone", 0, 0, 0, 0, 60, 20, 0},
      {"lightening after clarity", 0, 50, 0, 0, 100, 100, -50},
      {"darkening past the panel's range", 0, 0, 0, 0, -250, 40, 300},
      {"lightening past the panel's range", 0, 0, 0, 0, 400, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraRawEffectsSettings s = none();
    s.texture = c.texture, s.clarity = c.clarity, s.dehaze = c.dehaze, s.glow = c.glow;
    s.vignetteAmount = c.vignette, s.vignetteFeather = c.feather;
    s.vignetteHighlights = c.highlights;
    // 530 pixels make two full pieces of 256 and a last one of 18.
    StagePicture picture = mixedPicture(530, 40, 4);
    StagePicture expected = picture;
    effectsRule(expected, s);
    applyCameraRawEffects(picture.bytes.data(), picture.width, picture.height, picture.rowBytes, s);
    EXPECT_EQ(differingBytes(picture, expected), 0);
  }
}

TEST(CameraRawEffectsTest, NeutralSettingsAndEmptyImagesChangeNothing) {
  const StagePicture before = mixedPicture(20, 66, 4);
  StagePicture picture = before;
  CameraRawEffectsSettings s = none();
  s.glow = -20; // no glow below 0
  s.glowRange = 50;
  s.vignetteFeather = 50;
  applyCameraRawEffects(picture.bytes.data(), 20, 66, picture.rowBytes, s);
  EXPECT_EQ(differingBytes(picture, before), 0);
  // Texture is switched on so that the settings are no longer neutral and the width of 0 alone has
  // to stop the work.
  s.texture = 50;
  applyCameraRawEffects(picture.bytes.data(), 0, 66, picture.rowBytes, s);
  EXPECT_EQ(differingBytes(picture, before), 0);

  // All transparent: dehaze finds airlight (1, 1, 1) and touches nothing.
  StagePicture clear(8, 8);
  clear.fill(10, 20, 30, 0);
  const StagePicture clearBefore = clear;
  s = none();
  s.dehaze = 100;
  applyCameraRawEffects(clear.bytes.data(), 8, 8, clear.rowBytes, s);
  EXPECT_EQ(differingBytes(clear, clearBefore), 0);
}

TEST(CameraRawEffectsTest, RadiiFollowTheImageAndPreviewScale) {
  // Radii grow with the longer side from a reference of 1456 pixels: at 100, texture gets 0.55,
  // rounded to 1, and clarity 2.2, rounded to 2; at 6000, clarity gets 131.9, rounded to 132.
  EXPECT_EQ(textureRadius(1456), 8);
  EXPECT_EQ(textureRadius(100), 1);
  EXPECT_EQ(clarityRadius(1456), 32);
  EXPECT_EQ(clarityRadius(100), 2);
  EXPECT_EQ(clarityRadius(6000), 132);
  EXPECT_EQ(glowRadius(0, 0, 1), 5);
  EXPECT_EQ(glowRadius(1, 0, 1), 2);
  EXPECT_EQ(glowRadius(0, 100, 0.25), 3); // 10 × 0.25 = 2.5, rounded away
  // 5 * 2 * 20 = 200 is capped at 64. In the next line a spread of -100 brings the radius to 0,
  // and the floor of 1 holds before and after the scale of 0.1.
  EXPECT_EQ(glowRadius(2, 100, 20), 64);
  EXPECT_EQ(glowRadius(1, -100, 0.1), 1);
  EXPECT_EQ(glowRadius(0, 50, 0), 8); // a scale of 0 counts for nothing
}

TEST(CameraRawEffectsTest, DehazeKeepsTheAirlightAndAtMostDoublesDistances) {
  // A flat picture is its own airlight: full dehaze leaves it.
  StagePicture flat(10, 10);
  flat.fill(180, 170, 160, 255);
  const StagePicture flatBefore = flat;
  CameraRawEffectsSettings s = none();
  s.dehaze = 100;
  applyCameraRawEffects(flat.bytes.data(), 10, 10, flat.rowBytes, s);
  EXPECT_EQ(differingBytes(flat, flatBefore), 0);
  // One white pixel sets the airlight; a dark pixel's distance from it at
  // most doubles (transmission never below 0.5).
  StagePicture pic(10, 10);
  pic.fill(40, 40, 40, 255);
  // One opaque pixel in a hundred is exactly the 1% the airlight search needs, so it stops at 255
  // and the airlight is pure white.
  pic.set(0, 0, 255, 255, 255, 255);
  applyCameraRawEffects(pic.bytes.data(), 10, 10, pic.rowBytes, s);
  const double dark = 40 / 255.0;
  EXPECT_EQ(pic.at(5, 5)[0], storeOf(1 + (dark - 1) / (1 - 0.7 * dark), 255));
  StagePicture grey(10, 10);
  grey.fill(200, 200, 200, 255);
  grey.set(0, 0, 255, 255, 255, 255);
  applyCameraRawEffects(grey.bytes.data(), 10, 10, grey.rowBytes, s);
  // With transmission held at 0.5, the distance from white goes from 55 to 110 bytes, so 200
  // becomes 145.
  const double c = 200 / 255.0; // 1 − 0.7 c < 0.5: the distance doubles
  EXPECT_EQ(grey.at(5, 5)[0], storeOf(1 + (c - 1) / 0.5, 255));
}

TEST(CameraRawEffectsTest, HighlightsSettingProtectsBrightCorners) {
  CameraRawEffectsSettings s = none();
  s.vignetteAmount = -100;
  s.vignetteFeather = 20;
  auto corner = [&](double highlights) {
    StagePicture pic(40, 40);
    pic.fill(240, 240, 240, 255);
    // The grey has luma 0.94 and so a highlight measure of about 0.89. A setting of 100 multiplies
    // the darkening exponent by 1 - 0.89, leaving about a tenth of it.
    s.vignetteHighlights = highlights;
    applyCameraRawEffects(pic.bytes.data(), 40, 40, pic.rowBytes, s);
    return int(pic.at(0, 0)[0]);
  };
  const int plain = corner(0), kept = corner(100);
  EXPECT_LT(plain, 240);
  EXPECT_GT(kept, plain);
}

TEST(CameraRawEffectsTest, GlowStylesDifferInColourStrengthAndReach) {
  auto glowAt = [](int style, int x) {
    StagePicture pic(64, 1);
    pic.fill(100, 100, 100, 255);
    // The bright run covers pixels 28 to 35, and the pixels read below lie to its left.
    for (int i = 28; i < 36; ++i)
      pic.set(i, 0, 255, 255, 255, 255);
    CameraRawEffectsSettings s = none();
    s.glow = 50;
    s.glowStyle = style;
    applyCameraRawEffects(pic.bytes.data(), 64, 1, pic.rowBytes, s);
    return std::array<int, 3>{pic.at(x, 0)[0], pic.at(x, 0)[1], pic.at(x, 0)[2]};
  };
  const auto halation = glowAt(2, 26);
  EXPECT_GT(halation[0], halation[1]);
  EXPECT_GT(halation[1], halation[2]);
  // Next to the bright run bloom is stronger (×1.4 over a narrower blur);
  // four pixels out only diffusion's wider blur reaches.
  EXPECT_GT(glowAt(1, 27)[0], glowAt(0, 27)[0]);
  // Pixel 23 is five steps from the run's first pixel. At spread 0 and scale 1 the diffusion
  // radius of 5 just takes that pixel in, while the bloom radius of 2 falls short and leaves the
  // grey at 100.
  EXPECT_EQ(glowAt(1, 23)[0], 100);
  EXPECT_GT(glowAt(0, 23)[0], 100);
}
