/*
 * Checks the command that replaces a pixel layer by a folder holding one opaque grey layer for
 * each of its alpha, blue, green and red channels. The main test follows one split through layer
 * order, properties, pixels, selection and undo, using a two-pixel image whose channel values can
 * be worked out by hand. The others cover the source of the pixels in deep layers and the
 * conditions under which the command must leave document and history alone.
 */
#include "session/LayerSessionFixture.h"
#include "session/core/BusyStateController.h"
#include "session/layers/LayerCommandsController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/paint/PaintController.h"
#include "session/transform/TransformController.h"

#include "support/PixelTestImages.h"

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

/// A layer of 2 × 1 pixels: half-transparent pure red and opaque blue.
ImageLayer twoPixelLayer(const char* name, std::optional<QUuid> parent = std::nullopt) {
  ImageLayer layer = pixelLayer(name, parent, 5, 6, 20, 10);
  // The colours are premultiplied: pure red at alpha 128 is stored as red 128, not 255.
  const QImage pixels = eightBitImage(2, 1, [](int x, int) {
    return x == 0 ? Pixel8{128, 0, 0, 128} : Pixel8{0, 0, 255, 255};
  });
  layer.asset = ImportedImage{PixelImage(pixels), PixelImage(pixels), "Pixels", nullptr, {}};
  // None of these settings is a default, so the test can tell what the channel layers inherit (the
  // transform) from what they must not (opacity, blend mode and mask).
  layer.transform.rotation = 0.5;
  layer.transform.flipX = true;
  layer.opacity = 0.25;
  layer.blendMode = LayerBlendMode::multiply;
  layer.mask = LayerMask{};
  layer.mask->asset = testMaskAsset(2, 1);
  return layer;
}

Pixel8 pixelOf(const ImageLayer& layer, int x) {
  Pixel8 p;
  // Copies the stored bytes of the first row, four to a pixel, without any colour conversion;
  // pixel 1 starts at byte 4. The layer must have an asset.
  std::memcpy(p.data(), layer.asset->image.image().constScanLine(0) + 4 * x, 4);
  return p;
}

} // namespace

TEST(SplitChannelsTest, TheLayerBecomesAFolderOfFourChannelLayersInOneStep) {
  const QUuid f = idOf("F");
  const LayerList before{pixelLayer("X"), folderLayer("F"), twoPixelLayer("Photo", f),
                         pixelLayer("Y", f)};
  LayerSession s(before, 300, 200);
  // F starts folded so that the later check can tell its kept state from the new folder, which
  // must not join the set.
  s.session.layerSelection().setCollapsedGroupIDs({f});
  s.select({"Photo"});
  ASSERT_TRUE(s.session.layerCommands().canSplitChannels());
  s.session.layerCommands().splitChannels();

  const LayerList layers = s.layers();
  // The new folder takes the layer's place and name inside F, and its channels come directly after
  // it, ahead of the sibling Y.
  EXPECT_EQ(namesOf(layers), "X F Photo Alpha Blue Green Red Y");
  EXPECT_EQ(s.undoNames(), "Split Channels");

  const ImageLayer& folder = layers[2];
  EXPECT_TRUE(folder.isGroup);
  EXPECT_EQ(folder.parentID, f);
  EXPECT_FALSE(folder.asset);
  // The folder spans the 300 × 200 canvas instead of taking over the layer's rotated placement.
  EXPECT_EQ(folder.transform, placement(0, 0, 300, 200));
  EXPECT_EQ(folder.opacity, 1);
  EXPECT_FALSE(folder.mask);

  const ImageLayer& original = before[2];
  // Expected greys of the two pixels. Colour is divided by alpha first, so the red pixel gives 128
  // × 255 / 128 = 255 in Red, while its 128 shows up only in Alpha.
  struct Case {
    const char* name;
    Pixel8 first;
    Pixel8 second;
  } cases[] = {
      {"Alpha", {128, 128, 128, 255}, {255, 255, 255, 255}},
      {"Blue", {0, 0, 0, 255}, {255, 255, 255, 255}},
      {"Green", {0, 0, 0, 255}, {0, 0, 0, 255}},
      {"Red", {255, 255, 255, 255}, {0, 0, 0, 255}},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // The channels follow X, F and the new folder, so they occupy indexes 3 to 6.
    const ImageLayer& channel = layers[3 + qsizetype(i)];
    EXPECT_EQ(channel.name, c.name);
    EXPECT_EQ(channel.parentID, folder.id);
    EXPECT_EQ(channel.transform, original.transform) << "lies exactly over the split layer";
    EXPECT_EQ(channel.opacity, 1);
    EXPECT_EQ(channel.blendMode, LayerBlendMode::normal);
    EXPECT_TRUE(channel.isVisible);
    EXPECT_FALSE(channel.mask);
    ASSERT_TRUE(channel.asset);
    EXPECT_EQ(channel.asset->name, c.name);
    EXPECT_FALSE(channel.asset->deep);
    EXPECT_EQ(channel.asset->thumbnail.width(), 2);
    EXPECT_EQ(pixelOf(channel, 0), c.first);
    EXPECT_EQ(pixelOf(channel, 1), c.second);
  }

  // Index 6 is Red, the last channel, which becomes the only selected layer.
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), layers[6].id);
  EXPECT_EQ(s.session.layerSelection().selectedLayerIDs(), QSet<QUuid>{layers[6].id});
  EXPECT_EQ(s.session.layerSelection().collapsedGroupIDs(), QSet<QUuid>{f})
      << "the new folder is shown unfolded";

  s.undo();
  EXPECT_EQ(s.layers(), before);
  EXPECT_EQ(s.session.layerSelection().activeLayerID(), idOf("Photo"));
}

TEST(SplitChannelsTest, ADeepLayerSplitsItsEightBitPixels) {
  ImageLayer layer = twoPixelLayer("Deep");
  // The deep pixels are green while the 8-bit ones are red and blue, so the result reveals which
  // image was split.
  layer.asset->deep = PixelImage(sixteenBitImage(2, 1, [](int, int) {
    return Pixel16{0, 65535, 0, 65535};
  }));
  LayerSession s({layer});
  s.select({"Deep"});
  s.session.layerCommands().splitChannels();
  const LayerList layers = s.layers();
  ASSERT_EQ(namesOf(layers), "Deep Alpha Blue Green Red");
  EXPECT_EQ(pixelOf(layers[4], 0), (Pixel8{255, 255, 255, 255})) << "red of the 8-bit image";
  // Green is 0 in the 8-bit image; the deep one would have given 255.
  EXPECT_EQ(pixelOf(layers[3], 0), (Pixel8{0, 0, 0, 255}));
  // Starts at 1 because the folder at index 0 has no asset to look into.
  for (qsizetype i = 1; i < layers.size(); ++i)
    EXPECT_FALSE(layers[i].asset->deep);
  s.undo();
  EXPECT_EQ(s.layer("Deep").asset->deep, layer.asset->deep);
}

TEST(SplitChannelsTest, RefusedCasesChangeNothing) {
  ImageLayer adjustment = pixelLayer("Adjustment");
  adjustment.adjustment = LayerAdjustment{};
  ImageLayer blank = pixelLayer("Blank");
  blank.asset.reset();
  struct Case {
    const char* name;
    std::function<void(LayerSession&)> setUp;
  } cases[] = {
      {"mask is the target",
       [](LayerSession& s) {
         s.select({"A"});
         s.session.layerSelection().setMaskSelected(true);
       }},
      {"folder", [](LayerSession& s) { s.select({"F"}); }},
      {"adjustment layer", [](LayerSession& s) { s.select({"Adjustment"}); }},
      {"no pixels", [](LayerSession& s) { s.select({"Blank"}); }},
      {"two selected",
       [](LayerSession& s) {
         s.select({"A", "B"});
       }},
      {"no active layer", [](LayerSession& s) { s.select({}); }},
      {"open transform",
       [](LayerSession& s) {
         s.select({"A"});
         s.session.transform().setTransformEdit(transformOf("A", placement(0, 0, 3, 3)));
       }},
      {"busy",
       [](LayerSession& s) {
         s.select({"A"});
         s.session.busyState().setProjectBusy(true);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LayerSession s({pixelLayer("A"), pixelLayer("B"), folderLayer("F"), adjustment, blank});
    c.setUp(s);
    // Taken after setUp, so only the split call can account for a difference.
    const auto document = s.session.document();
    EXPECT_FALSE(s.session.layerCommands().canSplitChannels());
    // Called although canSplitChannels said no: the command has to refuse by itself.
    s.session.layerCommands().splitChannels();
    EXPECT_EQ(s.session.document(), document);
    EXPECT_TRUE(s.session.history().past().isEmpty());
  }
}

TEST(SplitChannelsTest, AResultNestedTooDeepChangesNothing) {
  LayerList layers;
  std::optional<QUuid> parent;
  // Each folder goes inside the previous one, leaving A under 64 folders. A split would add one
  // more, putting the channels under 65.
  for (int i = 0; i < 64; ++i) {
    const std::string name = "F" + std::to_string(i);
    layers.append(folderLayer(name.c_str(), parent));
    parent = layers.last().id;
  }
  layers.append(pixelLayer("A", parent));
  LayerSession s(layers);
  s.select({"A"});
  s.session.layerCommands().splitChannels();
  EXPECT_EQ(s.layers(), layers);
  EXPECT_TRUE(s.session.history().past().isEmpty());
  // The refusal is silent and leaves no brush error behind.
  EXPECT_FALSE(s.session.paint().brushError());
}
