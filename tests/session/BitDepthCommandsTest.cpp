/*
 * Checks which layers a bit depth conversion applies to and when each direction is offered.
 * KindsDocument supplies a folder tree with every kind of layer the rule tells apart; tests choose
 * layers through the active layer and the selection, then compare the names of
 * bitDepthTargetLayers and the two canConvert answers. Smaller documents of one layer cover the
 * depths and the states that block conversion.
 */
#include "session/EditorSession.h"

#include "PixelFixtures.h"
#include "support/LayerFixtures.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;
using velmora::test::namesOf;

namespace {

// The two deep formats behave differently: a 16-bit integer layer has nothing to gain from a
// conversion to 16 bits, while a half float layer can be converted in both directions.
constexpr QImage::Format sixteenBit = QImage::Format_RGBA64_Premultiplied;
constexpr QImage::Format halfFloat = QImage::Format_RGBA16FPx4_Premultiplied;

/// A folder holding one layer of every kind and a nested folder, and one
/// pixel layer outside it.
struct KindsDocument {
  // Members are initialised in the order they are declared, and inner reads folder, so folder must
  // stay above it.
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
    // Tests address layers by index: Folder 0, Pixels 1, Shape 2, Text 3, Adjustment 4, Animated
    // 5, Inner 6, Nested 7, Outside 8. Inserting a layer here shifts them.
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
  session.setActiveLayerID(kinds.folder.id);
  // Nested is reached through two folders and counts although it has no pixels; the folders
  // themselves are not listed.
  EXPECT_EQ(namesOf(session.bitDepthTargetLayers()), "Pixels Shape Nested");
  EXPECT_TRUE(session.canConvertToSixteenBit());
  EXPECT_TRUE(session.canConvertToEightBit());

  // The active layer counts as chosen beside the selection.
  session.setActiveLayerID(kinds.document.layers[8].id);
  // Must follow setActiveLayerID, which would reduce the selection to Outside. The names come in
  // document order, so Nested at 7 precedes Outside at 8 although Outside is the active one.
  session.setSelectedLayerIDs({kinds.inner.id});
  EXPECT_EQ(namesOf(session.bitDepthTargetLayers()), "Nested Outside");

  // Text, adjustment and animated layers are never targets.
  session.setActiveLayerID(kinds.document.layers[3].id);
  session.setSelectedLayerIDs(
      {kinds.document.layers[3].id, kinds.document.layers[4].id, kinds.document.layers[5].id});
  EXPECT_TRUE(session.bitDepthTargetLayers().isEmpty());
  EXPECT_FALSE(session.canConvertToSixteenBit());
  EXPECT_FALSE(session.canConvertToEightBit());
}

// A layer without pixels is treated like an 8-bit one: it can go up to 16 bits but not down.
TEST(BitDepthCommandsTest, EnablingFollowsTheTargetsDepth) {
  struct Case {
    const char* name;
    std::optional<ImportedImage> asset;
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
    session.setActiveLayerID(layer.id);
    EXPECT_EQ(session.canConvertToSixteenBit(), c.sixteen);
    EXPECT_EQ(session.canConvertToEightBit(), c.eight);
  }
}

TEST(BitDepthCommandsTest, NothingIsATargetWhileATransformIsOpenOrEditsAreBlocked) {
  EditorSession session;
  const ImageLayer layer = pixelLayer("Layer", eightBitAsset(4, 4));
  session.setDocument(documentOf({layer}));
  session.setActiveLayerID(layer.id);
  ASSERT_EQ(session.bitDepthTargetLayers().size(), 1);
  // The edit carries the layer's own transform, so nothing has moved; being open is enough to
  // leave no targets.
  session.setTransformEdit(TransformEdit{layer.id, layer.transform});
  EXPECT_TRUE(session.bitDepthTargetLayers().isEmpty());
  EXPECT_FALSE(session.canConvertToSixteenBit());
  // Closing the transform first leaves importing as the one thing that can empty the targets.
  session.setTransformEdit(std::nullopt);
  session.setImporting(true);
  EXPECT_TRUE(session.bitDepthTargetLayers().isEmpty());
}
