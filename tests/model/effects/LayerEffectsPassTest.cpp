/*
 * Checks the effects pass, which draws a layer's stroke, shadows, glows and colour overlay into an
 * image of the same size as its source. Its output is compared with LayerEffectsRenderer within a
 * small tolerance, and renderArea() with the matching part of a full render. Small hand-made
 * shapes then pin down single rules such as stroke reach, shadow direction and what shows through
 * translucent pixels. Because the pass does not enlarge the image, tests that need the effects
 * whole pad the layer first.
 */
#include "model/effects/LayerEffectsPass.h"

#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace velmora;
using Pixel = std::array<int, 4>;

namespace {

constexpr QImage::Format rgba = QImage::Format_RGBA8888_Premultiplied;

Pixel pixelAt(const QImage& image, int x, int y) {
  const uchar* s = image.constScanLine(y) + x * 4;
  return {s[0], s[1], s[2], s[3]};
}

/// A 64 × 64 layer: an orange disc with a soft edge, a half-transparent
/// square in one corner and a hole, so every effect has edges of all kinds.
QImage testLayer(int side = 64) {
  QImage image(side, side, rgba);
  image.fill(Qt::transparent);
  const double c = side / 2.0;
  const double radius = side * 0.34;
  for (int y = 0; y < side; ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      // The coverage falls from 1 to 0 over one pixel around the radius, and a pixel centre
      // exactly on it gets 0.5.
      double a = std::clamp(radius - d + 0.5, 0.0, 1.0);
      if (d < side * 0.08)
        a = 0; // a hole
      if (x < side / 5 && y < side / 5)
        a = 0.5;
      const int alpha = int(a * 255 + 0.5);
      // The format is premultiplied, so each colour is scaled by alpha: in the half-transparent
      // corner alpha is 128 and red becomes 230 × 128 / 255 = 115.
      row[4 * x] = uchar(230 * alpha / 255);
      row[4 * x + 1] = uchar(140 * alpha / 255);
      row[4 * x + 2] = uchar(30 * alpha / 255);
      row[4 * x + 3] = uchar(alpha);
    }
  }
  return image;
}

/// `layer` on a transparent canvas grown by `margin` on every side.
QImage padded(const QImage& layer, int margin) {
  QImage out(layer.width() + 2 * margin, layer.height() + 2 * margin, rgba);
  out.fill(Qt::transparent);
  for (int y = 0; y < layer.height(); ++y)
    std::memcpy(out.scanLine(y + margin) + 4 * margin, layer.constScanLine(y),
                std::size_t(layer.width()) * 4);
  return out;
}

LayerEffects strokeOnly(bool inside) {
  LayerEffects e;
  e.stroke = StrokeEffect{std::nullopt, 3, 0.1, 0.2, 0.9, 0.8, inside};
  return e;
}

LayerEffects allSix() {
  LayerEffects e;
  e.stroke = StrokeEffect{std::nullopt, 2, 0.1, 0.2, 0.9, 0.8, false};
  e.shadow = ShadowEffect{std::nullopt, 90, 4, 6, 0, 0, 0, 0.7};
  e.colorOverlay = ColorOverlayEffect{std::nullopt, 0.2, 0.8, 0.3, 0.4};
  e.innerShadow = InnerShadowEffect{std::nullopt, 180, 3, 4, 0.3, 0, 0.2, 0.6};
  e.outerGlow = OuterGlowEffect{std::nullopt, 5, 1, 1, 0.4, 0.75};
  e.innerGlow = InnerGlowEffect{std::nullopt, 4, 1, 1, 1, 0.5};
  return e;
}

struct Difference {
  int largest = 0;
  double mean = 0;
};

Difference compare(const QImage& a, const QImage& b) {
  Difference d;
  double total = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width() * 4; ++x) {
      const int v = std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
      d.largest = std::max(d.largest, v);
      total += v;
    }
  d.mean = total / (double(a.width()) * a.height() * 4);
  return d;
}

} // namespace

TEST(LayerEffectsPassTest, AgreesWithTheRendererOnEachEffectAndAllSix) {
  struct Case {
    std::string name;
    LayerEffects effects;
  };
  std::vector<Case> cases;
  cases.push_back({"outside stroke", strokeOnly(false)});
  cases.push_back({"inside stroke", strokeOnly(true)});
  LayerEffects e;
  e.shadow = ShadowEffect{std::nullopt, 90, 5, 6, 0.1, 0, 0.3, 0.8};
  cases.push_back({"drop shadow", e});
  // Clearing the set between cases keeps the previous effect out of the next one, so a mismatch
  // points to a single effect.
  e = {};
  e.shadow = ShadowEffect{std::nullopt, 0, 3, 0, 0.1, 0, 0.3, 1};
  cases.push_back({"sharp drop shadow", e});
  e = {};
  e.colorOverlay = ColorOverlayEffect{std::nullopt, 0.2, 0.8, 0.3, 0.6};
  cases.push_back({"colour overlay", e});
  e = {};
  e.innerShadow = InnerShadowEffect{std::nullopt, 270, 4, 4, 0, 0, 0, 0.9};
  cases.push_back({"inner shadow", e});
  e = {};
  e.outerGlow = OuterGlowEffect{std::nullopt, 6, 1, 0.9, 0.2, 0.8};
  cases.push_back({"outer glow", e});
  e = {};
  e.innerGlow = InnerGlowEffect{std::nullopt, 5, 1, 1, 1, 0.7};
  cases.push_back({"inner glow", e});
  cases.push_back({"all six", allSix()});
  const QImage layer = testLayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerEffectsRender expected = LayerEffectsRenderer::render(layer, {}, c.effects);
    // The renderer adds its own margin around the result, while the pass keeps the source's size;
    // padding by that margin makes the two line up pixel by pixel.
    const QImage source = padded(layer, int(expected.margin));
    const QImage actual = LayerEffectsPass::render(source, c.effects);
    // Stops the test before compare(), which would read outside the smaller image if the sizes
    // differed.
    ASSERT_EQ(actual.size(), expected.image.image().size());
    const Difference d = compare(actual, expected.image.image());
    // The renderer rounds every mask to bytes and blurs wide shadows with box
    // filters; the pass keeps floats throughout.
    EXPECT_LE(d.largest, 4);
    EXPECT_LT(d.mean, 0.25);
  }
}

TEST(LayerEffectsPassTest, AnAreaIsExactlyThatPartOfTheWholeRender) {
  const LayerEffects effects = allSix();
  const QImage source = padded(testLayer(), int(LayerEffectsRenderer::margin(effects)));
  const QImage whole = LayerEffectsPass::render(source, effects);
  // The areas include a corner, a place inside, a strip of full columns, a single pixel and the
  // whole image. Effects reach in from pixels outside an area, so the pass must read more of the
  // source than it returns.
  const QRect areas[] = {QRect(0, 0, 10, 10), QRect(20, 31, 17, 9), QRect(60, 0, 16, 80),
                         QRect(35, 35, 1, 1), QRect(QPoint(0, 0), source.size())};
  for (const QRect& area : areas) {
    SCOPED_TRACE(area.x() * 1000 + area.y());
    const QImage part = LayerEffectsPass::renderArea(source, effects, area);
    // Exact equality is required: an area drawn again later would otherwise show its border
    // against the rest.
    EXPECT_EQ(part, whole.copy(area));
  }
}

TEST(LayerEffectsPassTest, TilesOfALargeImageMeetWithoutSeams) {
  // Wider than one tile of the pass, with a change of pixels across the tile
  // boundary at x 512.
  QImage source(700, 90, rgba);
  source.fill(Qt::transparent);
  for (int y = 20; y < 70; ++y)
    for (int x = 480; x < 560; ++x) {
      uchar* d = source.scanLine(y) + 4 * x;
      // Sets red and alpha, which makes opaque red, as the image starts out transparent black.
      d[0] = d[3] = 255;
    }
  const LayerEffects effects = allSix();
  const QImage whole = LayerEffectsPass::render(source, effects);
  // Columns 450 to 599 lie on both sides of x 512, so one small area has to match pixels that the
  // full render made in two tiles.
  const QImage across = LayerEffectsPass::renderArea(source, effects, QRect(450, 0, 150, 90));
  EXPECT_EQ(across, whole.copy(450, 0, 150, 90));
  // The left half rendered alone agrees, its window ending inside the layer.
  const QImage left = LayerEffectsPass::renderArea(source, effects, QRect(0, 0, 512, 90));
  EXPECT_EQ(left, whole.copy(0, 0, 512, 90));
}

TEST(LayerEffectsPassTest, WideBlursAgreeAcrossAreas) {
  QImage source(300, 300, rgba);
  source.fill(Qt::transparent);
  for (int y = 100; y < 200; ++y)
    for (int x = 100; x < 200; ++x)
      source.scanLine(y)[4 * x + 3] = 255;
  LayerEffects effects;
  effects.outerGlow = OuterGlowEffect{std::nullopt, 30, 1, 1, 1, 1}; // σ 15: box filters
  const QImage whole = LayerEffectsPass::render(source, effects);
  // The area takes in one corner of the square, so much of the glow inside it comes from pixels
  // beyond its right and bottom edges.
  const QImage part = LayerEffectsPass::renderArea(source, effects, QRect(60, 60, 70, 70));
  // Unlike the narrower effects above, a wide blur may differ by one step between an area and the
  // whole.
  EXPECT_LE(compare(part, whole.copy(60, 60, 70, 70)).largest, 1);
  // The glow spreads about 3σ beyond the square.
  EXPECT_GT(pixelAt(whole, 100 - 20, 150)[3], 0);
  EXPECT_EQ(pixelAt(whole, 100 - 60, 150)[3], 0);
}

TEST(LayerEffectsPassTest, NoEffectLeavesTheLayerUnchanged) {
  const QImage source = padded(testLayer(), 2);
  LayerEffects none;
  // Two ways of drawing nothing: the shadow is switched off by its first field, and the glow is on
  // but has size 0. With both, the output must equal the source byte for byte.
  none.shadow = ShadowEffect{false, 90, 4, 2, 0, 0, 0, 1};
  none.outerGlow = OuterGlowEffect{std::nullopt, 0, 1, 1, 1, 1};
  EXPECT_TRUE(LayerEffectsPass::drawsNothing(none));
  EXPECT_EQ(LayerEffectsPass::render(source, none), source);
}

TEST(LayerEffectsPassTest, StrokeReachRoundsAndMakesSquareCorners) {
  QImage source(20, 20, rgba);
  source.fill(Qt::transparent);
  for (int y = 8; y < 12; ++y)
    for (int x = 8; x < 12; ++x)
      std::memset(source.scanLine(y) + 4 * x, 255, 4);
  struct Case {
    double size;
    int reach;
  };
  // The size is rounded to whole pixels but never below one: 0.4 would round to 0 and still
  // reaches 1, while 1.6 and 2.4 both reach 2.
  for (const Case c : {Case{0.4, 1}, Case{1.6, 2}, Case{2.4, 2}}) {
    SCOPED_TRACE(c.size);
    LayerEffects effects;
    effects.stroke = StrokeEffect{std::nullopt, c.size, 1, 0, 0, 1, false};
    EXPECT_EQ(LayerEffectsPass::settings(effects).strokeReach, std::uint32_t(c.reach));
    const QImage out = LayerEffectsPass::render(source, effects);
    // The corner of the square ring is filled; one pixel beyond is clear.
    EXPECT_EQ(pixelAt(out, 8 - c.reach, 8 - c.reach), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 8 - c.reach - 1, 8 - c.reach - 1), (Pixel{0, 0, 0, 0}));
  }
}

TEST(LayerEffectsPassTest, ShadowsFallAwayFromTheLightByFractionsOfAPixel) {
  QImage source(30, 30, rgba);
  source.fill(Qt::transparent);
  source.scanLine(15)[4 * 15 + 3] = 255; // one black pixel
  struct Case {
    double angle;
    double distance;
    QPoint at;
    int alpha;
  };
  // The angle says where the light stands: at 90 it is above and the shadow moves down, at 0 it is
  // on the right and the shadow moves left. A distance of 2.5 puts half the pixel in row 17 and
  // half in row 18, each 255 / 2 rounded to 128.
  const Case cases[] = {
      {90, 4, {15, 19}, 255},   // straight down
      {0, 4, {11, 15}, 255},    // to the left
      {90, 2.5, {15, 17}, 128}, // half a pixel: shared between two rows
      {90, 2.5, {15, 18}, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle * 100 + c.distance);
    LayerEffects effects;
    effects.shadow = ShadowEffect{std::nullopt, c.angle, c.distance, 0, 0, 0, 1, 1};
    const QImage out = LayerEffectsPass::render(source, effects);
    EXPECT_EQ(pixelAt(out, c.at.x(), c.at.y())[3], c.alpha);
  }
}

TEST(LayerEffectsPassTest, OverlayAndGlowRules) {
  QImage source(12, 12, rgba);
  source.fill(Qt::transparent);
  for (int y = 4; y < 8; ++y)
    for (int x = 4; x < 8; ++x) {
      uchar* d = source.scanLine(y) + 4 * x;
      d[3] = x < 6 ? 255 : 128; // black, half of it half transparent
    }
  LayerEffects overlay;
  overlay.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
  const QImage white = LayerEffectsPass::render(source, overlay);
  EXPECT_EQ(pixelAt(white, 4, 4), (Pixel{255, 255, 255, 255}));
  // The overlay recolours the shape but keeps its alpha, so white at alpha 128 is stored as 128 in
  // each premultiplied channel.
  EXPECT_EQ(pixelAt(white, 7, 4), (Pixel{128, 128, 128, 128}));
  LayerEffects glow;
  glow.outerGlow = OuterGlowEffect{std::nullopt, 0.01, 0, 1, 0, 1}; // sharp: a copy of the shape
  const QImage glowing = LayerEffectsPass::render(source, glow);
  EXPECT_EQ(pixelAt(glowing, 4, 4), (Pixel{0, 0, 0, 255})); // opaque: no glow
  // The outer glow lies beneath the layer, so it shows through in proportion to what the pixel
  // lets pass: nothing at alpha 255, some green at 128.
  EXPECT_GT(pixelAt(glowing, 7, 4)[1], 0);                  // translucent: glow shows
  EXPECT_EQ(pixelAt(glowing, 2, 2), (Pixel{0, 0, 0, 0}));
}

TEST(LayerEffectsPassTest, EffectsPastTheEdgesAreCutAndLimitsHold) {
  const QImage source = testLayer(16);
  LayerEffects effects;
  // The shadow falls far outside the 16-pixel image, and the output must neither grow nor fail
  // because of it.
  effects.shadow = ShadowEffect{std::nullopt, 45, 400, 300, 0, 0, 0, 1};
  const QImage out = LayerEffectsPass::render(source, effects);
  EXPECT_EQ(out.size(), source.size());
  try {
    // An empty source is reported as an error with the tooLarge case, not as an empty result.
    LayerEffectsPass::render(QImage(), effects);
    FAIL() << "an empty image renders nothing";
  } catch (const ExportError& e) {
    EXPECT_EQ(e.errorCase(), ExportError::Case::tooLarge);
  }
  // The area runs from 10 to 19 in an image that ends at 15; it is refused rather than cropped.
  EXPECT_THROW(LayerEffectsPass::renderArea(source, effects, QRect(10, 10, 10, 10)), ExportError);
}
