/*
 * Builds the in-memory document from a manifest and the asset tables beside it. makeDocument takes
 * the canvas-wide values and calls makeLayers, which walks the records in order and calls
 * makeLayer, which in turn asks layerMask for the mask. Assets are joined to records by layer id,
 * and a lookup that finds nothing leaves that part of the layer unset.
 */
#include "model/project/ProjectSnapshot.h"

namespace velmora {

std::optional<LayerMask> ProjectSnapshot::layerMask(const ProjectLayerRecord& record) const {
  if (!record.maskFile)
    return std::nullopt;
  // The file name is tested for presence only; the image is found by layer id.
  const auto image = masks.constFind(record.id);
  if (image == masks.cend())
    return std::nullopt;
  LayerMask mask;
  mask.asset = *image;
  mask.isEnabled = record.maskEnabled.value_or(true);
  mask.placement = record.maskPlacement;
  mask.isLinked = record.maskLinked.value_or(true);
  return mask;
}

ImageLayer ProjectSnapshot::makeLayer(const ProjectLayerRecord& record) const {
  ImageLayer layer;
  layer.id = record.id;
  layer.name = record.name;
  layer.isVisible = record.isVisible;
  layer.transform = record.transform;
  layer.parentID = record.parentID;
  layer.isGroup = record.isFolder();
  layer.maskSourceID = record.maskSourceID;
  layer.adjustment = record.adjustment;
  layer.effects = record.effects;
  if (const auto image = images.constFind(record.id); image != images.cend())
    layer.asset = *image;
  layer.opacity = record.opacity.value_or(1);
  layer.blendMode = record.blendMode.value_or(LayerBlendMode::normal);
  layer.mask = layerMask(record);
  // The asset must be set before this point, because shape and text both take their image from it;
  // a valid shape without pixels is dropped.
  if (record.shape && record.shape->isValid() && layer.asset)
    layer.shape = LayerShape{*record.shape, layer.asset->image};
  if (record.text && record.text->isValid() && layer.asset)
    layer.text = LayerText{*record.text, layer.asset->image};
  if (const auto animation = animations.constFind(record.id); animation != animations.cend())
    layer.gifAnimation = *animation;
  return layer;
}

LayerList ProjectSnapshot::makeLayers() const {
  LayerList layers;
  layers.reserve(manifest.layers.size());
  for (const ProjectLayerRecord& record : manifest.layers)
    layers.append(makeLayer(record));
  return layers;
}

// The manifest's activeLayerID is not carried into the document here.
CanvasDocument ProjectSnapshot::makeDocument() const {
  CanvasDocument document;
  document.id = manifest.documentID;
  document.width = manifest.width;
  document.height = manifest.height;
  document.resolution = manifest.resolution.value_or(72);
  document.layers = makeLayers();
  if (manifest.guides)
    document.guides = QList<CanvasGuide>(manifest.guides->cbegin(), manifest.guides->cend());
  return document;
}

} // namespace velmora
