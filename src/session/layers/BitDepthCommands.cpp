// The commands that convert layers to 16 or 8 bits per channel.
#include "session/paint/PixelCommitController.h"

#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/gif/FrameDisplay.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include "model/document/Thumbnail.h"
#include "model/layers/LayerArrangement.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "platform/Localization.h"
#include "platform/UserError.h"

#include <QHash>

#include <algorithm>

namespace velmora {

static bool hasConvertiblePixels(const ImageLayer& layer) {
  const LayerKind kind = layer.kind();
  return (kind == LayerKind::pixel || kind == LayerKind::shape) && !layer.gifAnimation;
}

LayerList PixelCommitController::bitDepthTargetLayers() const {
  if (!core_.canEditDocument() || !core_.document())
    return {};
  QSet<QUuid> chosen = layers_.selectedLayerIDs();
  if (layers_.activeLayerID())
    chosen.insert(*layers_.activeLayerID());
  QHash<QUuid, std::optional<QUuid>> parentByID;
  for (const ImageLayer& layer : core_.document()->layers)
    parentByID.insert(layer.id, layer.parentID);
  LayerList targets;
  for (const ImageLayer& layer : core_.document()->layers) {
    const bool isChosen =
        chosen.contains(layer.id) || velmora::nearestSelectedAncestor(layer.id, parentByID, chosen);
    if (hasConvertiblePixels(layer) && isChosen)
      targets.append(layer);
  }
  return targets;
}

bool PixelCommitController::canConvertToSixteenBit() const {
  const LayerList targets = bitDepthTargetLayers();
  return std::any_of(targets.begin(), targets.end(), [](const ImageLayer& layer) {
    return !layer.asset || !layer.asset->deep || isFloatingPointImage(layer.asset->deep->image());
  });
}

bool PixelCommitController::canConvertToEightBit() const {
  const LayerList targets = bitDepthTargetLayers();
  return std::any_of(targets.begin(), targets.end(),
                     [](const ImageLayer& layer) { return layer.asset && layer.asset->deep; });
}

/// An asset holding `deep` and its 8-bit reduction, named `name`.
static ImportedImage deepAssetOf(QImage deep, const QString& name) {
  ImportedImage asset;
  QImage image = makeEightBitCopy(deep);
  asset.thumbnail = PixelImage(makeThumbnail(image));
  asset.image = PixelImage(std::move(image));
  asset.name = name;
  asset.deep = PixelImage(std::move(deep));
  return asset;
}

/// The asset's deep pixels brought up to date with its 8-bit edits.
static QImage mergedDeepImage(const ImportedImage& asset) {
  return mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep)->image();
}

/// The layer converted to 16 bits, or none when it already is.
static std::optional<ImageLayer> sixteenBitLayer(const ImageLayer& layer,
                                                 const CanvasDocument& document) {
  ImageLayer converted = layer;
  if (!layer.asset) {
    converted.asset =
        deepAssetOf(makeDeepBitmapContext(document.width, document.height, false), layer.name);
    converted.transform = LayerTransform();
    converted.transform.size = QSizeF(document.width, document.height);
    return converted;
  }
  const ImportedImage& asset = *layer.asset;
  if (!asset.deep) {
    // The same pixels in a new image object: the document changes, so the
    // conversion is an undo step of its own.
    ImportedImage widened;
    widened.image = PixelImage(asset.image.image());
    widened.thumbnail = asset.thumbnail;
    widened.name = asset.name;
    widened.deep = PixelImage(renderToSixteenBitContext(asset.image.image()));
    converted.asset = std::move(widened);
    return converted;
  }
  if (!isFloatingPointImage(asset.deep->image()))
    return std::nullopt;
  converted.asset = deepAssetOf(renderToSixteenBitContext(mergedDeepImage(asset)), asset.name);
  return converted;
}

/// The layer reduced to 8 bits, or none when it has no deep pixels.
static std::optional<ImageLayer> eightBitLayer(const ImageLayer& layer) {
  if (!layer.asset || !layer.asset->deep)
    return std::nullopt;
  const ImportedImage& asset = *layer.asset;
  QImage image = makeEightBitCopy(mergedDeepImage(asset));
  ImportedImage reduced;
  reduced.thumbnail = PixelImage(makeThumbnail(image));
  reduced.image = PixelImage(std::move(image));
  reduced.name = asset.name;
  ImageLayer converted = layer;
  converted.asset = std::move(reduced);
  return converted;
}

void PixelCommitController::convertBitDepth(bool toSixteenBit) {
  if (!core_.document())
    return;
  QHash<QUuid, ImageLayer> replacements;
  try {
    for (const ImageLayer& layer : bitDepthTargetLayers()) {
      std::optional<ImageLayer> converted =
          toSixteenBit ? sixteenBitLayer(layer, *core_.document()) : eightBitLayer(layer);
      if (converted)
        replacements.insert(layer.id, std::move(*converted));
    }
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    return;
  }
  if (replacements.isEmpty())
    return;
  LayerList layers = core_.document()->layers;
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (const auto it = replacements.constFind(layers[i].id); it != replacements.cend())
      layers.replace(i, *it);
  // Nested in an open opacity drag's group, the conversion would be folded
  // back into deep pixels when that group closes.
  opens_.endOpacityEdit();
  // Reduced layers are not folded back into deep pixels when the group closes.
  std::optional<EightBitResultScope> reduced;
  if (!toSixteenBit)
    reduced.emplace(*this);
  const EditGroup group(core_, toSixteenBit ? localized("Convert to 16-Bit")
                                            : localized("Convert to 8-Bit"));
  core_.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(layers); });
}

} // namespace velmora
