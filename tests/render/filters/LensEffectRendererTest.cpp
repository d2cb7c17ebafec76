/*
 * Checks the lens effects by what they do to a few bright pixels on a plain ground. Most tests
 * draw lights into a three-channel float plane, render it with a reference side and settings, and
 * probe the returned plane at chosen distances from the light; the source plane stays as it was
 * and can be rendered again. The reference side sets the pixel size of lengths in the settings,
 * independently of the plane's own size. The last test goes through applyLensEffect instead, which
 * works in place on RGBA bytes and has to respect their alpha.
 */
#include "render/filters/LensEffectRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace velmora;

namespace {

/// A straight-colour picture of w × h filled with `grey`.
LensPlane flat(int w, int h, float grey) {
  LensPlane plane(w, h, 3);
  std::fill(plane.values.begin(), plane.values.end(), grey);
  return plane;
}

// Replaces the pixel's colour instead of adding to it; the defaults make a full white light.
void light(LensPlane& plane, int x, int y, float r = 1, float g = 1, float b = 1) {
  float* px = plane.row(y) + 3 * x;
  px[0] = r;
  px[1] = g;
  px[2] = b;
}

// A plain mean of the three channels without weights, so red, green and blue light count alike.
float luma(const LensPlane& plane, int x, int y) {
  const float* px = plane.row(y) + 3 * x;
  return (px[0] + px[1] + px[2]) / 3;
}

LensEffectSettings effectOf(LensEffect effect) {
  LensEffectSettings s;
  s.effect = effect;
  return s;
}

} // namespace

TEST(LensEffectRendererTest, AnEffectWithoutAmountGivesThePictureBack) {
  LensPlane picture(23, 17, 3);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x)
      light(picture, x, y, float(x) / 22, float(y) / 16, (x + y) % 3 == 0 ? 1.0f : 0.2f);
  struct Case {
    LensEffect effect;
    // A pointer to member lets one loop clear a different amount for each effect.
    double LensEffectSettings::*amount;
  };
  for (const Case c : {Case{LensEffect::anamorphicFlare, &LensEffectSettings::flareAmount},
                       Case{LensEffect::starburst, &LensEffectSettings::starAmount},
                       Case{LensEffect::mist, &LensEffectSettings::mistStrength},
                       Case{LensEffect::prism, &LensEffectSettings::prismAmount}}) {
    SCOPED_TRACE(lensEffectTitle(c.effect).toStdString());
    LensEffectSettings s = effectOf(c.effect);
    s.*c.amount = 0;
    const LensPlane out = renderLensEffect(picture, 23, s);
    // Stops the test on a size mismatch, since the loop below indexes both planes by the same
    // count.
    ASSERT_EQ(out.values.size(), picture.values.size());
    for (std::size_t i = 0; i < out.values.size(); ++i)
      ASSERT_NEAR(out.values[i], picture.values[i], 1e-4) << i;
  }
}

TEST(LensEffectRendererTest, ADarkPictureHasNoLightsToFlareOrBurst) {
  const LensPlane dark = flat(19, 15, 0.3f);
  for (const LensEffect effect : {LensEffect::anamorphicFlare, LensEffect::starburst}) {
    LensEffectSettings s = effectOf(effect);
    for (const double threshold : {90.0, 98.0}) {
      // A flat 0.3 must count as no light at either threshold, so the plane comes back unchanged.
      s.threshold = threshold;
      const LensPlane out = renderLensEffect(dark, 19, s);
      for (std::size_t i = 0; i < out.values.size(); ++i)
        ASSERT_NEAR(out.values[i], 0.3f, 1e-4) << i;
    }
  }
}

TEST(LensEffectRendererTest, TheFlareStreaksLightsSidewaysAndEndsInBlue) {
  LensPlane picture = flat(81, 41, 0);
  light(picture, 40, 20);
  LensEffectSettings s = effectOf(LensEffect::anamorphicFlare);
  s.flareAmount = 100;
  s.flareBlue = 100;
  const LensPlane out = renderLensEffect(picture, 81, s);
  // The light sits at (40, 20). The probes lie 15 pixels to its right, to its left and above it,
  // so distance alone cannot explain the difference between them.
  EXPECT_GT(luma(out, 55, 20), 0.01f);
  EXPECT_NEAR(luma(out, 55, 20), luma(out, 25, 20), 1e-4) << "both ways alike";
  EXPECT_GT(luma(out, 55, 20), 10 * luma(out, 40, 5)) << "sideways, not upwards";
  // Column 70 is 30 pixels from the light, twice as far as the brightness probes, where the tint
  // should dominate.
  const float* far = out.row(20) + 3 * 70;
  EXPECT_GT(far[2], far[0]) << "the streak's end is blue";
}

TEST(LensEffectRendererTest, FourStarPointsDrawAHorizontalAndAVerticalLine) {
  LensPlane picture = flat(61, 61, 0);
  light(picture, 30, 30);
  LensEffectSettings s = effectOf(LensEffect::starburst);
  s.starPoints = 4;
  s.starAngle = 0;
  s.starAmount = 100;
  s.starLength = 40;
  const LensPlane out = renderLensEffect(picture, 61, s);
  // One offset of each probe is zero, so their sum is the 12-pixel step itself and lands on the
  // diagonal: (42, 30) is compared with (42, 42), and (30, 18) with (18, 18).
  for (const auto [x, y] : {std::pair{42, 30}, {18, 30}, {30, 42}, {30, 18}})
    EXPECT_GT(luma(out, x, y), 5 * luma(out, 30 + (x - 30 + y - 30), 30 + (x - 30 + y - 30)))
        << x << "," << y << " against the diagonal";
  s.starPoints = 10; // counts as 6: no spike along the vertical
  const LensPlane six = renderLensEffect(picture, 61, s);
  // Six spikes starting at 0 degrees stand 60 degrees apart and miss 90, so the vertical arm seen
  // with four points must be almost gone.
  EXPECT_LT(luma(six, 30, 42), luma(out, 30, 42) / 5);
}

TEST(LensEffectRendererTest, PrismEchoesStepAlongTheirAngleAndSplitByTheFringe) {
  LensPlane picture = flat(60, 60, 0);
  for (int y = 27; y < 33; ++y)
    for (int x = 27; x < 33; ++x)
      light(picture, x, y);
  LensEffectSettings s = effectOf(LensEffect::prism);
  s.prismCopies = 1;
  s.prismOffset = 20; // 12 pixels at side 60
  s.prismFringe = 0;
  s.prismAngle = 0;
  const LensPlane right = renderLensEffect(picture, 60, s);
  // The square covers columns 27 to 32, so an echo 12 pixels to the right covers 39 to 44 and
  // includes 42. The mirrored echo would cover 15 to 20, which is why 18 is the probe for the
  // other side.
  EXPECT_GT(luma(right, 42, 30), 0.5f);
  EXPECT_LT(luma(right, 18, 30), 0.01f) << "one way only";
  s.prismBothWays = true;
  EXPECT_GT(luma(renderLensEffect(picture, 60, s), 18, 30), 0.5f);
  s.prismBothWays = false;
  s.prismAngle = 90;
  const LensPlane up = renderLensEffect(picture, 60, s);
  // At 90 degrees the echo moves towards smaller rows: 27 to 32 become 15 to 20.
  EXPECT_GT(luma(up, 30, 18), 0.5f);
  EXPECT_LT(luma(up, 30, 42), 0.01f);
  // At a reference side of 600 the same 12-pixel step with a fringe of 3.
  s.prismAngle = 0;
  s.prismOffset = 2;
  s.prismFringe = 50;
  const LensPlane split = renderLensEffect(picture, 600, s);
  // With a fringe of 3 the echo's red covers columns 42 to 47 and its blue 36 to 41. Column 44
  // therefore has red without blue, and column 37 blue without red.
  const float* outer = split.row(30) + 3 * 44;
  EXPECT_GT(outer[0], outer[2]) << "red lies farther out";
  const float* inner = split.row(30) + 3 * 37;
  EXPECT_GT(inner[2], inner[0]) << "blue nearer";
}

TEST(LensEffectRendererTest, MistSpreadsLightAndBokehOpensLightsIntoDiscs) {
  LensPlane picture = flat(71, 71, 0);
  light(picture, 35, 35);
  const LensPlane mist = renderLensEffect(picture, 71, effectOf(LensEffect::mist));
  EXPECT_GT(luma(mist, 37, 35), 0.0f);
  // Mist has to take light away from the point as well as spread it, so the centre ends below full
  // white.
  EXPECT_LT(luma(mist, 35, 35), 1.0f);

  for (const BokehShape shape :
       {BokehShape::round, BokehShape::hexagon, BokehShape::oval, BokehShape::catsEye}) {
    SCOPED_TRACE(bokehShapeTitle(shape).toStdString());
    LensEffectSettings s = effectOf(LensEffect::bokeh);
    s.bokehShape = shape;
    s.bokehRadius = 6; // about 4 pixels
    const LensPlane out = renderLensEffect(picture, 71, s);
    // With a radius of about 4 pixels, a probe 2 pixels away must be lit for all four shapes, and
    // one 13 pixels away must stay dark.
    EXPECT_GT(luma(out, 37, 35), 0.02f) << "inside the disc";
    EXPECT_LT(luma(out, 35, 48), 0.005f) << "beyond it";
  }
}

TEST(LensEffectRendererTest, EachPixelKeepsItsAlphaAndTakesTheEffectsColour) {
  constexpr int w = 12, h = 9;
  std::vector<std::uint8_t> pixels(w * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 6; x < w; ++x) {
      std::uint8_t* px = &pixels[std::size_t((y * w + x) * 4)];
      // Columns 0 to 5 stay transparent, 6 to 8 are half transparent and the rest opaque. The
      // colour is premultiplied, so 128, 64, 32 and 255, 127, 63 stand for nearly the same
      // straight colour.
      const std::uint8_t a = x < 9 ? 128 : 255;
      px[0] = a;
      px[1] = std::uint8_t(a / 2);
      px[2] = std::uint8_t(a / 4);
      px[3] = a;
    }
  LensEffectSettings s = effectOf(LensEffect::mist);
  applyLensEffect(ResampleLayout::rgba8, pixels.data(), w * 4, w, h, 12, s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = &pixels[std::size_t((y * w + x) * 4)];
      EXPECT_EQ(px[3], x < 6 ? 0 : x < 9 ? 128 : 255) << x << "," << y;
      // The result must remain premultiplied, with no channel above its alpha; in the transparent
      // columns this forces the colour to zero.
      for (int c = 0; c < 3; ++c)
        EXPECT_LE(px[c], px[3]);
    }
  // The half-transparent pixels carry the effect's colour, not a faded one.
  const std::uint8_t* half = &pixels[std::size_t((4 * w + 7) * 4)];
  // Full red at this alpha is 128. Multiplying by alpha once too often would give about 64, so a
  // bound of 100 tells the two apart.
  EXPECT_GT(half[0], 100);
}
