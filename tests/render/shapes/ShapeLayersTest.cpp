/*
 * Checks what happens to a shape layer when its placement gets a new size. refreshShapeLayer
 * changes the layer itself: it renders an outline again at the new size, turns a line into plain
 * pixels, or returns false and leaves the layer as it was. shapeTransformPreview leaves the layer
 * alone and returns an image for a placement still being tried, kept in a cache passed in by the
 * caller. Both depend on the layer's asset still being the image that its shape was rendered to.
 */
#include "render/shapes/ShapeLayers.h"

#include "render/shapes/ShapeDrawing.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A live shape layer of `kind` rendered at w × h with corner radius 10.
ImageLayer shapeLayer(ShapeKind kind, int w, int h) {
  LayerShapeStyle style;
  style.kind = kind;
  // The colour here and the 0, 0, 1 passed to the renderer have to agree, or a layer rendered
  // again from its style would not match its first image.
  style.blue = 1;
  if (kind == ShapeKind::rectangle)
    style.cornerRadius = 10;
  if (kind == ShapeKind::line) {
    style.lineWidth = 4;
    style.start = QPointF(0, 0.5);
    style.end = QPointF(1, 0.5);
  }
  ImageLayer layer = pixelLayer("Shape", std::nullopt, 0, 0, w, h);
  const PixelImage image = kind == ShapeKind::line
                               ? renderShapeBitmap(w, h, 0, 0, 1, ShapeLine{})
                               : renderShapeBitmap(w, h, 0, 0, 1, ShapeOutline{kind, 10, false});
  // The same image goes into the asset and the shape. That match is what makes the layer live;
  // replacing only the asset, as the painted-over cases do, breaks it.
  layer.asset = ImportedImage{image, image, QStringLiteral("Shape"), nullptr, std::nullopt};
  layer.shape = LayerShape{style, image};
  return layer;
}

// Both images are brought to one format first, so a difference in storage alone does not count as
// a difference in pixels.
bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.convertToFormat(QImage::Format_RGBA8888_Premultiplied) ==
                                     b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace

TEST(ShapeLayersTest, AResizedRectangleIsRenderedAgainWithItsRadius) {
  ImageLayer layer = shapeLayer(ShapeKind::rectangle, 100, 50);
  layer.transform = placement(30, 40, 200, 100);
  ASSERT_TRUE(refreshShapeLayer(layer));
  ASSERT_TRUE(layer.asset && layer.shape);
  EXPECT_EQ(layer.asset->image.width(), 200);
  EXPECT_EQ(layer.asset->image.height(), 100);
  EXPECT_EQ(layer.shape->image, layer.asset->image) << "still a live shape layer";
  EXPECT_TRUE(isLiveShapeLayer(layer));
  EXPECT_EQ(layer.asset->name, QStringLiteral("Shape"));
  EXPECT_EQ(layer.asset->thumbnail.width(), 96);
  EXPECT_EQ(layer.transform, placement(30, 40, 200, 100)) << "the placement is left alone";
  // The expected image is drawn with the original radius of 10, not the 20 that stretching to
  // twice the size would give.
  const PixelImage fresh =
      renderShapeBitmap(200, 100, 0, 0, 1, ShapeOutline{ShapeKind::rectangle, 10, false});
  EXPECT_TRUE(samePixels(layer.asset->image.image(), fresh.image()));
}

// The size is compared in whole pixels: 100.4 × 49.6 rounds to the 100 × 50 already rendered.
// 20000 × 10001 is 200,020,000 pixels, just over the limit.
TEST(ShapeLayersTest, WhatIsNotRenderedAgain) {
  struct Case {
    const char* name;
    std::function<void(ImageLayer&)> change;
    bool changed;
    bool keepsShape;
  };
  const std::vector<Case> cases = {
      {"the same size", [](ImageLayer& l) { l.transform = placement(5, 5, 100.4, 49.6); }, false,
       true},
      {"painted over",
       [](ImageLayer& l) {
         l.asset = testAsset(100, 50);
         l.transform = placement(0, 0, 200, 100);
       },
       false, true},
      {"beyond 200 megapixels", [](ImageLayer& l) { l.transform = placement(0, 0, 20000, 10001); },
       false, true},
      {"a style that cannot be drawn",
       [](ImageLayer& l) {
         l.shape->style.red = 9;
         l.transform = placement(0, 0, 200, 100);
       },
       false, true},
      {"no shape", [](ImageLayer& l) { l.shape.reset(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = shapeLayer(ShapeKind::rectangle, 100, 50);
    c.change(layer);
    // The copy is taken after the case's change, so the comparison shows that a refused refresh
    // alters nothing at all, the placement included.
    const ImageLayer before = layer;
    EXPECT_EQ(refreshShapeLayer(layer), c.changed);
    EXPECT_EQ(layer, before);
    EXPECT_EQ(layer.shape.has_value(), c.keepsShape);
  }
}

// A resized line is not drawn again. The call still returns true because the layer did change: it
// loses its shape and keeps the old pixels, which the new placement stretches.
TEST(ShapeLayersTest, AResizedLineBecomesPlainPixels) {
  ImageLayer layer = shapeLayer(ShapeKind::line, 40, 4);
  const PixelImage pixels = layer.asset->image;
  layer.transform = placement(0, 0, 80, 4);
  ASSERT_TRUE(refreshShapeLayer(layer));
  EXPECT_FALSE(layer.shape);
  EXPECT_EQ(layer.asset->image, pixels);
  EXPECT_EQ(layer.kind(), LayerKind::pixel);
}

TEST(ShapeLayersTest, AMaskFollowingTheLayerKeepsItsPlace) {
  ImageLayer layer = shapeLayer(ShapeKind::ellipse, 100, 50);
  layer.mask = LayerMask{};
  layer.mask->asset = testMaskAsset(100, 50);
  layer.transform = placement(10, 10, 50, 25);
  ASSERT_TRUE(refreshShapeLayer(layer));
  EXPECT_EQ(layer.asset->image.width(), 50);
  // The mask began without a placement of its own, and its 100 × 50 asset no longer has the size
  // of the new 50 × 25 image. The refresh therefore writes down the layer's placement for it.
  ASSERT_TRUE(layer.mask->placement);
  EXPECT_EQ(*layer.mask->placement, placement(10, 10, 50, 25));
}

// The longer side of a preview stops at 2048. For 4000 × 1000 the scale is 2048 / 4000 = 0.512,
// which gives 512 rows and a radius of 100 × 0.512 = 51.2.
TEST(ShapeLayersTest, TransformPreviewsAreCappedCachedAndOnlyForRoundedRectangles) {
  ImageLayer layer = shapeLayer(ShapeKind::rectangle, 40, 10);
  // Only the style gets the new radius; the stored image still has the old one. The preview has to
  // take its radius from the style.
  layer.shape->style.cornerRadius = 100;
  ShapePreviewCache cache;
  const PixelImage preview = shapeTransformPreview(layer, placement(0, 0, 4000, 1000), cache);
  ASSERT_FALSE(preview.isNull());
  EXPECT_EQ(preview.width(), 2048);
  EXPECT_EQ(preview.height(), 512);
  const PixelImage want =
      renderShapeBitmap(2048, 512, 0, 0, 1, ShapeOutline{ShapeKind::rectangle, 51.2, false});
  EXPECT_TRUE(samePixels(preview.image(), want.image())) << "the radius times 0.512";
  // A drag that keeps the previewed size draws the same image again.
  EXPECT_EQ(shapeTransformPreview(layer, placement(3, 3, 4000.4, 1000.3), cache), preview);
  ASSERT_EQ(cache.size(), 1);
  // At 300 × 100 the preview is below the cap and drawn at full size. It replaces the earlier
  // entry, so a long drag does not make the cache grow.
  const PixelImage wider = shapeTransformPreview(layer, placement(0, 0, 300, 100), cache);
  EXPECT_EQ(wider.width(), 300);
  EXPECT_NE(wider, preview);
  EXPECT_EQ(cache.size(), 1) << "one entry a layer";

  struct Case {
    const char* name;
    std::function<void(ImageLayer&)> change;
    LayerTransform transform;
  };
  const std::vector<Case> none = {
      {"within half a pixel", [](ImageLayer&) {}, placement(0, 0, 40.4, 10.4)},
      {"square corners", [](ImageLayer& l) { l.shape->style.cornerRadius = 0; },
       placement(0, 0, 400, 100)},
      {"an ellipse", [](ImageLayer& l) { l.shape->style.kind = ShapeKind::ellipse; },
       placement(0, 0, 400, 100)},
      {"painted over", [](ImageLayer& l) { l.asset = testAsset(40, 10); },
       placement(0, 0, 400, 100)},
      {"under a pixel", [](ImageLayer&) {}, placement(0, 0, 0.5, 100)},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    ImageLayer changed = layer;
    c.change(changed);
    // A fresh cache for each case shows that a declined preview also stores nothing.
    ShapePreviewCache empty;
    EXPECT_TRUE(shapeTransformPreview(changed, c.transform, empty).isNull());
    EXPECT_TRUE(empty.isEmpty());
  }
}

// The limit itself is allowed: 20000 × 10000 is exactly 200,000,000. Only the product counts, not
// the length of a side, and an empty size does not fit.
TEST(ShapeLayersTest, ThePixelLimitIsTwoHundredMegapixels) {
  EXPECT_TRUE(fitsShapePixelLimit(20000, 10000));
  EXPECT_FALSE(fitsShapePixelLimit(20000, 10001));
  EXPECT_TRUE(fitsShapePixelLimit(200'000'000, 1));
  EXPECT_FALSE(fitsShapePixelLimit(200'000'001, 1));
  EXPECT_FALSE(fitsShapePixelLimit(0, 10));
  // The product would be 2 to the power of 80, too large for 64 bits, so the check must refuse it
  // without relying on a plain multiplication.
  EXPECT_FALSE(fitsShapePixelLimit(std::int64_t(1) << 40, std::int64_t(1) << 40));
}
