/*
 * Works out what a layer is, how opaque it is within its folders and which box it covers, compares
 * layers and builds new ones. Kind and equality both look at which image the asset holds, so
 * giving a layer a new image can change its kind and makes it unequal to an earlier copy.
 */
#include "model/layers/ImageLayer.h"

#include "model/layers/OpacityThroughAncestors.h"
#include "model/transform/RotatedCorners.h"

namespace velmora {

LayerKind ImageLayer::kind() const {
  if (isGroup)
    return LayerKind::folder;
  if (adjustment)
    return LayerKind::adjustment;
  // Having text is not enough: once the asset holds another image, the layer falls through to
  // shape or pixel although `text` is still set.
  if (text && asset && text->image == asset->image)
    return LayerKind::text;
  if (shape)
    return LayerKind::shape;
  return LayerKind::pixel;
}

double ImageLayer::effectiveOpacity(const QHash<QUuid, ImageLayer>& layersByID) const {
  return opacityThroughAncestors(opacity, parentID, layersByID,
                                 [](const ImageLayer& layer) { return layer.opacity; });
}

QRectF ImageLayer::placementBounds() const {
  return boundingBox(rotatedCorners(QRectF(transform.origin, transform.size), transform.rotation));
}

// Only the image counts, so assets that differ in name alone are the same. Two absent assets
// match; an absent one never matches a present one.
static bool sameAssetImage(const std::optional<ImportedImage>& a,
                           const std::optional<ImportedImage>& b) {
  if (!a || !b)
    return !a && !b;
  return a->image == b->image;
}

// A field added to ImageLayer has to be added here as well, or layers that differ only in it
// compare equal.
bool operator==(const ImageLayer& a, const ImageLayer& b) {
  return a.id == b.id && a.name == b.name && a.isVisible == b.isVisible &&
         a.transform == b.transform && sameAssetImage(a.asset, b.asset) &&
         a.parentID == b.parentID && a.isGroup == b.isGroup && a.opacity == b.opacity &&
         a.blendMode == b.blendMode && a.maskSourceID == b.maskSourceID && a.mask == b.mask &&
         a.adjustment == b.adjustment && a.shape == b.shape && a.text == b.text &&
         a.effects == b.effects && a.gifAnimation == b.gifAnimation;
}

ImageLayer makePixelLayer(const ImportedImage& asset, double x, double y) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.asset = asset;
  layer.transform.origin = {x, y};
  layer.transform.size = {double(asset.image.width()), double(asset.image.height())};
  layer.name = asset.name;
  return layer;
}

// With no asset and no other content set, kind() reports this layer as pixel.
ImageLayer makeBlankLayer(const QString& name, double width, double height) {
  ImageLayer layer;
  layer.id = QUuid::createUuid();
  layer.transform.size = {width, height};
  layer.name = name;
  return layer;
}

} // namespace velmora
