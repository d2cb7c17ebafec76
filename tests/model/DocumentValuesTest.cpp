/*
 * Pins down the value semantics of layers and documents: what a new layer starts with, which kind
 * it reports, and when two layers, documents or selections count as equal. Image-bearing layers
 * come from the fixture helpers, which take an asset and a position. The equality tests copy a
 * base value, change one thing and compare, so a mismatch points at a single field. No state is
 * shared between tests; document() builds a new fixture per call.
 */
#include "model/document/CanvasDocument.h"
#include "support/LayerFixtures.h"

#include "support/ExactGeometry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

// Ids are drawn anew on each call, so a test that needs two equal documents must copy one result
// instead of calling this twice.
static CanvasDocument document() {
  CanvasDocument doc;
  doc.id = QUuid::createUuid();
  doc.width = 100;
  doc.height = 80;
  doc.layers = {makePixelLayer(testAsset(10, 10, "A"), 0, 0),
                makePixelLayer(testAsset(5, 5, "B"), 1, 1)};
  doc.guides = {{QUuid::createUuid(), CanvasGuide::Axis::vertical, 25}};
  return doc;
}

TEST(DocumentValuesTest, NewPixelLayerDefaults) {
  const ImportedImage image = testAsset(640, 480, "Photo");
  const ImageLayer layer = makePixelLayer(image, 10.0, -3.0);
  EXPECT_FALSE(layer.id.isNull());
  EXPECT_TRUE(exactlyEqual(layer.transform.origin, QPointF(10, -3)));
  EXPECT_TRUE(exactlyEqual(layer.transform.size, QSizeF(640, 480)));
  EXPECT_EQ(layer.transform.rotation, 0);
  EXPECT_FALSE(layer.transform.flipX || layer.transform.flipY);
  EXPECT_EQ(layer.transform.sampling, LayerSampling::high);
  EXPECT_EQ(layer.name, "Photo");
  EXPECT_TRUE(layer.isVisible);
  EXPECT_EQ(layer.opacity, 1);
  EXPECT_EQ(layer.blendMode, LayerBlendMode::normal);
  EXPECT_FALSE(layer.isGroup);
  // Each optional part is tested through its conversion to bool, so a failure says that one of
  // them was set but not which.
  EXPECT_FALSE(layer.parentID || layer.maskSourceID || layer.mask || layer.gifAnimation ||
               layer.adjustment || layer.shape || layer.effects || layer.text);
  EXPECT_EQ(layer.kind(), LayerKind::pixel);

  // Building twice from one asset must give separate ids while both layers keep the same image
  // object; a copy of the pixels would fail the comparison.
  const ImageLayer twin = makePixelLayer(image, 10.0, -3.0);
  EXPECT_NE(twin.id, layer.id);
  EXPECT_EQ(twin.asset->image, layer.asset->image);
}

TEST(DocumentValuesTest, NewBlankLayerDefaults) {
  const ImageLayer a = makeBlankLayer("Layer 1", 800, 600);
  const ImageLayer b = makeBlankLayer("Layer 1", 800, 600);
  // A blank layer has no asset to take a size from, so its transform size comes straight from the
  // arguments.
  EXPECT_FALSE(a.asset);
  EXPECT_TRUE(exactlyEqual(a.transform.origin, QPointF(0, 0)));
  EXPECT_TRUE(exactlyEqual(a.transform.size, QSizeF(800, 600)));
  EXPECT_EQ(a.name, "Layer 1");
  EXPECT_TRUE(a.isVisible);
  EXPECT_EQ(a.opacity, 1);
  EXPECT_FALSE(a.effects);
  EXPECT_NE(a.id, b.id);
}

// The order is folder, adjustment, text, shape, pixel. Text and shape only count while the image
// stored with them is the layer's own asset image; once the pixels are replaced, that entry is
// passed over and the next kind is tried.
TEST(DocumentValuesTest, KindPrecedence) {
  const ImportedImage pixels = testAsset(4, 4);
  // Same size as the asset but a different image object, which is what marks text as edited in the
  // cases below.
  const PixelImage otherImage(QImage(4, 4, QImage::Format_RGBA8888_Premultiplied));
  struct Case {
    const char* name;
    std::function<void(ImageLayer&)> change;
    LayerKind kind;
  } cases[] = {
      {"plain", [](ImageLayer&) {}, LayerKind::pixel},
      {"folder with adjustment",
       [](ImageLayer& l) {
         l.isGroup = true;
         l.adjustment = LayerAdjustment{};
       },
       LayerKind::folder},
      {"adjustment over text",
       [&](ImageLayer& l) {
         l.adjustment = LayerAdjustment{};
         l.text = LayerText{{}, l.asset->image};
       },
       LayerKind::adjustment},
      {"text on its own image",
       [](ImageLayer& l) {
         l.text = LayerText{{}, l.asset->image};
       },
       LayerKind::text},
      {"text whose pixels were edited",
       [&](ImageLayer& l) {
         l.text = LayerText{{}, otherImage};
       },
       LayerKind::pixel},
      {"edited text that is also a shape",
       [&](ImageLayer& l) {
         // The text no longer matches the asset and is skipped, while the shape still does, so the
         // result is shape and not pixel.
         l.text = LayerText{{}, otherImage};
         l.shape = LayerShape{{}, l.asset->image};
       },
       LayerKind::shape},
      {"text over shape",
       [](ImageLayer& l) {
         l.text = LayerText{{}, l.asset->image};
         l.shape = LayerShape{{}, l.asset->image};
       },
       LayerKind::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layer for each case keeps one case's changes from leaking into the next.
    ImageLayer layer = makePixelLayer(pixels, 0, 0);
    c.change(layer);
    EXPECT_EQ(layer.kind(), c.kind);
  }
}

TEST(DocumentValuesTest, LayerEqualityComparesImagesByIdentity) {
  const ImageLayer base = makePixelLayer(testAsset(4, 4), 0, 0);

  ImageLayer otherDeep = base;
  // Replacing the deep image, the thumbnail and the asset name together must leave equality
  // intact, so none of them can be used to detect a change.
  otherDeep.asset->deep = PixelImage(QImage(4, 4, QImage::Format_RGBA64_Premultiplied));
  otherDeep.asset->thumbnail = PixelImage();
  otherDeep.asset->name = "Renamed asset";
  EXPECT_EQ(otherDeep, base) << "only the 8-bit image object takes part";

  ImageLayer samePixelsNewObject = base;
  // copy() duplicates the pixels into a new image, so the content is the same and only the
  // identity differs.
  samePixelsNewObject.asset->image = PixelImage(base.asset->image.image().copy());
  EXPECT_FALSE(samePixelsNewObject == base);

  ImageLayer nearlySameOpacity = base;
  nearlySameOpacity.opacity = 0.5;
  ImageLayer other = nearlySameOpacity;
  // A gap of 1e-7 must already count as a change; a looser tolerance would hide small opacity
  // edits.
  other.opacity = 0.5000001;
  EXPECT_FALSE(other == nearlySameOpacity);

  ImageLayer masked = base;
  masked.mask = LayerMask{testAsset(4, 4), true, std::nullopt, true};
  ImageLayer maskedCopy = masked;
  EXPECT_EQ(maskedCopy, masked);
  // The copy was equal a line earlier, so the placement alone makes the difference here.
  maskedCopy.mask->placement = base.transform;
  EXPECT_FALSE(maskedCopy == masked);
  ImageLayer withoutMask = masked;
  withoutMask.mask.reset();
  EXPECT_FALSE(withoutMask == masked);
}

TEST(DocumentValuesTest, DocumentEquality) {
  const CanvasDocument doc = document();
  // Layer order, guide position, selection, resolution and layer names all take part. A selection
  // with an empty path differs from no selection at all. Layers rebuilt into separate storage
  // still compare equal, so sharing storage cannot be a condition for equality.
  struct Case {
    const char* name;
    std::function<void(CanvasDocument&)> change;
    bool equal;
  } cases[] = {
      {"copy", [](CanvasDocument&) {}, true},
      {"layers swapped", [](CanvasDocument& d) { d.layers.swapItemsAt(0, 1); }, false},
      {"guide moved", [](CanvasDocument& d) { d.guides[0].position = 26; }, false},
      {"empty-path selection", [](CanvasDocument& d) { d.selection = DocumentSelection{}; }, false},
      {"resolution", [](CanvasDocument& d) { d.resolution = 72.0000001; }, false},
      {"layer renamed", [](CanvasDocument& d) { d.layers.edit(1).name = "C"; }, false},
      {"equal but separate layer storage",
       [](CanvasDocument& d) { d.layers = LayerList(d.layers.cbegin(), d.layers.cend()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CanvasDocument changed = doc;
    c.change(changed);
    EXPECT_EQ(changed == doc, c.equal);
  }
}

TEST(DocumentValuesTest, SelectionPathsCompareExactly) {
  QPainterPath a;
  a.addRect(0, 0, 10, 10);
  QPainterPath b;
  b.addRect(0, 0, 10, 10.000001);
  // The extra parentheses are needed: the preprocessor would otherwise split the braced values at
  // their commas into several macro arguments.
  EXPECT_EQ((DocumentSelection{a, true, 0}), (DocumentSelection{a, true, 0}));
  EXPECT_FALSE((DocumentSelection{a, true, 0}) == (DocumentSelection{b, true, 0}));
  EXPECT_FALSE((DocumentSelection{a, true, 0}) == (DocumentSelection{a, false, 0}));
  EXPECT_FALSE((DocumentSelection{a, true, 0}) == (DocumentSelection{a, true, 1}));
}

TEST(DocumentValuesTest, LayerLookup) {
  const CanvasDocument doc = document();
  // Lookup goes by id and yields a zero-based index or a pointer. An unknown id gives a null
  // pointer, so callers must check before using the result.
  EXPECT_EQ(doc.indexOfLayer(doc.layers[1].id), 1);
  EXPECT_EQ(doc.layer(doc.layers[0].id)->name, "A");
  EXPECT_EQ(doc.layer(QUuid::createUuid()), nullptr);
}
