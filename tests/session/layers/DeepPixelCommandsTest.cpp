/*
 * Checks layers that hold a deep image beside their 8-bit one, and keeps the two in agreement
 * through edits and conversions. An edit supplies an asset with 8-bit pixels only; when it goes
 * through editDocument, the session folds it into the previous deep image before the step is
 * stored. convertBitDepth is the explicit way up or down and makes one step for all its targets.
 * The tests compare stored 16-bit values, the 8-bit images and the history, including what undo
 * brings back.
 */
#include "session/core/EditorSession.h"
#include "session/history/UndoController.h"
#include "session/layers/LayerSelectionController.h"
#include "session/layers/OpacityBlendController.h"
#include "session/paint/PaintController.h"
#include "session/paint/PixelCommitController.h"
#include "session/transform/TransformController.h"

#include "model/pixels/DeepImage.h"
#include "session/PixelFixtures.h"

#include <QRgba64>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr QImage::Format sixteenBitFormat = QImage::Format_RGBA64_Premultiplied;
constexpr QImage::Format halfFloatFormat = QImage::Format_RGBA16FPx4_Premultiplied;

/// A 3 × 1 16-bit picture whose values are no multiples of 257, so an 8-bit
/// round trip would lose them.
QImage deepPicture() {
  QImage image(3, 1, sixteenBitFormat);
  image.setPixelColor(0, 0, QColor::fromRgba64(1000, 20000, 40000, 65535));
  // 30001 / 257 is about 116.7, so the 8-bit value of this pixel rounds to 117. The "alpha only"
  // case below relies on that.
  image.setPixelColor(1, 0, QColor::fromRgba64(30001, 30002, 30003, 65535));
  // Not opaque, so the stored values are smaller than the ones given here: 501 becomes about 501 ×
  // 60000 / 65535 ≈ 459.
  image.setPixelColor(2, 0, QColor::fromRgba64(501, 502, 503, 60000));
  return image;
}

/// The stored (premultiplied) 16-bit value of pixel x of the asset's deep image.
QRgba64 deepPixel(const ImportedImage& asset, int x) {
  // Reads the raw row, so the asset must have a deep image in a 16-bit integer format. Half float
  // pixels have the same size but would be read as wrong numbers.
  return reinterpret_cast<const QRgba64*>(asset.deep->image().constScanLine(0))[x];
}

/// The asset's 8-bit pixels with pixel `x` set to `color` (premultiplied bytes).
ImportedImage editedAsset(const ImportedImage& asset, int x, QRgb color, QSize size = {}) {
  // A detached copy, so that writing a pixel leaves the original asset as it was for later
  // comparisons.
  QImage image = asset.image.image().copy();
  // The default QSize is invalid, which means that the picture keeps its size.
  if (size.isValid())
    image = image.scaled(size);
  // Written after the scaling, so x counts in the new size and the color is not blended with its
  // neighbours.
  image.setPixel(x, 0, color);
  // The deep image is left unset on purpose: the new asset knows only 8-bit values, and the
  // session has to recover the rest.
  ImportedImage edited;
  edited.image = PixelImage(image);
  edited.thumbnail = edited.image;
  edited.name = asset.name;
  return edited;
}

struct DeepSession {
  EditorSession session;
  explicit DeepSession(LayerList layers) {
    session.setDocument(documentOf(layers, 40, 30));
    // The last layer becomes active, so the list must not be empty. Tests that convert a folder
    // set the active layer again.
    session.layerSelection().setActiveLayerID(layers.back().id);
  }
  // The reference points into the current document, so it has to be fetched again after an edit or
  // undo.
  const ImageLayer& layer(qsizetype i = 0) const { return session.document()->layers[i]; }
  /// Replaces layer i's asset as one step, as a pixel edit does.
  void edit(const ImportedImage& asset, qsizetype i = 0) {
    session.editDocument("Brush Stroke",
                         [&](CanvasDocument& d) { d.layers.edit(i).asset = asset; });
  }
};

} // namespace

TEST(DeepPixelCommandsTest, EightBitEditsKeepTheDeepValuesOfUntouchedPixels) {
  const ImportedImage original = ImportedImage::fromDeepImage(deepPicture(), "Deep");
  DeepSession open({pixelLayer("Deep", original)});
  // The 8-bit value that pixel 2 already has. Writing it back is an edit that changes no byte.
  const QRgb same = original.image.image().pixel(2, 0);
  struct Case {
    const char* name;
    int x;
    QRgb color;
  } cases[] = {
      {"colour", 1, qRgba(10, 20, 30, 255)},
      {"alpha only", 1, qRgba(117, 117, 117, 128)},
      {"the very same bytes", 2, same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open.edit(editedAsset(original, c.x, c.color));
    const ImportedImage& folded = *open.layer().asset;
    ASSERT_TRUE(folded.deep);
    EXPECT_EQ(folded.deep->format(), sixteenBitFormat);
    // Pixel 0 was not edited, so it must keep its exact 16-bit value. Widening its 8-bit value
    // would give multiples of 257 instead.
    EXPECT_EQ(deepPixel(folded, 0), deepPixel(original, 0));
    // A changed pixel is widened by 257, which maps 0 to 0 and 255 to 65535; red 10 becomes 2570.
    // A pixel whose bytes are the same keeps its old deep value.
    const QRgba64 expected = c.color == same
                                 ? deepPixel(original, 2)
                                 : QRgba64::fromRgba64(qRed(c.color) * 257, qGreen(c.color) * 257,
                                                       qBlue(c.color) * 257, qAlpha(c.color) * 257);
    EXPECT_EQ(deepPixel(folded, c.x), expected);
    // The 8-bit image has to match a reduction of the folded deep image, or the two versions of
    // the layer would drift apart.
    EXPECT_EQ(folded.image.image(), makeEightBitCopy(folded.deep->image()));
    EXPECT_EQ(open.session.history().undoName(), "Brush Stroke");
    // The step's "after" already holds the refolded asset; undo restores the original.
    EXPECT_EQ(open.session.history().past().back().after.document->layers[0].asset->image,
              folded.image);
    // Also puts the layer back for the next case, which edits the same session.
    open.session.undoRedo().undo();
    EXPECT_EQ(open.layer().asset->image, original.image);
    EXPECT_EQ(open.layer().asset->deep, original.deep);
  }
}

TEST(DeepPixelCommandsTest, AnEditOfAnotherSizeWidensItsEightBitPixels) {
  const ImportedImage original = ImportedImage::fromDeepImage(deepPicture(), "Deep");
  DeepSession open({pixelLayer("Deep", original)});
  // The edited picture is 5 × 1 and the deep one 3 × 1, so their pixels cannot be paired.
  const ImportedImage edited = editedAsset(original, 0, qRgba(200, 100, 50, 255), {5, 1});
  open.edit(edited);
  const ImportedImage& folded = *open.layer().asset;
  ASSERT_TRUE(folded.deep);
  EXPECT_EQ(folded.deep->format(), sixteenBitFormat);
  // No old deep value is reused: the whole deep image comes from the widened 8-bit pixels.
  EXPECT_EQ(folded.deep->image(), renderToSixteenBitContext(edited.image.image()));
}

TEST(DeepPixelCommandsTest, AHalfFloatLayerWithinRangeBecomesSixteenBit) {
  QImage bright(2, 1, halfFloatFormat);
  // Red is 2.0, above the 1.0 that an integer format can hold, which is why the layer stays in
  // half float at first.
  bright.setPixelColor(0, 0, QColor::fromRgbF(2.0f, 0.5f, 0.5f, 1.0f));
  bright.setPixelColor(1, 0, QColor::fromRgbF(0.2f, 0.3f, 0.4f, 1.0f));
  const ImportedImage original = normalizeDeepImage(bright, "Bright");
  // The test depends on this start; if the picture were already 16-bit, the last check would prove
  // nothing.
  ASSERT_EQ(original.deep->format(), halfFloatFormat);
  DeepSession open({pixelLayer("Bright", original)});
  // Overwrites the one pixel above 1.0. What is left fits into the 16-bit range, so half float is
  // no longer needed.
  open.edit(editedAsset(original, 0, qRgba(10, 10, 10, 255)));
  ASSERT_TRUE(open.layer().asset->deep);
  EXPECT_EQ(open.layer().asset->deep->format(), sixteenBitFormat);
}

TEST(DeepPixelCommandsTest, LayersTheEditDidNotTouchAreLeftAlone) {
  const ImportedImage deep = ImportedImage::fromDeepImage(deepPicture(), "Deep");
  ImageLayer text = pixelLayer("Text", deep);
  DeepSession open({pixelLayer("Deep", deep), text});
  // An 8-bit asset for the text layer, just like the ones that are folded into deep pixels on a
  // plain layer.
  ImportedImage textPixels = editedAsset(deep, 0, qRgba(1, 2, 3, 255));
  open.session.editDocument("Type", [&](CanvasDocument& d) {
    // Changes the first layer without touching its asset, so the fold must pass it by even though
    // it is part of the same edit.
    d.layers.edit(0).opacity = 0.5;
    d.layers.edit(1).asset = textPixels;
    d.layers.edit(1).text = LayerText{{}, textPixels.image};
  });
  EXPECT_EQ(open.layer(0).asset->image, deep.image);
  EXPECT_EQ(open.layer(1).asset->image, textPixels.image);
  // The text layer had deep pixels before, but a newly drawn text picture replaces them and is not
  // folded.
  EXPECT_FALSE(open.layer(1).asset->deep);
}

TEST(DeepPixelCommandsTest, ConversionTable) {
  const ImportedImage eight = eightBitAsset(3, 1);
  const ImportedImage sixteen = ImportedImage::fromDeepImage(deepPicture(), "Sixteen");
  QImage brightPixels(3, 1, halfFloatFormat);
  // Red is 1.5, so the picture stays in half float and both conversions have work to do.
  brightPixels.fill(QColor::fromRgbF(1.5f, 0.25f, 0.5f, 1.0f));
  const ImportedImage bright = normalizeDeepImage(brightPixels, "Bright");
  // Unchanged means that no step is recorded, not merely that the pixels look the same.
  enum class Result { unchanged, sixteen, eight };
  struct Case {
    const char* name;
    std::optional<ImportedImage> asset;
    bool toSixteenBit;
    Result result;
  } cases[] = {
      {"no pixels to 16", std::nullopt, true, Result::sixteen},
      {"8-bit to 16", eight, true, Result::sixteen},
      {"16-bit to 16", sixteen, true, Result::unchanged},
      {"half float to 16", bright, true, Result::sixteen},
      {"no pixels to 8", std::nullopt, false, Result::unchanged},
      {"8-bit to 8", eight, false, Result::unchanged},
      {"16-bit to 8", sixteen, false, Result::eight},
      {"half float to 8", bright, false, Result::eight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLayer layer = pixelLayer("Layer", c.asset);
    // A moved and rotated layer, so that a conversion that reset the transform would be noticed.
    layer.transform.origin = {3, 4};
    layer.transform.rotation = 30;
    DeepSession open({layer});
    EditorSession& session = open.session;
    const CanvasDocument before = *session.document();
    session.pixelCommit().convertBitDepth(c.toSixteenBit);
    // Conversion errors are reported through the paint controller, so an empty value means
    // success.
    EXPECT_FALSE(session.paint().brushError());
    if (c.result == Result::unchanged) {
      EXPECT_TRUE(session.history().past().isEmpty());
      EXPECT_EQ(*session.document(), before);
      continue;
    }
    ASSERT_EQ(session.history().past().size(), 1);
    EXPECT_TRUE(session.history().hasUnsavedChanges());
    EXPECT_EQ(session.history().undoName(),
              c.toSixteenBit ? "Convert to 16-Bit" : "Convert to 8-Bit");
    const ImportedImage& converted = *open.layer().asset;
    EXPECT_FALSE(converted.raster);
    // A layer without an asset has no picture name to keep, so the new asset takes the name of the
    // layer.
    EXPECT_EQ(converted.name, c.asset ? c.asset->name : layer.name);
    // The thumbnail's longer side is limited to 96.
    EXPECT_LE(std::max(converted.thumbnail.width(), converted.thumbnail.height()), 96);
    if (c.result == Result::sixteen) {
      ASSERT_TRUE(converted.deep);
      EXPECT_EQ(converted.deep->format(), sixteenBitFormat);
      // 8-bit pixels keep their bytes; others are the reduction of the deep image.
      EXPECT_EQ(converted.image.image(), c.asset && !c.asset->deep
                                             ? c.asset->image.image()
                                             : makeEightBitCopy(converted.deep->image()));
    } else {
      EXPECT_FALSE(converted.deep);
      EXPECT_EQ(converted.image.format(), QImage::Format_RGBA8888_Premultiplied);
    }
    // Without pixels the layer gets a new picture and a new transform to go with it, so the old
    // transform is compared only if there was an asset.
    if (c.asset) {
      EXPECT_EQ(open.layer().transform, layer.transform);
    }
    session.undoRedo().undo();
    EXPECT_EQ(*session.document(), before);
    // A layer with no asset counts as one with no deep image, which lets the row without pixels
    // use the same check.
    EXPECT_EQ(open.layer().asset ? open.layer().asset->deep : std::nullopt,
              c.asset ? c.asset->deep : std::nullopt);
  }
}

TEST(DeepPixelCommandsTest, ConvertingALayerWithoutPixelsCoversTheCanvas) {
  DeepSession open({pixelLayer("Empty", std::optional<ImportedImage>())});
  open.session.pixelCommit().convertBitDepth(true);
  const ImageLayer& layer = open.layer();
  ASSERT_TRUE(layer.asset && layer.asset->deep);
  // The picture takes the size of the 40 × 30 canvas that DeepSession sets up.
  EXPECT_EQ(layer.asset->deep->image().size(), QSize(40, 30));
  // Transparent, so the layer looks as empty as before.
  EXPECT_EQ(layer.asset->deep->image().pixelColor(20, 15).alpha(), 0);
  // The transform has to match a default one apart from its size, so that the new picture lies
  // exactly over the canvas.
  LayerTransform canvas;
  canvas.size = {40, 30};
  EXPECT_EQ(layer.transform, canvas);
  EXPECT_EQ(layer.asset->name, "Empty");
}

TEST(DeepPixelCommandsTest, ConvertingEightBitPixelsIsARecordedStepThatKeepsThePixels) {
  const ImportedImage eight = eightBitAsset(3, 1, QColor(10, 20, 30));
  DeepSession open({pixelLayer("Eight", eight)});
  open.session.pixelCommit().convertBitDepth(true);
  const ImportedImage& converted = *open.layer().asset;
  // PixelImage values can differ although their bytes agree, as the next line shows. The converted
  // asset therefore counts as a change and makes a step.
  EXPECT_NE(converted.image, eight.image);
  EXPECT_EQ(converted.image.image(), eight.image.image());
  EXPECT_EQ(converted.thumbnail, eight.thumbnail);
  // 10 becomes 10 × 257 = 2570, and the full alpha of 255 becomes 65535.
  EXPECT_EQ(deepPixel(converted, 0), QRgba64::fromRgba64(10 * 257, 20 * 257, 30 * 257, 65535));
  EXPECT_EQ(open.session.history().past().size(), 1);
}

TEST(DeepPixelCommandsTest, ConvertingAMixChangesOnlyTheLayersThatNeedIt) {
  const ImportedImage sixteen = ImportedImage::fromDeepImage(deepPicture(), "Sixteen");
  ImageLayer folder = folderLayer("Folder");
  ImageLayer deepLayer = childOf(pixelLayer("Sixteen", sixteen), folder);
  ImageLayer eightLayer = childOf(pixelLayer("Eight", eightBitAsset(3, 1)), folder);
  // Has the same deep pixels as the layer beside it, so what sets it apart is that it is text.
  ImageLayer text = childOf(pixelLayer("Text", sixteen), folder);
  text.text = LayerText{{}, sixteen.image};
  DeepSession open({folder, deepLayer, eightLayer, text});
  // Chooses the three layers inside through their folder; DeepSession had made the text layer
  // active.
  open.session.layerSelection().setActiveLayerID(folder.id);

  open.session.pixelCommit().convertBitDepth(true);
  // Already 16-bit, so it keeps its very image while its neighbour is converted.
  EXPECT_EQ(open.layer(1).asset->image, sixteen.image);
  EXPECT_TRUE(open.layer(2).asset->deep);

  open.session.pixelCommit().convertBitDepth(false);
  EXPECT_FALSE(open.layer(1).asset->deep);
  EXPECT_FALSE(open.layer(2).asset->deep);
  // Text is no target, so its deep pixels outlast the conversion to 8 bits.
  EXPECT_EQ(open.layer(3).asset->deep, sixteen.deep);
  EXPECT_EQ(open.session.history().undoName(), "Convert to 8-Bit");
  open.session.undoRedo().undo();
  EXPECT_EQ(open.layer(1).asset->deep, sixteen.deep);
  // One undo restores both layers. This one goes back to the state after the first conversion, not
  // to the 8-bit picture it started with.
  EXPECT_TRUE(open.layer(2).asset->deep);
}

TEST(DeepPixelCommandsTest, ConvertingToEightBitDuringAnOpacityDragStaysEightBit) {
  // The conversion closes the drag first; nested in the drag's group, the
  // drag's close would give the layer its deep pixels back.
  const ImportedImage sixteen = ImportedImage::fromDeepImage(deepPicture(), "Sixteen");
  DeepSession open({pixelLayer("Sixteen", sixteen)});
  EditorSession& session = open.session;
  session.opacityBlend().beginOpacityEdit();
  session.opacityBlend().setActiveLayerOpacity(0.5);
  session.pixelCommit().convertBitDepth(false);
  // Arrives late, since the conversion has already closed the drag. It must neither add a third
  // step nor bring back an old state.
  session.opacityBlend().endOpacityEdit();
  EXPECT_FALSE(open.layer().asset->deep);
  EXPECT_EQ(open.layer().opacity, 0.5);
  // No group is left open; otherwise later edits would be collected into it.
  EXPECT_EQ(session.history().depth(), 0);
  ASSERT_EQ(session.history().past().size(), 2);
  // The drag comes first as its own step, so the conversion can be undone while the opacity of 0.5
  // stays.
  EXPECT_EQ(session.history().past()[0].name, "Layer Opacity");
  EXPECT_EQ(session.history().undoName(), "Convert to 8-Bit");
}

TEST(DeepPixelCommandsTest, AFailedConversionReportsAndChangesNothing) {
  ImportedImage broken = ImportedImage::fromDeepImage(deepPicture(), "Broken");
  auto raster = std::make_shared<RasterSnapshot>();
  // The raster claims 7 × 7 pixels over a 3 × 1 base. With this mismatch the layer cannot be
  // rendered, which makes the conversion fail.
  raster->width = 7;
  raster->height = 7;
  raster->base = broken.image;
  broken.raster = raster;
  DeepSession open({pixelLayer("Broken", broken)});
  const CanvasDocument before = *open.session.document();
  open.session.pixelCommit().convertBitDepth(false);
  EXPECT_EQ(open.session.paint().brushError(),
            "The canvas could not be rendered. Try a smaller canvas.");
  // A failure leaves no partly converted document and no step to undo.
  EXPECT_EQ(*open.session.document(), before);
  EXPECT_TRUE(open.session.history().past().isEmpty());
}

TEST(DeepPixelCommandsTest, NothingConvertsWhileATransformIsOpen) {
  DeepSession open({pixelLayer("Eight", eightBitAsset(3, 1))});
  // The draft equals the stored transform, so it is the open edit itself that blocks, not a
  // pending change. The conversion does not commit it either, as no step appears.
  open.session.transform().setTransformEdit(TransformEdit{open.layer().id, open.layer().transform});
  open.session.pixelCommit().convertBitDepth(true);
  EXPECT_TRUE(open.session.history().past().isEmpty());
  EXPECT_FALSE(open.layer().asset->deep);
}
