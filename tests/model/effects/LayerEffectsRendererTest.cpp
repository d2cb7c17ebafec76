/*
 * Checks how layer effects are drawn, pixel by pixel, and how finished renders are cached. Small
 * solid layers go through LayerEffectsRenderer::render and the result is read back as raw bytes.
 * The result is larger than the layer by a margin on each side, so layer pixel (0, 0) sits at
 * (margin, margin); tests with a literal 2 rely on the smallest margin. The mask functions are
 * also called directly, with a chosen origin and canvas size. Each cache is local to its test, so
 * the tests can run in any order.
 */
#include "model/effects/LayerEffectsRenderer.h"

#include "model/effects/LayerEffectsCache.h"
#include "model/effects/LayerEffectsPass.h"
#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <thread>

using namespace velmora;
using Pixel = std::array<int, 4>;

namespace {

// Writes p byte for byte in red, green, blue, alpha order. The format is premultiplied, so no
// colour value may exceed the alpha: half-transparent white is {128, 128, 128, 128}, not {255,
// 255, 255, 128}.
QImage filled(int width, int height, Pixel p) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uchar* d = image.scanLine(y) + x * 4;
      for (int c = 0; c < 4; ++c)
        d[c] = uchar(p[std::size_t(c)]);
    }
  return image;
}

QImage opaqueWhite(int width, int height) {
  return filled(width, height, {255, 255, 255, 255});
}

// Returns the stored bytes without dividing by alpha, so expected values must be premultiplied
// too.
Pixel effectPixelAt(const QImage& image, int x, int y) {
  const uchar* s = image.constScanLine(y) + x * 4;
  return {s[0], s[1], s[2], s[3]};
}

int greyAt(const QImage& grey, int x, int y) {
  return grey.constScanLine(y)[x];
}

// The leading nullopt leaves enabled absent, which counts as switched on. The struct takes opacity
// before inside, the reverse of the parameters here.
StrokeEffect stroke(double size, bool inside, double opacity = 1) {
  return {std::nullopt, size, 1, 0, 0, opacity, inside}; // red
}

ShadowEffect shadow(double angle, double distance, double blur, double opacity = 1) {
  return {std::nullopt, angle, distance, blur, 0, 0, 1, opacity}; // blue
}

OuterGlowEffect outerGlow(double size) {
  return {std::nullopt, size, 0, 1, 0, 1}; // green
}

// Clear means four zero bytes, so a colour left behind under alpha 0 would fail a comparison with
// it.
const Pixel clear{0, 0, 0, 0};
const Pixel white{255, 255, 255, 255};
const Pixel red{255, 0, 0, 255};
const Pixel blue{0, 0, 255, 255};
const Pixel black{0, 0, 0, 255};

} // namespace

// The expected margins are 2 plus the farthest reach of an outside effect, rounded up; reaches are
// not added together. A drop shadow reaches its distance plus three times its blur, an outer glow
// three times its size. Shadow 5 / 4 reaches 17, more than the stroke's 10, so the margin is 19
// and the side 10 + 2 × 19 = 48.
TEST(LayerEffectsRendererTest, SizeAndMargin) {
  struct Case {
    const char* name;
    std::function<void(LayerEffects&)> edit;
    int side;
    double margin;
  };
  const std::vector<Case> cases = {
      {"outside stroke 10, drop shadow 5 / 4",
       [](LayerEffects& e) {
         e.stroke = stroke(10, false);
         e.shadow = shadow(90, 5, 4);
       },
       48, 19},
      {"and an outer glow of 7",
       [](LayerEffects& e) {
         e.stroke = stroke(10, false);
         e.shadow = shadow(90, 5, 4);
         // Three times 7 is 21, which now exceeds the shadow's 17 and gives 23.
         e.outerGlow = outerGlow(7);
       },
       56, 23},
      {"colour overlay only",
       [](LayerEffects& e) {
         e.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
       },
       14, 2},
      {"inner shadow only",
       [](LayerEffects& e) {
         e.innerShadow = InnerShadowEffect{std::nullopt, 90, 30, 20, 0, 0, 0, 1};
       },
       14, 2},
      {"inner glow only",
       [](LayerEffects& e) { e.innerGlow = InnerGlowEffect{std::nullopt, 40, 1, 1, 1, 1}; }, 14, 2},
      {"inside stroke only", [](LayerEffects& e) { e.stroke = stroke(30, true); }, 14, 2},
      {"fractional shadow reach rounds up", [](LayerEffects& e) { e.shadow = shadow(0, 0.5, 0.1); },
       16, 3},
      {"transparent drop shadow still counts",
       [](LayerEffects& e) { e.shadow = shadow(90, 4, 0, 0); }, 22, 6},
      {"disabled outer glow adds nothing",
       [](LayerEffects& e) {
         e.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
         e.outerGlow = OuterGlowEffect{false, 100, 1, 1, 1, 1};
       },
       14, 2},
  };
  // In the fractional case 0.5 + 3 × 0.1 = 0.8 rounds up to 1, for a margin of 3. Opacity plays no
  // part in the reach, so the transparent shadow at distance 4 still gives 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects effects;
    c.edit(effects);
    const LayerEffectsRender r = LayerEffectsRenderer::render(opaqueWhite(10, 10), {}, effects);
    EXPECT_EQ(r.margin, c.margin);
    EXPECT_EQ(r.image.width(), c.side);
    EXPECT_EQ(r.image.height(), c.side);
    EXPECT_EQ(r.image.format(), QImage::Format_RGBA8888_Premultiplied);
  }
}

// The margin is added on both sides before the limit applies. A side of 14138 + 4 = 14142 makes
// 199,996,164 pixels and passes; 14143 makes 200,024,449 and gives nullopt.
TEST(LayerEffectsRendererTest, PaddedCanvasLimit) {
  struct Case {
    const char* name;
    QSize layer;
    double margin;
    std::optional<QSize> padded;
  };
  const Case cases[] = {
      {"largest square", {14138, 14138}, 2, QSize(14142, 14142)},
      {"one pixel more", {14139, 14139}, 2, std::nullopt},
      {"empty layer still has the margin", {0, 0}, 2, QSize(4, 4)},
      {"negative size", {-10, 5}, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LayerEffectsRenderer::paddedSize(c.layer, c.margin), c.padded);
  }
}

TEST(LayerEffectsRendererTest, ColourOverlayRecoloursAndKeepsAlpha) {
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
  QImage layer = filled(2, 1, {0, 0, 0, 128});
  layer.scanLine(0)[4 + 3] = 0; // a transparent pixel stays transparent
  const QImage out = LayerEffectsRenderer::render(layer, {}, effects).image.image();
  EXPECT_EQ(effectPixelAt(out, 2, 2), (Pixel{128, 128, 128, 128}));
  EXPECT_EQ(effectPixelAt(out, 3, 2), clear);
  EXPECT_EQ(effectPixelAt(out, 0, 0), clear);

  effects.colorOverlay->opacity = 0.5;
  const QImage half =
      LayerEffectsRenderer::render(filled(1, 1, {200, 0, 0, 255}), {}, effects).image.image();
  // Half strength mixes layer and overlay evenly: red is (200 + 255) / 2 = 227.5, stored as 228,
  // and the other two are 255 / 2 = 127.5, stored as 128.
  EXPECT_EQ(effectPixelAt(half, 2, 2), (Pixel{228, 128, 128, 255}));
}

// The angle points towards the light and the shadow moves the opposite way. With y growing
// downwards the offset is (−cos, sin) times the distance, so 90° at distance 20 gives (0, 20),
// below the layer.
TEST(LayerEffectsRendererTest, DropShadowFallsAwayFromTheLight) {
  struct Case {
    const char* name;
    double angle;
    int dx; // where the shadow's centre lands, relative to the layer's
    int dy;
  };
  const Case cases[] = {
      {"angle 0: left", 0, -20, 0},
      {"angle 90: below", 90, 0, 20},
      {"angle 180: right", 180, 20, 0},
      {"angle -90: above", -90, 0, -20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects effects;
    effects.shadow = shadow(c.angle, 20, 0);
    const LayerEffectsRender r = LayerEffectsRenderer::render(opaqueWhite(10, 10), {}, effects);
    const int m = int(r.margin);
    const QImage out = r.image.image();
    // The reach of 20 plus 2. The canvas is 54 wide, so the farthest sample, 22 + 5 + 20 = 47,
    // still lies on it.
    EXPECT_EQ(m, 22);
    EXPECT_EQ(effectPixelAt(out, m + 5 + c.dx, m + 5 + c.dy), blue);
    EXPECT_EQ(effectPixelAt(out, m + 5, m + 5), white);
    EXPECT_EQ(effectPixelAt(out, m + 5 - c.dx, m + 5 - c.dy), clear);
  }
}

TEST(LayerEffectsRendererTest, TransparentDropShadowLeavesTheMarginClear) {
  LayerEffects effects;
  effects.shadow = shadow(90, 4, 2, 0);
  const QImage out = LayerEffectsRenderer::render(opaqueWhite(4, 4), {}, effects).image.image();
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      // The invisible shadow still sets the margin: 4 + 3 × 2 + 2 = 12, which is where the layer
      // starts.
      const bool onLayer = x >= 12 && x < 16 && y >= 12 && y < 16;
      ASSERT_EQ(effectPixelAt(out, x, y), onLayer ? white : clear) << x << "," << y;
    }
}

// Compares the whole canvas with an outer square minus a hole. The cases show the radius in use:
// the size rounded to a whole number, but at least 1 for a size above zero, so 0.3 still draws a
// ring.
TEST(LayerEffectsRendererTest, StrokeRings) {
  struct Case {
    const char* name;
    StrokeEffect stroke;
    // Offsets count from the layer's top left corner and the end is exclusive: 0 to 6 is the layer
    // itself, -2 to 8 adds two pixels on each side. Equal ends describe an empty square, which is
    // how the cases that draw nothing are written.
    int ringFrom; // ring covers canvas columns/rows [m + ringFrom, m + ringTo) minus its hole
    int ringTo;
    int holeFrom;
    int holeTo;
  };
  // A 6 × 6 opaque layer; the square spread fills the ring's corners.
  const Case cases[] = {
      {"outside 2", stroke(2, false), -2, 8, 0, 6},
      {"outside 0.3 draws radius 1", stroke(0.3, false), -1, 7, 0, 6},
      {"outside 2.5 rounds to 3", stroke(2.5, false), -3, 9, 0, 6},
      {"inside 2 rings the layer's own edge", stroke(2, true), 0, 6, 2, 4},
      {"size 0 draws nothing", stroke(0, false), 0, 0, 0, 0},
      {"inside size 0 draws nothing", stroke(0, true), 0, 0, 0, 0},
      {"opacity 0 draws nothing", stroke(3, false, 0), 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerEffects effects;
    effects.stroke = c.stroke;
    const LayerEffectsRender r = LayerEffectsRenderer::render(opaqueWhite(6, 6), {}, effects);
    const int m = int(r.margin);
    const QImage out = r.image.image();
    for (int y = 0; y < out.height(); ++y)
      for (int x = 0; x < out.width(); ++x) {
        const auto within = [&](int from, int to) {
          return x >= m + from && x < m + to && y >= m + from && y < m + to;
        };
        const bool ring = within(c.ringFrom, c.ringTo) && !within(c.holeFrom, c.holeTo);
        // The ring is tested before the layer because an inside stroke lies on layer pixels and
        // must replace their white.
        const Pixel expected = ring ? red : within(0, 6) ? white : clear;
        ASSERT_EQ(effectPixelAt(out, x, y), expected) << x << "," << y;
      }
  }
}

// Light from above moves the layer's shape down by 3, and the shadow fills what the moved shape no
// longer covers, layer rows 0 to 2. Blur 0 keeps the border sharp.
TEST(LayerEffectsRendererTest, InnerShadowAtNinetyLiesAlongTheTopEdge) {
  LayerEffects effects;
  effects.innerShadow = InnerShadowEffect{std::nullopt, 90, 3, 0, 0, 0, 0, 1};
  const QImage out = LayerEffectsRenderer::render(opaqueWhite(8, 8), {}, effects).image.image();
  for (int y = 0; y < 8; ++y) {
    SCOPED_TRACE(y);
    const Pixel expected = y < 3 ? Pixel{0, 0, 0, 255} : white;
    EXPECT_EQ(effectPixelAt(out, 2 + 4, 2 + y), expected);
  }
}

TEST(LayerEffectsRendererTest, InnerShadowMovedPastTheCanvasCoversTheWholeLayer) {
  // Moved 100 pixels sideways, the layer's shape leaves the padded canvas
  // while still spanning its rows: nothing of it is left to hold the shadow off.
  LayerEffects effects;
  // An inner shadow does not widen the margin, so the canvas is only 8 wide while the shape's
  // columns 2 to 5 move to -98 to -95.
  effects.innerShadow = InnerShadowEffect{std::nullopt, 0, 100, 0, 0, 0, 0, 1};
  const QImage out = LayerEffectsRenderer::render(opaqueWhite(4, 4), {}, effects).image.image();
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const bool onLayer = x >= 2 && x < 6 && y >= 2 && y < 6;
      ASSERT_EQ(effectPixelAt(out, x, y), onLayer ? black : clear) << x << "," << y;
    }
}

// Layer pixels off the canvas must not count, even through a blur or a spread. At (-4, 1) the
// layer touches the canvas's left edge, so a glow or stroke of 2 would spill inside if they did.
TEST(LayerEffectsRendererTest, LayersBesideTheCanvasLeaveEveryPlaneEmpty) {
  // A 4 × 4 layer that shares rows or columns with an 8 × 6 canvas but no pixel.
  const struct Case {
    const char* name;
    QPointF origin;
  } cases[] = {
      {"left", {-4, 1}},       {"right", {8, 1}},       {"above", {2, -4}},      {"below", {2, 6}},
      {"far left", {-1e7, 0}}, {"far right", {1e7, 2}}, {"far below", {0, 1e7}},
  };
  const QSize canvas(8, 6);
  const QImage layer = opaqueWhite(4, 4);
  // A failed ASSERT returns only from this lambda, which therefore has to return void; the calls
  // after it still run.
  const auto expectAll = [&](const QImage& grey, int value) {
    ASSERT_EQ(grey.size(), canvas);
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        ASSERT_EQ(greyAt(grey, x, y), value) << x << "," << y;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectAll(LayerEffectsRenderer::alphaPlane(layer, c.origin, canvas, 0), 0);
    expectAll(LayerEffectsRenderer::alphaPlane(layer, c.origin, canvas, 3), 0);
    expectAll(LayerEffectsRenderer::glowMask(layer, c.origin, canvas, 2), 0);
    expectAll(LayerEffectsRenderer::strokeRing(layer, stroke(2, false), c.origin, canvas), 0);
    expectAll(LayerEffectsRenderer::strokeRing(layer, stroke(2, true), c.origin, canvas), 0);
    const InnerShadowEffect unmoved{std::nullopt, 0, 0, 2, 0, 0, 0, 1};
    // This mask marks where the shape is absent, so an empty canvas gives 255 instead of 0. The
    // blur of 2 must not lower the values along the border either.
    expectAll(LayerEffectsRenderer::shadowMask(layer, unmoved, c.origin, canvas), 255);
  }
}

TEST(LayerEffectsRendererTest, InnerGlowLightsTheInsideEdge) {
  LayerEffects effects;
  effects.innerGlow = InnerGlowEffect{std::nullopt, 4, 1, 0, 0, 1};
  const QImage out =
      LayerEffectsRenderer::render(filled(30, 30, {0, 0, 0, 255}), {}, effects).image.image();
  // Row 15 is far from the top and bottom, so this sample is lit from the left edge. The centre is
  // 15 pixels in, beyond three times the size of 4, and must keep its black.
  const Pixel edge = effectPixelAt(out, 2, 2 + 15);
  const Pixel centre = effectPixelAt(out, 2 + 15, 2 + 15);
  EXPECT_GT(edge[0], 100);
  EXPECT_EQ(edge[3], 255);
  EXPECT_EQ(centre, (Pixel{0, 0, 0, 255}));
}

// With size 0 nothing is blurred and the mask is alpha × (1 − alpha / 255), which is 0 for both
// opaque and empty pixels. At 128 it is 128 × 127 / 255 = 63.75, stored as 64.
TEST(LayerEffectsRendererTest, OuterGlowOfSizeZeroShowsOnlyOnSemiTransparentEdges) {
  QImage layer = filled(5, 5, {0, 0, 0, 255});
  for (int i = 0; i < 5; ++i) {
    layer.scanLine(0)[i * 4 + 3] = 128;
    layer.scanLine(i)[3] = 128;
  }
  const QImage mask = LayerEffectsRenderer::glowMask(layer, QPointF(2, 2), QSize(9, 9), 0);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool edge = (y == 2 && x >= 2 && x < 7) || (x == 2 && y >= 2 && y < 7);
      ASSERT_EQ(greyAt(mask, x, y), edge ? 64 : 0) << x << "," << y; // 128 × (1 − 128/255)
    }
}

TEST(LayerEffectsRendererTest, StackingOrder) {
  // Colour overlay, inner shadow and inside stroke all cover the same pixel;
  // the stroke is on top, and the outside effects stay behind the layer.
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{std::nullopt, 0, 1, 0, 1};
  effects.innerShadow = InnerShadowEffect{std::nullopt, 90, 3, 0, 0, 0, 0, 1};
  // At distance 0 the shadow lies exactly behind the opaque layer, so blue in a sample would mean
  // it was drawn in front.
  effects.shadow = shadow(90, 0, 0);
  effects.stroke = stroke(1, true);
  const LayerEffectsRender r = LayerEffectsRenderer::render(opaqueWhite(8, 8), {}, effects);
  const int m = int(r.margin);
  const QImage out = r.image.image();
  // The corner is covered by all three effects. Row 1 is past the one-pixel stroke but within the
  // shadow's rows 0 to 2, and row 5 is beyond both.
  EXPECT_EQ(effectPixelAt(out, m, m), red);                             // inside stroke over all
  EXPECT_EQ(effectPixelAt(out, m + 4, m + 1), (Pixel{0, 0, 0, 255}));   // inner shadow over overlay
  EXPECT_EQ(effectPixelAt(out, m + 4, m + 5), (Pixel{0, 255, 0, 255})); // overlay over the layer
}

TEST(LayerEffectsRendererTest, MaskedImage) {
  const QImage layer = filled(2, 2, {200, 100, 50, 255});
  QImage mask(1, 1, QImage::Format_Grayscale8);
  mask.fill(128); // stretched over the layer
  const QImage masked = LayerEffectsRenderer::maskedImage(layer, mask);
  ASSERT_EQ(masked.size(), QSize(2, 2));
  // The mask scales all four premultiplied bytes by 128 / 255: 200 gives 100.4, 100 gives 50.2, 50
  // gives 25.1 and alpha 255 gives 128.
  EXPECT_EQ(effectPixelAt(masked, 1, 1), (Pixel{100, 50, 25, 128}));
  // Without a mask the same pixel memory comes back. The check needs constBits, because bits() may
  // detach a shared image and so change the address.
  EXPECT_EQ(LayerEffectsRenderer::maskedImage(layer, {}).constBits(), layer.constBits());
}

TEST(LayerEffectsRendererTest, Failures) {
  LayerEffects invalid;
  invalid.stroke = stroke(501, false);
  try {
    LayerEffectsRenderer::render(opaqueWhite(2, 2), {}, invalid);
    FAIL() << "an invalid stroke rendered";
  } catch (const ProjectError& e) {
    EXPECT_EQ(e.errorCase(), ProjectError::Case::invalid);
  }
  // An invalid effect that is switched off is not looked at.
  invalid.stroke->enabled = false;
  // With no active effect left, render still returns an image with the plain margin of 2, whereas
  // cachedRender gives nothing.
  EXPECT_EQ(LayerEffectsRenderer::render(opaqueWhite(2, 2), {}, invalid).margin, 2);

  LayerEffects overlay;
  overlay.colorOverlay = ColorOverlayEffect{std::nullopt, 1, 1, 1, 1};
  EXPECT_THROW(LayerEffectsRenderer::render(QImage(), {}, overlay), ExportError);
  EXPECT_THROW(LayerEffectsRenderer::alphaPlane(opaqueWhite(2, 2), {}, QSize(0, 5), 0),
               ExportError);
}

// Unlike render, cachedRender does not throw here: absent, empty, disabled or invalid effects and
// a failed render all give an empty result. The last call uses the same glow with a real image,
// which shows that the null image caused the failure before it.
TEST(LayerEffectsRendererTest, CachedRenderGivesNothingWithoutActiveValidEffects) {
  const PixelImage image(opaqueWhite(3, 3));
  LayerEffects disabledShadow;
  disabledShadow.shadow = shadow(90, 5, 5);
  disabledShadow.shadow->enabled = false;
  LayerEffects invalidGlow;
  invalidGlow.outerGlow = outerGlow(-1);
  EXPECT_FALSE(LayerEffectsRenderer::cachedRender(image, {}, std::nullopt));
  EXPECT_FALSE(LayerEffectsRenderer::cachedRender(image, {}, LayerEffects{}));
  EXPECT_FALSE(LayerEffectsRenderer::cachedRender(image, {}, disabledShadow));
  EXPECT_FALSE(LayerEffectsRenderer::cachedRender(image, {}, invalidGlow));
  LayerEffects glow;
  glow.outerGlow = outerGlow(2);
  EXPECT_FALSE(LayerEffectsRenderer::cachedRender(PixelImage(), {}, glow)); // render fails
  EXPECT_TRUE(LayerEffectsRenderer::cachedRender(image, {}, glow));
}

// The effects image includes the margin, so its placement has to grow about the layer's centre for
// the layer to stay where it was. Here the centre remains (110, 55): 100 + 20 / 2 equals 95 + 30 /
// 2, and 50 + 10 / 2 equals 45 + 20 / 2.
TEST(LayerEffectsRendererTest, PaddedPlacement) {
  struct Case {
    const char* name;
    LayerTransform transform;
    QSize effectsImage;
    double margin;
    LayerTransform expected;
  };
  LayerTransform placed;
  placed.origin = {100, 50};
  placed.size = {20, 10};
  placed.rotation = 30;
  placed.flipX = true;
  placed.sampling = LayerSampling::smooth;
  LayerTransform grown = placed;
  grown.origin = {95, 45};
  grown.size = {30, 20}; // the inner 10 × 5 of a 15 × 10 image: 1.5 and 2 times as large
  // In the last two cases twice the margin uses up a side, 10 − 2 × 5 = 0 and 4 − 2 × 2 = 0. No
  // inner part is left to scale by, so the placement comes back unchanged.
  const Case cases[] = {
      {"grows about the centre", placed, {15, 10}, 2.5, grown},
      {"margin eats the width", placed, {10, 30}, 5, placed},
      {"margin eats the height", placed, {30, 4}, 2, placed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LayerEffects::paddedPlacement(c.transform, c.effectsImage, c.margin), c.expected);
  }
}

namespace {

LayerEffects overlayEffects(double red = 1) {
  LayerEffects e;
  e.colorOverlay = ColorOverlayEffect{std::nullopt, red, 1, 1, 1};
  return e;
}

} // namespace

// Two renders of equal pixels compare unequal unless they are the same image, so EXPECT_EQ with
// first means a cache hit and EXPECT_NE a new render.
TEST(LayerEffectsCacheTest, MatchesImagesByIdentityAndEffectsByValue) {
  LayerEffectsRenderer::Cache cache;
  const PixelImage image(opaqueWhite(4, 4));
  const PixelImage mask(QImage(4, 4, QImage::Format_Grayscale8));
  const PixelImage first = cache.render(image, {}, overlayEffects()).image;
  EXPECT_EQ(cache.render(image, {}, overlayEffects()).image, first);
  EXPECT_NE(cache.render(PixelImage(opaqueWhite(4, 4)), {}, overlayEffects()).image, first);
  EXPECT_NE(cache.render(image, mask, overlayEffects()).image, first);
  EXPECT_NE(cache.render(image, {}, overlayEffects(0.5)).image, first);
  EXPECT_EQ(cache.render(image, {}, overlayEffects()).image, first);
  // Six calls but four keys: the image, another image with equal pixels, the image with a mask,
  // and the image with red at 0.5.
  EXPECT_EQ(cache.entryCount(), 4u);
}

TEST(LayerEffectsCacheTest, NinthRenderEvictsTheOldest) {
  LayerEffectsRenderer::Cache cache;
  std::vector<PixelImage> sources;
  std::vector<PixelImage> results;
  for (int i = 0; i < 9; ++i) {
    sources.emplace_back(opaqueWhite(3, 3));
    results.push_back(cache.render(sources.back(), {}, overlayEffects()).image);
  }
  EXPECT_EQ(cache.entryCount(), 8u);
  // Source 1 has to be checked first, because rendering source 0 again stores a new entry and
  // pushes another one out.
  EXPECT_EQ(cache.render(sources[1], {}, overlayEffects()).image, results[1]);
  EXPECT_NE(cache.render(sources[0], {}, overlayEffects()).image, results[0]);
}

TEST(LayerEffectsCacheTest, ByteLimit) {
  // A 4 × 4 layer with an overlay: 8 × 8 × 4 result bytes + 64 source bytes.
  const std::int64_t entry = 256 + 64;
  // The 650 bytes hold two entries of 320 but not a third at 960. The count limit of 8 is not
  // reached, so here only the byte limit evicts.
  LayerEffectsRenderer::Cache cache(8, 2 * entry + 10);
  const PixelImage a(opaqueWhite(4, 4)), b(opaqueWhite(4, 4)), c(opaqueWhite(4, 4));
  const PixelImage resultA = cache.render(a, {}, overlayEffects()).image;
  cache.render(b, {}, overlayEffects());
  EXPECT_EQ(cache.totalBytes(), 2 * entry);
  cache.render(c, {}, overlayEffects());
  EXPECT_EQ(cache.entryCount(), 2u);
  EXPECT_EQ(cache.totalBytes(), 2 * entry);
  EXPECT_NE(cache.render(a, {}, overlayEffects()).image, resultA); // evicted

  // An entry above the limit on its own is returned, never stored, and
  // evicts nothing.
  const LayerEffectsRender big =
      cache.render(PixelImage(opaqueWhite(20, 20)), {}, overlayEffects());
  // This entry needs 24 × 24 × 4 + 20 × 20 × 4 = 3904 bytes. Evicting to make room for it would
  // empty the cache for nothing.
  EXPECT_EQ(big.image.width(), 24);
  EXPECT_EQ(cache.entryCount(), 2u);
  EXPECT_EQ(cache.totalBytes(), 2 * entry);
}

TEST(LayerEffectsCacheTest, FailedRenderIsNotStored) {
  LayerEffectsRenderer::Cache cache;
  LayerEffects invalid;
  invalid.stroke = stroke(-3, false);
  EXPECT_THROW(cache.render(PixelImage(opaqueWhite(2, 2)), {}, invalid), ProjectError);
  EXPECT_EQ(cache.entryCount(), 0u);
}

// The threads ask for the same twelve sources in the same order, so they meet on the same keys.
// Twelve is more than the eight entries kept, so eviction happens while other threads are looking
// up.
TEST(LayerEffectsCacheTest, RendersFromSeveralThreads) {
  LayerEffectsRenderer::Cache cache;
  std::vector<PixelImage> sources;
  for (int i = 0; i < 12; ++i)
    sources.emplace_back(opaqueWhite(5, 5));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round)
        for (const PixelImage& source : sources)
          EXPECT_EQ(cache.render(source, {}, overlayEffects()).image.width(), 9);
    });
  // The threads hold the cache and the sources by reference, so they must finish before the count
  // is read and before either is destroyed.
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(cache.entryCount(), 8u);
}

// Pads the layer by hand and runs LayerEffectsPass on it; render must give exactly the same
// pixels, so a change to one path that misses the other fails here.
TEST(LayerEffectsRendererTest, EveryLayerIsDrawnByTheLayerEffectsPass) {
  struct Case {
    const char* name;
    LayerEffects effects;
  };
  Case cases[] = {
      {"shadow moved by a fraction of a pixel", {}},
      {"soft shadow and outer glow", {}},
      {"strokes, overlay and the inner effects", {}},
  };
  cases[0].effects.shadow = shadow(30, 5.5, 0);
  cases[1].effects.shadow = shadow(135, 4, 3, 0.7);
  cases[1].effects.outerGlow = outerGlow(3);
  cases[2].effects.stroke = stroke(2, false, 0.8);
  cases[2].effects.colorOverlay = ColorOverlayEffect{std::nullopt, 0, 0.5, 1, 0.6};
  cases[2].effects.innerShadow = InnerShadowEffect{std::nullopt, 60, 2.5, 2, 0, 0, 0, 0.9};
  cases[2].effects.innerGlow = InnerGlowEffect{std::nullopt, 3, 1, 1, 0, 0.5};
  QImage layer = filled(12, 9, {200, 120, 40, 255});
  // A transparent top row makes the layer's shape differ from its rectangle, so effects that
  // follow the image bounds instead of alpha can show up.
  for (int x = 0; x < 12; ++x)
    layer.setPixel(x, 0, qRgba(0, 0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayerEffectsRender r = LayerEffectsRenderer::render(layer, {}, c.effects);
    const int m = int(r.margin);
    QImage padded(12 + 2 * m, 9 + 2 * m, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage holds uninitialised pixels, so the margin must be cleared before the two images
    // are compared.
    padded.fill(Qt::transparent);
    // Raw bytes can be copied because both images use the same format with four bytes a pixel.
    for (int y = 0; y < 9; ++y)
      std::memcpy(padded.scanLine(y + m) + 4 * m, layer.constScanLine(y), 12 * 4);
    EXPECT_EQ(r.image.image(), LayerEffectsPass::render(padded, c.effects));
  }
  // A shadow 5.5 pixels along 30° lands between whole pixels: its edge is soft.
  LayerEffects fractional;
  fractional.shadow = shadow(0, 2.5, 0);
  const LayerEffectsRender r = LayerEffectsRenderer::render(opaqueWhite(6, 6), {}, fractional);
  const int m = int(r.margin);
  // The shape moves 2.5 to the left, so its side falls at m − 2.5, halfway through column m − 3.
  // That column is partly covered and its alpha must lie strictly between the two ends.
  const Pixel edge = effectPixelAt(r.image.image(), m - 3, m + 3);
  EXPECT_GT(edge[3], 0);
  EXPECT_LT(edge[3], 255);
}
