/*
 * Checks which layers a bit depth conversion would act on and when its two commands are enabled.
 * The targets are collected from the selection and the active layer, with folders replaced by the
 * layers inside them and then filtered by kind. Each command is enabled if at least one target
 * would change. No conversion is run here; the tests change the session and read the answers.
 */
#include "session/core/EditorSession.h"
#include "session/import/ImportController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PixelCommitController.h"
#include "session/transform/TransformController.h"

#include "session/PixelFixtures.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using velmora::test::namesOf;

namespace {

constexpr QImage::Format sixteenBit = QImage::Format_RGBA64_Premultiplied;
constexpr QImage::Format halfFloat = QImage::Format_RGBA16FPx4_Premultiplied;

/// A folder holding one layer of every kind and a nested folder, and one
/// pixel layer outside it.
struct KindsDocument {
  // Declared before the inner folder, because members are initialized in this order and the inner
  // folder's initializer reads this one.
  ImageLayer folder = folderLayer("Folder");
  ImageLayer inner = childOf(folderLayer("Inner"), folder);
  CanvasDocument document;

  KindsDocument() {
    ImageLayer shape = childOf(pixelLayer("Shape", deepAsset(4, 4, sixteenBit)), folder);
    shape.shape = LayerShape{{}, shape.asset->image};
    ImageLayer text = childOf(pixelLayer("Text", eightBitAsset(4, 4)), folder);
    text.text = LayerText{{}, text.asset->image};
    ImageLayer adjustment = childOf(pixelLayer("Adjustment", std::nullopt), folder);
    adjustment.adjustment = LayerAdjustment();
    ImageLayer animated = childOf(pixelLayer("Animated", eightBitAsset(4, 4)), folder);
    animated.gifAnimation = GIFAnimation();
    // The tests address layers by index: 0 Folder, 1 Pixels, 2 Shape, 3 Text, 4 Adjustment, 5
    // Animated, 6 Inner, 7 Nested, 8 Outside. A layer added in the middle would shift them.
    document =
        documentOf({folder, childOf(pixelLayer("Pixels", eightBitAsset(4, 4)), folder), shape, text,
                    adjustment, animated, inner, childOf(pixelLayer("Nested", std::nullopt), inner),
                    pixelLayer("Outside", deepAsset(4, 4, halfFloat))});
  }
};

} // namespace

TEST(BitDepthCommandsTest, TargetsPixelAndShapeLayersChosenDirectlyOrThroughAFolder) {
  KindsDocument kinds;
  EditorSession session;
  session.setDocument(kinds.document);
  session.layerSelection().setActiveLayerID(kinds.folder.id);
  // The search goes through the nested folder as well, and folders are not listed themselves.
  EXPECT_EQ(namesOf(session.pixelCommit().bitDepthTargetLayers()), "Pixels Shape Nested");
  EXPECT_TRUE(session.pixelCommit().canConvertToSixteenBit());
  // Both commands are enabled by the mix: the 8-bit "Pixels" can go up and the 16-bit "Shape" can
  // go down.
  EXPECT_TRUE(session.pixelCommit().canConvertToEightBit());

  // The active layer counts as chosen beside the selection.
  session.layerSelection().setActiveLayerID(kinds.document.layers[8].id);
  session.layerSelection().setSelectedLayerIDs({kinds.inner.id});
  // The names come in document order, although "Outside" is the active layer and "Nested" was
  // reached through a folder.
  EXPECT_EQ(namesOf(session.pixelCommit().bitDepthTargetLayers()), "Nested Outside");

  // Text, adjustment and animated layers are never targets.
  session.layerSelection().setActiveLayerID(kinds.document.layers[3].id);
  session.layerSelection().setSelectedLayerIDs(
      {kinds.document.layers[3].id, kinds.document.layers[4].id, kinds.document.layers[5].id});
  EXPECT_TRUE(session.pixelCommit().bitDepthTargetLayers().isEmpty());
  EXPECT_FALSE(session.pixelCommit().canConvertToSixteenBit());
  EXPECT_FALSE(session.pixelCommit().canConvertToEightBit());
}

TEST(BitDepthCommandsTest, EnablingFollowsTheTargetsDepth) {
  struct Case {
    const char* name;
    // Without an asset the layer can still gain 16-bit pixels, but it has nothing to reduce.
    std::optional<ImportedImage> asset;
    // The half float case expects true in both columns: it is deep, so it can be reduced to 8
    // bits, but it is not in the 16-bit integer format either.
    bool sixteen;
    bool eight;
  } cases[] = {
      {"no pixels", std::nullopt, true, false},
      {"8-bit", eightBitAsset(4, 4), true, false},
      {"16-bit", deepAsset(4, 4, sixteenBit), false, true},
      {"half float", deepAsset(4, 4, halfFloat), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorSession session;
    const ImageLayer layer = pixelLayer("Layer", c.asset);
    session.setDocument(documentOf({layer}));
    session.layerSelection().setActiveLayerID(layer.id);
    EXPECT_EQ(session.pixelCommit().canConvertToSixteenBit(), c.sixteen);
    EXPECT_EQ(session.pixelCommit().canConvertToEightBit(), c.eight);
  }
}

TEST(BitDepthCommandsTest, NothingIsATargetWhileATransformIsOpenOrEditsAreBlocked) {
  EditorSession session;
  const ImageLayer layer = pixelLayer("Layer", eightBitAsset(4, 4));
  session.setDocument(documentOf({layer}));
  session.layerSelection().setActiveLayerID(layer.id);
  // Shows that the layer is a target at first, so the empty lists below come from the state set in
  // between.
  ASSERT_EQ(session.pixelCommit().bitDepthTargetLayers().size(), 1);
  session.transform().setTransformEdit(TransformEdit{layer.id, layer.transform});
  EXPECT_TRUE(session.pixelCommit().bitDepthTargetLayers().isEmpty());
  EXPECT_FALSE(session.pixelCommit().canConvertToSixteenBit());
  // The transform is removed before importing starts, so that each block is tested by itself.
  session.transform().setTransformEdit(std::nullopt);
  session.imports().setImporting(true);
  EXPECT_TRUE(session.pixelCommit().bitDepthTargetLayers().isEmpty());
}
