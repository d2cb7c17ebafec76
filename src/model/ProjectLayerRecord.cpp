/*
 * Turns a layer into its saved record, naming the image and mask files after the layer's ID, and
 * works out a record's opacity together with its ancestors.
 */
#include "model/ProjectLayerRecord.h"

#include "model/DeepImage.h"
#include "model/ImageLayer.h"
#include "model/OpacityThroughAncestors.h"

namespace velmora {

ProjectLayerRecord::ProjectLayerRecord(const ImageLayer& layer)
    : id(layer.id), name(layer.name), isVisible(layer.isVisible), transform(layer.transform),
      parentID(layer.parentID), isGroup(layer.isGroup), opacity(layer.opacity),
      blendMode(layer.blendMode), maskSourceID(layer.maskSourceID), adjustment(layer.adjustment) {
  const QString idText = layer.id.toString(QUuid::WithoutBraces).toUpper();
  if (layer.asset) {
    // Only a floating-point deep image takes the .exr name; an integer deep image or plain 8-bit
    // pixels take .png.
    const bool floating = layer.asset->deep && isFloatingPointImage(layer.asset->deep->image());
    imageFile = idText + (floating ? QStringLiteral(".exr") : QStringLiteral(".png"));
  }
  // Without a mask, `maskFile` stays unset, and ProjectSnapshot::layerMask then returns nothing.
  if (layer.mask) {
    maskFile = idText + QStringLiteral(".mask.png");
    maskEnabled = layer.mask->isEnabled;
    maskPlacement = layer.mask->placement;
    maskLinked = layer.mask->isLinked;
  }
}

double
ProjectLayerRecord::effectiveOpacity(const QHash<QUuid, ProjectLayerRecord>& recordsByID) const {
  // A missing opacity counts as 1, for this record and for its ancestors.
  return opacityThroughAncestors(
      opacity.value_or(1), parentID, recordsByID,
      [](const ProjectLayerRecord& record) { return record.opacity.value_or(1); });
}

} // namespace velmora
