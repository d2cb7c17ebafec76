/*
 * Builds the manifest record of a layer, deriving its file names from the layer's ID, and
 * multiplies opacities up the chain of parents.
 */
#include "project/ProjectLayerRecord.h"

#include "model/ImageLayer.h"

#include <QPixelFormat>

namespace velmora {

static bool hasFloatingPointComponents(const PixelImage& image) {
  return QImage::toPixelFormat(image.format()).typeInterpretation() == QPixelFormat::FloatingPoint;
}

ProjectLayerRecord::ProjectLayerRecord(const ImageLayer& layer)
    : id(layer.id), name(layer.name), isVisible(layer.isVisible), transform(layer.transform),
      parentID(layer.parentID), isGroup(layer.isGroup), opacity(layer.opacity),
      blendMode(layer.blendMode), maskSourceID(layer.maskSourceID), adjustment(layer.adjustment) {
  const QString idText = layer.id.toString(QUuid::WithoutBraces).toUpper();
  if (layer.asset) {
    // Only deep pixels of a floating-point format need .exr; a layer with 16-bit integer deep
    // pixels, or none, gets .png.
    const bool floating = layer.asset->deep && hasFloatingPointComponents(*layer.asset->deep);
    imageFile = idText + (floating ? QStringLiteral(".exr") : QStringLiteral(".png"));
  }
  if (layer.mask) {
    maskFile = idText + QStringLiteral(".mask.png");
    maskEnabled = layer.mask->isEnabled;
    maskPlacement = layer.mask->placement;
    maskLinked = layer.mask->isLinked;
  }
}

double
ProjectLayerRecord::effectiveOpacity(const QHash<QUuid, ProjectLayerRecord>& recordsByID) const {
  double result = opacity.value_or(1);
  std::optional<QUuid> p = parentID;
  // Stops at a missing parent or after 64 steps, so a cycle of parents cannot loop for ever. An
  // opacity of 0.5 under a parent of 0.5 gives 0.25.
  for (int step = 0; step < 64 && p; ++step) {
    const auto it = recordsByID.constFind(*p);
    if (it == recordsByID.constEnd())
      break;
    result *= it->opacity.value_or(1);
    p = it->parentID;
  }
  return result;
}

} // namespace velmora
