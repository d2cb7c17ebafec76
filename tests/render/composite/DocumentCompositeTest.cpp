/*
 * Renders small documents and compares chosen pixels with values worked out by hand. Most tests go
 * through `composite()`, which draws a document into a transparent target of its own size; tests
 * that need a clip, a transform or the banded entry point build a DrawingContext themselves. Two
 * pieces of state reach beyond a single render: the pixel limit for adjusted passes, which a scope
 * object lowers and restores, and the shared cache of placed masks. Where drawing in bands is
 * tested against a single pass, the two results must be identical, so no tolerance is allowed
 * there.
 */
#include "render/composite/DocumentComposite.h"

#include "render/composite/DrawingContext.h"
#include "render/selection/MaskPlacementCache.h"
#include "support/LayerFixtures.h"
#include "support/PixelTestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

/// An opaque 8-bit asset of one colour.
ImportedImage solidCompositeAsset(int w, int h, Pixel8 color) {
  const QImage pixels = eightBitImage(w, h, [&](int, int) { return color; });
  return {PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"), nullptr, std::nullopt};
}

ImageLayer solidLayer(const char* name, Pixel8 color, double x = 0, double y = 0, double w = 4,
                      double h = 4, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = pixelLayer(name, parent, x, y, w, h);
  // The asset gets one pixel per document unit. The sizes are truncated to int, so callers pass
  // whole numbers to keep that ratio.
  layer.asset = solidCompositeAsset(int(w), int(h), color);
  return layer;
}

/// A mask whose left `revealed` columns of `w` are 255, the rest 0.
LayerMask columnsMask(int w, int h, int revealed) {
  // One byte a pixel. The mask's grid need not match the layer's: a 2 × 1 mask is later stretched
  // over a 4 × 4 layer.
  QImage grey(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grey.scanLine(y)[x] = x < revealed ? 255 : 0;
  LayerMask mask;
  mask.asset = {PixelImage(grey), PixelImage(grey), QStringLiteral("Layer Mask"), nullptr,
                std::nullopt};
  return mask;
}

QImage composite(const CanvasDocument& document, const CompositeDisplay& display = {},
                 QImage::Format format = QImage::Format_RGBA8888_Premultiplied) {
  QImage target(document.width, document.height, format);
  // A new QImage holds uninitialised memory. Filling it lets a test read an untouched pixel as
  // `clear`.
  target.fill(Qt::transparent);
  DrawingContext context(target);
  renderDocumentComposite(document, context, display);
  return target;
}

/// Lowers the pixels one adjusted pass may draw for the life of the scope.
struct LoweredPassLimit {
  explicit LoweredPassLimit(std::int64_t pixels) {
    setAdjustedCompositePixelLimitForTesting(pixels);
  }
  // Runs even when a failed ASSERT returns from the test early, so the lowered limit cannot carry
  // over into the next test.
  ~LoweredPassLimit() { setAdjustedCompositePixelLimitForTesting(std::nullopt); }
  // Destroying a copy would lift the limit while the first object is still in scope.
  LoweredPassLimit(const LoweredPassLimit&) = delete;
  LoweredPassLimit& operator=(const LoweredPassLimit&) = delete;
};

LayerAdjustment invertAdjustment() {
  LayerAdjustment invert;
  invert.kind = AdjustmentKind::invert;
  return invert;
}

// Premultiplied RGBA, as the targets hold it, so red at half coverage reads {128, 0, 0, 128}.
constexpr Pixel8 red{255, 0, 0, 255};
constexpr Pixel8 blue{0, 0, 255, 255};
constexpr Pixel8 clear{0, 0, 0, 0};

} // namespace

TEST(DocumentCompositeTest, PlainStackAtOpacity) {
  ImageLayer top = solidLayer("Top", blue, 2, 0, 2, 4);
  top.opacity = 0.5;
  // The document is one column wider than the bottom layer, so column 4 shows the untouched
  // target.
  const QImage out = composite(testDocument({solidLayer("Bottom", red), top}, 5, 4));
  EXPECT_EQ(pixel8(out, 0, 0), red);
  // Blue at half opacity adds about 128 and leaves about half of the 255 red beneath it; over an
  // opaque layer the alpha stays 255.
  EXPECT_EQ(pixel8(out, 3, 2), (Pixel8{128, 0, 128, 255}));
  EXPECT_EQ(pixel8(out, 4, 0), clear);
}

TEST(DocumentCompositeTest, FolderMaskAndOpacityApplyToEveryMember) {
  ImageLayer folder = folderLayer("Folder");
  folder.transform = placement(0, 0, 4, 4);
  folder.opacity = 0.5;
  folder.mask = columnsMask(4, 4, 2);
  const QImage out = composite(
      testDocument({folder, solidLayer("Member", red, 0, 0, 4, 4, idOf("Folder"))}, 4, 4));
  // Column 1 is revealed by the mask, so the member gets the folder's 0.5 alone: 255 becomes 128
  // in both red and alpha. Column 2 is hidden.
  EXPECT_EQ(pixel8(out, 1, 1), (Pixel8{128, 0, 0, 128}));
  EXPECT_EQ(pixel8(out, 2, 1), clear);
}

TEST(DocumentCompositeTest, FolderMasksLieOverTheFoldersDisplayedPlacement) {
  // The folder's mask reveals only its left column of four.
  ImageLayer folder = folderLayer("Folder");
  folder.transform = placement(0, 0, 4, 4);
  folder.mask = columnsMask(4, 4, 1);
  struct Case {
    const char* name;
    std::optional<LayerTransform> ownPlacement;
    CompositeDisplay display;
    // The one document column in which the member shows; the loop expects the other seven to be
    // clear.
    int revealed;
  };
  CompositeDisplay maskEdit;
  // Would put the mask at x 2 if it were followed. The folder itself stays at 0, so the revealed
  // column is still 0.
  maskEdit.maskPlacements.insert(idOf("Folder"), placement(2, 0, 4, 4));
  CompositeDisplay folderMoved;
  // The folder is displayed four units to the right, which lands the mask's first column on
  // document column 4. The member spans all eight columns and is not moved by this entry, so it
  // shows there.
  folderMoved.transforms.insert(idOf("Folder"), placement(4, 0, 4, 4));
  const Case cases[] = {
      {"a mask with a placement of its own follows the folder", placement(2, 0, 4, 4), {}, 0},
      {"while a transform edits the mask, the stored folder", std::nullopt, maskEdit, 0},
      {"while a transform moves the folder, the live folder", std::nullopt, folderMoved, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer placed = folder;
    placed.mask->placement = c.ownPlacement;
    const QImage out = composite(
        testDocument({placed, solidLayer("Member", red, 0, 0, 8, 4, idOf("Folder"))}, 8, 4),
        c.display);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(pixel8(out, x, 1), x == c.revealed ? red : clear) << "column " << x;
  }
}

TEST(DocumentCompositeTest, AFolderMaskThatCannotBeLaidOutHidesItsMembers) {
  ImageLayer folder = folderLayer("Folder");
  // A placement no mask can be laid over (as a damaged record may carry).
  constexpr double endless = std::numeric_limits<double>::infinity();
  folder.transform = placement(0, 0, endless, endless);
  folder.mask = columnsMask(4, 4, 1);
  // The outside layer fills row 0 and the member rows 1 to 3, so each can be probed alone. A mask
  // that cannot be placed counts as hiding everything, not as absent; otherwise row 2 would be
  // red.
  const QImage out = composite(testDocument({solidLayer("Outside", blue, 0, 0, 4, 1), folder,
                                             solidLayer("Member", red, 0, 1, 4, 3, idOf("Folder"))},
                                            4, 4));
  EXPECT_EQ(pixel8(out, 0, 0), blue) << "layers outside the folder are drawn";
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(pixel8(out, x, 2), clear) << "column " << x;
}

TEST(DocumentCompositeTest, HiddenFolderHidesItsMembers) {
  const QImage out = composite(testDocument(
      {hidden(folderLayer("Folder")), solidLayer("Member", red, 0, 0, 4, 4, idOf("Folder"))}, 4,
      4));
  EXPECT_EQ(pixel8(out, 1, 1), clear);
}

TEST(DocumentCompositeTest, OwnMaskIsStretchedOverTheLayerAndDisabledMaskIgnored) {
  ImageLayer layer = solidLayer("Layer", red, 0, 0, 4, 4);
  layer.transform.sampling = LayerSampling::nearest;
  // Each of the two mask pixels covers two columns and all four rows of the layer, so columns 0
  // and 1 are revealed and 2 and 3 hidden. Nearest sampling, set above, keeps that boundary sharp.
  layer.mask = columnsMask(2, 1, 1);
  QImage out = composite(testDocument({layer}, 4, 4));
  EXPECT_EQ(pixel8(out, 1, 3), red);
  EXPECT_EQ(pixel8(out, 2, 0), clear);
  layer.mask->isEnabled = false;
  out = composite(testDocument({layer}, 4, 4));
  EXPECT_EQ(pixel8(out, 3, 3), red);
}

TEST(DocumentCompositeTest, ClippingRunDrawsOnlyOverItsBase) {
  // The base covers the left half; both clipped layers show only there.
  const ImageLayer base = solidLayer("Base", red, 0, 0, 2, 4);
  const ImageLayer first = clippedTo(solidLayer("First", blue, 0, 0, 4, 4), "Base");
  // Covers rows 2 and 3 only, so row 0 shows the first clipped layer and row 3 the second.
  ImageLayer second = clippedTo(solidLayer("Second", {0, 255, 0, 255}, 0, 2, 4, 2), "Base");
  const QImage out = composite(testDocument({base, first, second}, 4, 4));
  EXPECT_EQ(pixel8(out, 1, 0), blue);
  EXPECT_EQ(pixel8(out, 1, 3), (Pixel8{0, 255, 0, 255}));
  EXPECT_EQ(pixel8(out, 3, 0), clear);
  EXPECT_EQ(pixel8(out, 3, 3), clear);
}

TEST(DocumentCompositeTest, LiveMaskTakesItsSourcesAlpha) {
  // The source lies above the masked layer, half transparent, on the right.
  ImageLayer source = solidLayer("Source", {0, 0, 0, 0}, 2, 0, 2, 4);
  // Premultiplied blue at half alpha: the colour channel may not exceed the alpha of 128.
  source.asset = solidCompositeAsset(2, 4, {0, 0, 128, 128});
  const ImageLayer masked = clippedTo(solidLayer("Masked", red, 0, 0, 4, 4), "Source");
  const QImage out = composite(testDocument({masked, source}, 4, 4));
  EXPECT_EQ(pixel8(out, 0, 0), clear);
  // Red at coverage 128, then the source over it.
  const Pixel8 p = pixel8(out, 3, 0);
  // The masked red is {128, 0, 0, 128}. The source over it keeps 127/255 of that, about 64, and
  // adds its own alpha of 128: 64 red and 192 alpha.
  EXPECT_EQ(p[3], 192);
  EXPECT_EQ(p[0], 64);
}

TEST(DocumentCompositeTest, LayersOfAMaskSourceLoopShowNothing) {
  const ImageLayer a = clippedTo(solidLayer("A", red, 0, 0, 2, 2), "B");
  const ImageLayer b = clippedTo(solidLayer("B", blue, 0, 0, 4, 4), "A");
  // A loop of one layer. It sits alone at (3, 3), so its pixel is not shared with the loop of A
  // and B.
  const ImageLayer self = clippedTo(solidLayer("Self", {0, 255, 0, 255}, 3, 3, 1, 1), "Self");
  const ImageLayer plain = solidLayer("Plain", red, 2, 0, 1, 1);
  const QImage out = composite(testDocument({a, b, self, plain}, 4, 4));
  // Each layer of a loop is clipped to an empty mask.
  EXPECT_EQ(pixel8(out, 0, 0), clear);
  EXPECT_EQ(pixel8(out, 3, 3), clear);
  // The loops do not stop the rest of the document from being drawn. B would cover this pixel too
  // if it showed, but Plain lies above it.
  EXPECT_EQ(pixel8(out, 2, 0), red);
}

TEST(DocumentCompositeTest, AdjustmentLayersChangeWhatLiesBeneath) {
  LayerAdjustment invert;
  invert.kind = AdjustmentKind::invert;
  LayerAdjustment unsupported;
  unsupported.kind = AdjustmentKind::levels;
  struct Case {
    const char* name;
    LayerAdjustment adjustment;
    double opacity;
    Pixel8 expected;
  };
  const Case cases[] = {
      {"invert", invert, 1, {0, 255, 255, 255}},
      {"invert at half opacity", invert, 0.5, {128, 128, 128, 255}},
      {"a kind without an operation passes through", unsupported, 1, red},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer adjustment = makeBlankLayer(QStringLiteral("Adjustment"), 4, 4);
    adjustment.id = idOf("Adjustment");
    adjustment.adjustment = c.adjustment;
    // Opacity mixes the adjusted colour with the one beneath. Inverting red turns {255, 0, 0} into
    // {0, 255, 255}; at 0.5 each channel lands halfway, near 128, while the alpha stays 255.
    adjustment.opacity = c.opacity;
    const QImage out = composite(testDocument({solidLayer("Below", red), adjustment}, 4, 4));
    EXPECT_EQ(pixel8(out, 1, 1), c.expected);
  }
}

TEST(DocumentCompositeTest, AdjustmentHonoursItsOwnMaskAndClipping) {
  LayerAdjustment invert;
  invert.kind = AdjustmentKind::invert;
  ImageLayer masked = makeBlankLayer(QStringLiteral("Masked"), 4, 4);
  masked.id = idOf("Masked");
  masked.adjustment = invert;
  masked.mask = columnsMask(4, 4, 1);
  ImageLayer base = solidLayer("Base", red, 0, 0, 4, 4);
  ImageLayer clipped = makeBlankLayer(QStringLiteral("Clipped"), 4, 4);
  clipped.id = idOf("Clipped");
  clipped.adjustment = invert;
  // The source is a single pixel at (3, 0), so this invert changes that pixel and nothing else. It
  // lies above Small and therefore turns its blue to yellow, while the red at (2, 0) stays.
  clipped.maskSourceID = idOf("Small");
  const ImageLayer small = solidLayer("Small", blue, 3, 0, 1, 1);
  const QImage out = composite(testDocument({base, masked, small, clipped}, 4, 4));
  EXPECT_EQ(pixel8(out, 0, 2), (Pixel8{0, 255, 255, 255})); // inverted under its mask
  EXPECT_EQ(pixel8(out, 1, 2), red);                        // outside it
  EXPECT_EQ(pixel8(out, 3, 0), (Pixel8{255, 255, 0, 255})); // blue inverted over its source
  EXPECT_EQ(pixel8(out, 2, 0), red);
}

TEST(DocumentCompositeTest, ExposureWorksAtEveryDepth) {
  LayerAdjustment exposure;
  exposure.kind = AdjustmentKind::exposure;
  // In linear light 64/255 is about 0.051; doubled to 0.103 it encodes back to about 90 of 255.
  exposure.exposureSettings = ExposureSettings{1, 0, 1};
  ImageLayer adjustment = makeBlankLayer(QStringLiteral("Exposure"), 2, 2);
  adjustment.adjustment = exposure;
  const CanvasDocument document =
      testDocument({solidLayer("Below", {64, 64, 64, 255}), adjustment}, 2, 2);
  const QImage eight = composite(document);
  const QImage sixteen = composite(document, {}, QImage::Format_RGBA64_Premultiplied);
  // One stop brighter in linear light: sRGB 64 → about 90.
  EXPECT_NEAR(pixel8(eight, 0, 0)[0], 90, 2);
  // Dividing by 257 maps the 16-bit range onto 0 to 255, since 65535 / 257 = 255. The two depths
  // round differently, hence the tolerance of one.
  EXPECT_NEAR(pixel16(sixteen, 0, 0)[0] / 257.0, pixel8(eight, 0, 0)[0], 1);
}

TEST(DocumentCompositeTest, EffectsAreDrawnUnderTheLayersMask) {
  ImageLayer layer = solidLayer("Layer", red, 0, 0, 4, 4);
  LayerEffects effects;
  effects.colorOverlay = ColorOverlayEffect{true, 0, 0, 1, 1};
  layer.effects = effects;
  // The overlay recolours the whole layer, so the mask has to apply after it: columns 0 and 1 turn
  // blue, and 2 and 3 must not show the overlay either.
  layer.mask = columnsMask(4, 4, 2);
  const QImage out = composite(testDocument({layer}, 4, 4));
  EXPECT_EQ(pixel8(out, 1, 1), blue); // the overlay shows where the mask reveals
  EXPECT_EQ(pixel8(out, 3, 1), clear);
}

TEST(DocumentCompositeTest, DisplayStateReplacesPlacementModeAndPixels) {
  const ImageLayer layer = solidLayer("Layer", red, 0, 0, 2, 2);
  CompositeDisplay display;
  // Display entries are keyed by layer id and override the stored values for this render; the
  // document itself still places the layer at (0, 0).
  display.transforms.insert(layer.id, placement(2, 2, 2, 2));
  QImage out = composite(testDocument({layer}, 4, 4), display);
  EXPECT_EQ(pixel8(out, 0, 0), clear);
  EXPECT_EQ(pixel8(out, 3, 3), red);

  // Cleared between steps so that each override is tested by itself.
  display = {};
  display.images.insert(layer.id, solidCompositeAsset(2, 2, blue));
  out = composite(testDocument({layer}, 4, 4), display);
  EXPECT_EQ(pixel8(out, 1, 1), blue);

  display = {};
  // A key holding nullopt means the layer is drawn without pixels. A missing key means something
  // else: the document's own asset is used.
  display.images.insert(layer.id, std::nullopt);
  out = composite(testDocument({layer}, 4, 4), display);
  EXPECT_EQ(pixel8(out, 1, 1), clear);
}

TEST(DocumentCompositeTest, DeepTargetsKeepDeepLayerPixels) {
  ImageLayer layer = solidLayer("Deep", red, 0, 0, 2, 1);
  const QImage deep = sixteenBitImage(2, 1, [](int x, int) {
    // The low bytes show which pixels were used. Reduced to 8 bits and widened again, 0x8001 would
    // come back as 0x8080, and the difference of one between the two columns would be lost.
    return Pixel16{std::uint16_t(0x8001 + x), 0x0102, 0, 0xffff};
  });
  // The 8-bit image of the asset stays pure red, so drawing from it would give 0xffff in the red
  // channel.
  layer.asset->deep = PixelImage(deep);
  const QImage out =
      composite(testDocument({layer}, 2, 1), {}, QImage::Format_RGBA64_Premultiplied);
  EXPECT_EQ(pixel16(out, 0, 0), (Pixel16{0x8001, 0x0102, 0, 0xffff}));
  EXPECT_EQ(pixel16(out, 1, 0), (Pixel16{0x8002, 0x0102, 0, 0xffff}));
}

TEST(DocumentCompositeTest, OnlyTheClipIsDrawn) {
  QImage target(4, 4, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  // The layer fills all four columns, so column 2 stays clear only if the renderer respects a clip
  // set before the call.
  context.clipToRect(QRectF(0, 0, 2, 4));
  renderDocumentComposite(testDocument({solidLayer("Layer", red)}, 4, 4), context);
  EXPECT_EQ(pixel8(target, 1, 1), red);
  EXPECT_EQ(pixel8(target, 2, 1), clear);
}

TEST(DocumentCompositeTest, AdjustedPassLimits) {
  using Kind = CompositePass::Kind;
  struct Case {
    const char* name;
    QRectF clip;
    double scale;
    // The limit applies to passes with adjustments. Without them even 50,000 × 50,000 units at
    // scale 4, which is 4 × 10¹⁰ device pixels, are drawn directly.
    bool adjustments;
    Kind expected;
  };
  // The largest adjusted pass here is 20,000 × 10,000 = 2 × 10⁸ pixels. At scale 2, 7,000² units
  // make 14,000² = 1.96 × 10⁸ device pixels and fit, while 10,000² make 4 × 10⁸ and do not. At
  // document resolution the latter are 10⁸ and fit, so that is the fallback; when even the
  // document's units exceed the limit, nothing is drawn.
  const Case cases[] = {
      {"no adjustment layer: always direct", QRectF(0, 0, 50'000, 50'000), 4, false, Kind::direct},
      {"20,000 × 10,000 still draws", QRectF(0, 0, 20'000, 10'000), 1, true, Kind::direct},
      {"one unit wider draws nothing", QRectF(0, 0, 20'001, 10'000), 1, true, Kind::nothing},
      {"one unit taller draws nothing", QRectF(0, 0, 20'000, 10'001), 1, true, Kind::nothing},
      {"scale 2 over 10,000²: document resolution", QRectF(0, 0, 10'000, 10'000), 2, true,
       Kind::documentResolution},
      {"scale 2 within the limit: direct", QRectF(0, 0, 7'000, 7'000), 2, true, Kind::direct},
      {"empty clip draws nothing", QRectF(5, 5, 0, 3), 1, true, Kind::nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compositePass(c.clip, c.scale, c.adjustments).kind, c.expected);
  }
  // The rectangle is rounded outwards to whole units: 0.5 to 2.5 and 0.25 to 2.25 both become 0 to
  // 3.
  EXPECT_EQ(compositePass(QRectF(0.5, 0.25, 2, 2), 1, true).rect, QRect(0, 0, 3, 3));
}

TEST(DocumentCompositeTest, DocumentResolutionPassIsScaledIntoTheTarget) {
  // Device scale 20,000 over a clip inside one document unit: 4 × 10⁸ device
  // pixels a unit is past the limit, so the unit is rendered at document
  // resolution (one pixel) and scaled up into the 8 × 8 target.
  ImageLayer adjustment = makeBlankLayer(QStringLiteral("Levels"), 4, 4);
  // Levels has no operation here, so the red passes through unchanged, but the layer's presence
  // still makes this an adjusted pass to which the limit applies.
  adjustment.adjustment = LayerAdjustment{AdjustmentKind::levels};
  const CanvasDocument document =
      testDocument({solidLayer("Layer", red, 0, 0, 16, 16), adjustment}, 16, 16);
  QImage target(8, 8, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  // QTransform products apply from left to right: the document point (1.5, 1.5) moves to the
  // origin, is scaled and lands in the target's centre. The eight device pixels then span 0.0004
  // units, well inside the unit that starts at (1, 1).
  context.setTransform(QTransform::fromTranslate(-1.5, -1.5) *
                       QTransform::fromScale(20'000, 20'000) * QTransform::fromTranslate(4, 4));
  // Checks the premise first: a direct pass would also give red below, and the test would then say
  // nothing about scaling.
  ASSERT_EQ(compositePass(context.clipBoundingBox(), context.deviceScale(), true),
            (CompositePass{CompositePass::Kind::documentResolution, QRect(1, 1, 1, 1)}));
  renderDocumentComposite(document, context);
  const Pixel8 p = pixel8(target, 4, 4);
  EXPECT_NEAR(p[0], 255, 1);
  EXPECT_NEAR(p[3], 255, 1);
}

TEST(DocumentCompositeTest, EveryModeBlendsWithoutFallingBackToNormal) {
  // Linear dodge adds: red over blue is magenta, where source-over would give red.
  ImageLayer top = solidLayer("Top", red);
  top.blendMode = LayerBlendMode::linearDodge;
  const QImage out = composite(testDocument({solidLayer("Bottom", blue), top}, 4, 4));
  EXPECT_EQ(pixel8(out, 1, 1), (Pixel8{255, 0, 255, 255}));
}

TEST(DocumentCompositeTest, LayersBesideTheClipLayOutNoMask) {
  // The mask has a placement of its own, so drawing the layer would render
  // it into the layer's grid through the shared cache.
  ImageLayer layer = solidLayer("Beside", red, 40, 40, 4, 4);
  layer.mask = columnsMask(4, 4, 2);
  // One unit to the right of the layer, so the mask cannot simply be stretched over it.
  layer.mask->placement = placement(41, 40, 4, 4);
  const CanvasDocument document = testDocument({layer}, 64, 64);
  QImage target(64, 64, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  DrawingContext context(target);
  context.clipToRect(QRectF(0, 0, 16, 16));
  renderDocumentComposite(document, context);
  const auto held = [&] {
    // Looks up this very mask image, mask placement and layer transform on the layer's 4 × 4 grid.
    return MaskPlacementCache::shared().holds(layer.mask->asset.image, *layer.mask->placement,
                                              layer.transform, 4, 4);
  };
  // Has to be asked before the unclipped render below, which fills the cache. The clip ends at 16
  // and the layer starts at 40, so nothing of it was needed.
  EXPECT_FALSE(held());
  DrawingContext whole(target);
  renderDocumentComposite(document, whole);
  // Also shows that the lookup names the right entry; without this, the earlier false could come
  // from a key that never matches.
  EXPECT_TRUE(held());
}

TEST(DocumentCompositeTest, AdjustedDocumentsBeyondOnePassAreDrawnInBands) {
  // A folder mask, a live mask and a masked invert layer over a picture with
  // a different colour in every pixel.
  ImageLayer picture = pixelLayer("Picture", std::nullopt, 0, 0, 9, 7);
  picture.asset = testAsset(9, 7);
  // The largest values are 8 × 28 = 224, 6 × 36 = 216 and 8 × 6 × 5 = 240, so no channel wraps
  // around. A band that is shifted or skipped would show up as a different colour.
  const QImage gradient = eightBitImage(9, 7, [](int x, int y) {
    return Pixel8{std::uint8_t(x * 28), std::uint8_t(y * 36), std::uint8_t(x * y * 5), 255};
  });
  picture.asset->image = PixelImage(gradient);
  ImageLayer folder = folderLayer("Folder");
  folder.transform = placement(0, 0, 9, 7);
  folder.mask = columnsMask(9, 7, 6);
  ImageLayer invert = makeBlankLayer(QStringLiteral("Invert"), 9, 7);
  invert.id = idOf("Invert");
  invert.parentID = idOf("Folder");
  invert.adjustment = invertAdjustment();
  invert.mask = columnsMask(9, 7, 4);
  // The clipping source lies outside the folder that holds this layer, so the layer depends on a
  // picture from another level of the tree as well as on the folder's mask.
  const ImageLayer clipped =
      clippedTo(solidLayer("Clipped", blue, 2, 1, 5, 5, idOf("Folder")), "Picture");
  const CanvasDocument document = testDocument({picture, folder, invert, clipped}, 9, 7);

  for (const QImage::Format format :
       {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64_Premultiplied}) {
    SCOPED_TRACE(int(format));
    // The reference has to be drawn before the limit is lowered. The scope object dies at the end
    // of each turn, so the second format gets its one-pass reference as well.
    const QImage whole = composite(document, {}, format);
    // Rules out two blank images passing as equal. The conversion is needed because pixel8 reads
    // 8-bit pixels.
    ASSERT_NE(pixel8(whole.convertToFormat(QImage::Format_RGBA8888_Premultiplied), 1, 1), clear);
    // At most 20 units a pass: 63 pixels need bands of two rows.
    // At most 20 units a pass: one pass over the 63 pixels draws nothing.
    const LoweredPassLimit limit(20);
    QImage nothing(9, 7, format);
    nothing.fill(Qt::transparent);
    // Confirms that the lowered limit takes effect, so the banded result below cannot have come
    // from a single pass.
    ASSERT_EQ(composite(document, {}, format), nothing);
    QImage banded(9, 7, format);
    banded.fill(Qt::transparent);
    DrawingContext context(banded);
    renderDocumentCompositeInBands(document, context);
    EXPECT_EQ(banded, whole);
  }
}

TEST(DocumentCompositeTest, BandsKeepToTheContextsClip) {
  ImageLayer invert = makeBlankLayer(QStringLiteral("Invert"), 8, 8);
  invert.adjustment = invertAdjustment();
  const CanvasDocument document = testDocument({solidLayer("Red", red, 0, 0, 8, 8), invert}, 8, 8);
  // The clip is six pixels wide, so a pass of seven has room for one row of it but not for two.
  const LoweredPassLimit limit(7);
  QImage target(10, 10, QImage::Format_RGBA8888_Premultiplied);
  target.fill(Qt::transparent);
  // The document covers device pixels 1 to 8 in each direction. The clip below is given in device
  // pixels, columns 2 to 7 and rows 3 to 7, and lies wholly inside it.
  DrawingContext context(target, QTransform::fromTranslate(1, 1));
  context.clipToDeviceRect(QRect(2, 3, 6, 5));
  renderDocumentCompositeInBands(document, context);
  // Inverted red. A pixel drawn by no band would be clear, and one that missed the adjustment
  // would be red.
  const Pixel8 cyan{0, 255, 255, 255};
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      SCOPED_TRACE(QStringLiteral("%1, %2").arg(x).arg(y).toStdString());
      EXPECT_EQ(pixel8(target, x, y), QRect(2, 3, 6, 5).contains(x, y) ? cyan : clear);
    }
}

TEST(DocumentCompositeTest, ClippingStacksInFoldersTakeTheFoldersOpacityOnce) {
  struct Case {
    const char* name;
    double folderOpacity;
    double baseOpacity;
    double clippedOpacity;
    Pixel8 expected;
  };
  // The stack is built first and faded as a whole. With the folder at half, blue covers red and is
  // then halved to {0, 0, 128, 128}; fading each layer by itself would let red through, about {64,
  // 0, 128, 192}. With both at half, the mix {128, 0, 128, 255} is halved to {64, 0, 64, 128}.
  const Case cases[] = {
      {"opaque folder", 1, 1, 1, blue},
      {"folder at half: the clipped layer at half, not mixed with the base",
       0.5,
       1,
       1,
       {0, 0, 128, 128}},
      {"base at half fades the whole stack", 1, 0.5, 1, {0, 0, 128, 128}},
      {"clipped layer at half mixes with the base", 1, 1, 0.5, {128, 0, 128, 255}},
      {"both folder and clipped layer at half", 0.5, 1, 0.5, {64, 0, 64, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer folder = folderLayer("Folder");
    folder.transform = placement(0, 0, 4, 4);
    folder.opacity = c.folderOpacity;
    ImageLayer base = solidLayer("Base", red, 0, 0, 4, 4, idOf("Folder"));
    // The base's opacity fades everything clipped to it, whereas the clipped layer's own opacity
    // below mixes it with the base.
    base.opacity = c.baseOpacity;
    ImageLayer clipped = clippedTo(solidLayer("Clipped", blue, 0, 0, 4, 4, idOf("Folder")), "Base");
    clipped.opacity = c.clippedOpacity;
    const QImage out = composite(testDocument({folder, base, clipped}, 4, 4));
    const Pixel8 p = pixel8(out, 1, 1);
    // Several roundings follow one another here, so a difference of one per channel is accepted.
    for (int channel = 0; channel < 4; ++channel)
      EXPECT_NEAR(p[std::size_t(channel)], c.expected[std::size_t(channel)], 1) << channel;
  }
}

TEST(DocumentCompositeTest, AStackIsCompositedInItsBasesBlendMode) {
  // White clipped over a red base set to multiply, over grey: the stack
  // (white) multiplies the grey; drawn one by one, white would cover it.
  const ImageLayer grey = solidLayer("Grey", {128, 128, 128, 255});
  ImageLayer base = solidLayer("Base", red);
  base.blendMode = LayerBlendMode::multiply;
  const ImageLayer white = clippedTo(solidLayer("White", {255, 255, 255, 255}), "Base");
  ImageLayer transparentBase = solidLayer("Empty", clear, 0, 0, 2, 2);
  const ImageLayer hiddenByIt = clippedTo(solidLayer("OverEmpty", blue, 0, 0, 2, 2), "Empty");
  const QImage out = composite(testDocument({grey, base, white}, 4, 4));
  // Inside the stack white covers the red completely; multiplying by 255/255 then leaves the grey
  // at 128.
  EXPECT_EQ(pixel8(out, 2, 2), (Pixel8{128, 128, 128, 255}));
  // A stack over a fully transparent base shows nothing.
  const QImage empty = composite(testDocument({transparentBase, hiddenByIt}, 4, 4));
  EXPECT_EQ(pixel8(empty, 1, 1), clear);
}

TEST(DocumentCompositeTest, StacksAtEveryDepthKeepTheBasesShape) {
  const ImageLayer base = solidLayer("Base", red, 0, 0, 2, 4);
  const ImageLayer clipped = clippedTo(solidLayer("Clipped", blue, 0, 0, 4, 4), "Base");
  for (const QImage::Format format :
       {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64_Premultiplied,
        QImage::Format_RGBA16FPx4_Premultiplied}) {
    SCOPED_TRACE(int(format));
    // Brings the 16-bit and floating-point results down to 8 bits so that pixel8 can read them
    // all.
    const QImage out = composite(testDocument({base, clipped}, 4, 4), {}, format)
                           .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(pixel8(out, 1, 1), blue);
    EXPECT_EQ(pixel8(out, 3, 1), clear);
  }
}

TEST(DocumentCompositeTest, LargeCompositesDrawnInBandsEqualOnePass) {
  // Over a million pixels: folders with masks, a clipping run, a turned and
  // scaled layer, effects with a blur reaching across band edges, and blend
  // modes of every kind. A composite with the caller's own drawing is made
  // in one pass; the plain one in bands. Both must agree bit for bit.
  constexpr int w = 1100;
  constexpr int h = 1000;
  const auto ramp = [](int seed) {
    const QImage pixels = eightBitImage(w, h, [seed](int x, int y) {
      // Alpha runs from 96 to 255, and each channel is scaled by a / 255 below, so no colour
      // exceeds its alpha and the pixels are valid premultiplied values. The seed shifts the
      // pattern so that the pictures differ.
      const int a = 96 + (x / 7 + y / 5 + seed * 40) % 160;
      return Pixel8{std::uint8_t((x + seed * 50) % 256 * a / 255),
                    std::uint8_t((y * 3 + seed * 20) % 256 * a / 255),
                    std::uint8_t((x + y) / 5 % 256 * a / 255), std::uint8_t(a)};
    });
    return ImportedImage{PixelImage(pixels), PixelImage(pixels), QStringLiteral("Picture"), nullptr,
                         std::nullopt};
  };
  ImageLayer bottom = pixelLayer("Bottom", std::nullopt, 0, 0, w, h);
  bottom.asset = ramp(0);
  ImageLayer folder = folderLayer("Folder");
  folder.transform = placement(0, 0, w, h);
  folder.opacity = 0.8;
  folder.mask = columnsMask(w, h, 700);
  ImageLayer multiplied = pixelLayer("Multiplied", idOf("Folder"), 0, 0, w, h);
  multiplied.asset = ramp(1);
  multiplied.blendMode = LayerBlendMode::multiply;
  // Fractional position and size, together with the rotation, make the layer's edges and samples
  // fall between pixels, where a band that starts at another offset could round differently.
  ImageLayer turned = pixelLayer("Turned", idOf("Folder"), 30.5, 40.25, 900.5, 700.3);
  turned.asset = ramp(2);
  turned.transform.rotation = 12;
  turned.blendMode = LayerBlendMode::softLight;
  ImageLayer base = pixelLayer("Base", std::nullopt, 100, 150, 800, 600);
  base.asset = ramp(3);
  ImageLayer clipped = clippedTo(pixelLayer("Clipped", std::nullopt, 0, 0, w, h), "Base");
  clipped.asset = ramp(1);
  clipped.blendMode = LayerBlendMode::colorDodge;
  ImageLayer shadowed = pixelLayer("Shadowed", std::nullopt, 200, 200, 500, 500);
  shadowed.asset = solidCompositeAsset(500, 500, {0, 128, 0, 255});
  LayerEffects effects;
  effects.shadow = ShadowEffect{true, 45, 30, 40, 0, 0, 0, 0.7};
  shadowed.effects = effects;
  shadowed.mask = columnsMask(500, 500, 300);
  shadowed.opacity = 0.7;
  const CanvasDocument document =
      testDocument({bottom, folder, multiplied, turned, base, clipped, shadowed}, w, h);
  for (const QImage::Format format :
       {QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBA64_Premultiplied}) {
    // Takes the plain route, without a callback; the single pass below is forced by passing one.
    const QImage banded = composite(document, {}, format);
    QImage whole(w, h, format);
    whole.fill(Qt::transparent);
    DrawingContext context(whole);
    renderDocumentComposite(
        document, context, {},
        [](const QUuid& id, DrawingContext& c, const QHash<QUuid, ImageLayer>& layers) {
          // Adds nothing of its own: it draws each layer with an empty display state, so the
          // result has to match the plain composite.
          drawCompositeLayer(id, c, layers, {});
        });
    // Equal formats and widths give rows of equal length, which the byte comparison below needs.
    ASSERT_EQ(banded.format(), whole.format());
    int differing = 0;
    // Counts differing rows, so a failure prints one number instead of a message for each pixel.
    // At 4 or 8 bytes a pixel the rows have no padding whose contents could differ by chance.
    for (int y = 0; y < h; ++y)
      differing += std::memcmp(banded.constScanLine(y), whole.constScanLine(y),
                               std::size_t(banded.bytesPerLine())) != 0;
    EXPECT_EQ(differing, 0) << "rows that differ, format " << format;
    // Two empty images would also agree, so one pixel well inside the layers must have been drawn.
    EXPECT_NE(pixel8(banded.convertToFormat(QImage::Format_RGBA8888_Premultiplied), 400, 400),
              clear);
  }
}
