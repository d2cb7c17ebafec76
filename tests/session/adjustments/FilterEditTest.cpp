/*
 * Checks how a filter edit prepares its images before filtering. FilterEdit::make takes a layer
 * and a document size, works out which canvas sides the layer covers, and pads the image by a
 * margin taken from the settings when the filter needs room. growCanvasForMargin repeats the
 * padding after a setting changes, and makePreviewJob hands the possibly reduced source to the
 * renderer. The tests call these directly, with no session or thread.
 */
#include "session/adjustments/FilterEdit.h"

#include "model/project/ProjectError.h"
#include "session/PixelFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

ImageLayer layerOf(int w, int h, QPointF origin = {}, double rotation = 0) {
  ImageLayer layer = pixelLayer("Pixels", eightBitAsset(w, h));
  layer.transform.origin = origin;
  layer.transform.rotation = rotation;
  return layer;
}

FilterEdit editOf(FilterKind kind, const ImageLayer& layer, QSizeF document,
                  FilterSettings settings = {}) {
  return FilterEdit::make(kind, layer, std::nullopt, settings, std::nullopt, document, false);
}

} // namespace

TEST(FilterEditTest, PreviewSourceIsReducedTo2048ForKindsThatTolerateIt) {
  struct Case {
    const char* name;
    FilterKind kind;
    int w, h;
    QSize source;
    double scale;
  };
  // For 4000 × 1000 the scale is 2048 / 4000 = 0.512, which gives 512 rows. For 5000 × 2 the
  // height would be 2 × 0.4096 = 0.82, so it is held at 1 to avoid an empty image.
  const Case cases[] = {
      {"wide sharpen", FilterKind::sharpen, 4000, 1000, {2048, 512}, 0.512},
      {"wide grain at full size", FilterKind::grain, 4000, 1000, {4000, 1000}, 1},
      {"2048 square", FilterKind::sharpen, 2048, 2048, {2048, 2048}, 1},
      {"never below a pixel", FilterKind::sharpen, 5000, 2, {2048, 1}, 2048.0 / 5000},
  };
  for (const Case& c : cases) {
    QImage image(c.w, c.h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::blue);
    LayerTransform t;
    t.size = QSizeF(c.w, c.h);
    const FilterPreviewSource p = makeFilterPreviewSource(c.kind, image, t);
    EXPECT_EQ(p.source.size(), c.source) << c.name;
    EXPECT_DOUBLE_EQ(p.scale, c.scale) << c.name;
  }
}

TEST(FilterEditTest, AnUnrotatedLayerCoveringTheCanvasKeepsItsSidesAndDoesNotGrow) {
  FilterSettings settings;
  settings.radius = 10;
  const FilterEdit edit = editOf(FilterKind::gaussianBlur, layerOf(100, 80), {100, 80}, settings);
  EXPECT_EQ(edit.canvasSides, leftSide | rightSide | topSide | bottomSide);
  EXPECT_FALSE(edit.grownImage);
  // The margin is worked out even when nothing grows: 3 × 10 + 2 = 32.
  EXPECT_EQ(edit.grownMargin, 32);
}

TEST(FilterEditTest, AHalfDegreeTurnLosesTheSidesAndGrowsEverySide) {
  FilterSettings settings;
  settings.radius = 10;
  const FilterEdit edit =
      editOf(FilterKind::gaussianBlur, layerOf(100, 80, {}, 0.5), {100, 80}, settings);
  EXPECT_EQ(edit.canvasSides, 0);
  ASSERT_TRUE(edit.grownImage);
  // Each side gains the margin of 32: 100 + 64 = 164 and 80 + 64 = 144. grownInside marks where
  // the old pixels lie in the larger image.
  EXPECT_EQ(edit.grownImage->size(), QSize(164, 144));
  EXPECT_EQ(*edit.grownInside, QRect(32, 32, 100, 80));
  EXPECT_DOUBLE_EQ(edit.grownTransform->size.width(), 164);
  // The grown canvas is centred where the layer was: nothing moves on screen.
  EXPECT_NEAR(edit.grownTransform->origin.x(), -32, 1e-9);
  EXPECT_EQ(edit.previewSourceVersion, 1u);
}

TEST(FilterEditTest, BloomNeverLooksForSidesAndTheCanvasOnlyGrowsInWholePixels) {
  FilterSettings settings;
  settings.bloomRadius = 5.1; // margin 17.3
  FilterEdit edit = editOf(FilterKind::bloomGlow, layerOf(100, 80), {100, 80}, settings);
  EXPECT_EQ(edit.canvasSides, 0);
  EXPECT_EQ(edit.grownMargin, 18);
  EXPECT_EQ(edit.grownImage->size(), QSize(136, 116));
  // 17.3 already rounded up to 18, so 17.9 fits and nothing is rebuilt. At 18.5 the margin becomes
  // 19, and only then does previewSourceVersion go from 1 to 2.
  edit.settings.bloomRadius = 5.3; // 17.9
  edit.growCanvasForMargin();
  EXPECT_EQ(edit.grownImage->size(), QSize(136, 116));
  edit.settings.bloomRadius = 5.5; // 18.5
  edit.growCanvasForMargin();
  EXPECT_EQ(edit.grownMargin, 19);
  EXPECT_EQ(edit.grownImage->size(), QSize(138, 118));
  EXPECT_EQ(edit.previewSourceVersion, 2u);
}

TEST(FilterEditTest, ACanvasBeyond30000PixelsIsRefusedAndALayerWithoutPixelsIsInvalid) {
  FilterSettings settings;
  settings.radius = 10;
  // The turn makes the layer lose its sides, so it has to grow: 29990 + 2 × 32 = 30054 is over the
  // limit.
  EXPECT_THROW(editOf(FilterKind::gaussianBlur, layerOf(29990, 2, {}, 30), {100, 80}, settings),
               ProjectError);
  ImageLayer empty = layerOf(4, 4);
  empty.asset.reset();
  EXPECT_THROW(editOf(FilterKind::sharpen, empty, {100, 80}), ProjectError);

  FilterEdit edit = editOf(FilterKind::bloomGlow, layerOf(100, 80), {100, 80});
  const QSize before = edit.grownImage->size();
  edit.settings.bloomRadius = 150;
  edit.kind = FilterKind::bloomGlow;
  // A radius of 150 needs a margin of 452, and 29700 + 904 = 30604 is too wide. The refusal must
  // leave the earlier grown image in place.
  edit.original.image = PixelImage(QImage(29700, 1, QImage::Format_RGBA8888_Premultiplied));
  EXPECT_THROW(edit.growCanvasForMargin(), ProjectError);
  EXPECT_EQ(edit.grownImage->size(), before);
}

TEST(FilterEditTest, ThePreviewJobCarriesTheReducedSourceAndTheEditsValues) {
  FilterEdit edit = editOf(FilterKind::sharpen, layerOf(4096, 100), {4096, 100});
  const FilterJob job = edit.makePreviewJob();
  EXPECT_EQ(job.image.size(), QSize(2048, 50));
  EXPECT_DOUBLE_EQ(job.scale, 0.5);
  EXPECT_EQ(job.seed, edit.seed);
  EXPECT_EQ(job.kind, FilterKind::sharpen);
}
