// Deep (16-bit and floating-point) pixels through 8-bit edits.
#include "model/layers/EditableText.h"
#include "session/paint/PixelCommitController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/gif/FrameDisplay.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include "kernels/deep/DeepPixelKernels.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "model/pixels/SRGBBitmapContext.h"
#include "platform/UserError.h"

namespace velmora {

/// The deep image `deep` with every pixel that `edited` changed against
/// `reference` (8-bit images of its size) taking the edited value.
static QImage mergedChanges(const QImage& deep, const QImage& edited, const QImage& reference) {
  // The copy keeps the writes below away from `deep`, whose pixel data other QImage copies may
  // share.
  QImage merged = deep.copy();
  // Both 8-bit images go through the same conversion, so their bytes can be compared directly and
  // the row length of one serves for both.
  const QImage editedPixels = makeSRGBBitmapContext(edited);
  const QImage referencePixels = makeSRGBBitmapContext(reference);
  auto* destination = reinterpret_cast<std::uint16_t*>(writablePixels(merged));
  const auto rowBytes = std::size_t(merged.bytesPerLine());
  const auto eightBitRowBytes = std::size_t(editedPixels.bytesPerLine());
  // Both deep formats are written through the same 16-bit pointer, but their channel values are
  // encoded differently, so each has its own merge kernel.
  if (isFloatingPointImage(merged))
    mergeChangedPixelsIntoHalfFloat(destination, rowBytes, editedPixels.constBits(),
                                    referencePixels.constBits(), eightBitRowBytes, merged.width(),
                                    merged.height());
  else
    mergeChangedPixelsIntoSixteenBit(destination, rowBytes, editedPixels.constBits(),
                                     referencePixels.constBits(), eightBitRowBytes, merged.width(),
                                     merged.height());
  return merged;
}

/// The asset `edited` made by an 8-bit edit of `before`, given deep pixels
/// again. Throws ExportError::render.
static ImportedImage refoldedAsset(const ImportedImage& before, const ImportedImage& edited) {
  // The deep side is built from `before` alone; the edit comes in only through the comparison
  // below.
  const QImage deep = mergeEditIntoDeep(before.image, before.raster.get(), before.deep)->image();
  const QSize size = edited.image.image().size();
  // The merge pairs pixels by position, so the deep image and both 8-bit images must agree in
  // size. Unchanged pixels then keep their deep values.
  if (deep.size() == size && before.image.image().size() == size)
    return ImportedImage::fromDeepImage(
        mergedChanges(deep, edited.image.image(), before.image.image()), edited.name);
  // After a change of size, say from 400 x 300 to 200 x 300, no pixel has a reliable counterpart.
  // The whole result is then made from the edited 8-bit pixels, also for a layer that was
  // floating-point before.
  return ImportedImage::fromDeepImage(renderToSixteenBitContext(edited.image.image()), edited.name);
}

// Compares `before` with the current document, matching layers by id, and replaces the assets that
// an edit turned from deep into 8-bit. Without deep layers in `before` it ends early and leaves
// the document alone.
void PixelCommitController::foldDeepImagesAfterEdit(const CanvasDocument& before) {
  if (keepsEightBitResults_ || !core_.document())
    return;
  QHash<QUuid, ImportedImage> deepAssets;
  for (const ImageLayer& layer : before.layers) {
    if (layer.asset && layer.asset->deep && !deepAssets.contains(layer.id))
      deepAssets.insert(layer.id, *layer.asset);
  }
  if (deepAssets.isEmpty())
    return;
  QHash<QUuid, ImportedImage> refolded;
  for (const ImageLayer& layer : core_.document()->layers) {
    // Left as they are: animated and text layers, layers that were not deep before or did not
    // exist, layers without pixels, layers that are still deep, and those whose image is
    // unchanged.
    const auto found = deepAssets.constFind(layer.id);
    const bool isText = editableText(layer) != nullptr;
    if (layer.gifAnimation || isText || found == deepAssets.constEnd() || !layer.asset ||
        layer.asset->deep || layer.asset->image == found->image)
      continue;
    // Caught per layer, so one failed conversion does not cost the other layers their deep pixels.
    try {
      refolded.insert(layer.id, refoldedAsset(*found, *layer.asset));
    } catch (const UserError&) {
      // The layer keeps the edit's 8-bit pixels.
    }
  }
  if (refolded.isEmpty())
    return;
  // All conversions are finished by now, so a single modification puts every new asset in place,
  // and only layers with an entry in `refolded` are opened for editing.
  core_.modifyDocument([&](CanvasDocument& document) {
    for (qsizetype i = 0; i < document.layers.size(); ++i) {
      if (const auto asset = refolded.constFind(document.layers[i].id);
          asset != refolded.constEnd())
        document.layers.edit(i).asset = *asset;
    }
  });
}

} // namespace velmora
