/*
 * Rebuilds a layer's mask from its record and the mask image held under the record's ID, giving
 * nothing when either is missing.
 */
#include "model/ProjectSnapshot.h"

namespace velmora {

std::optional<LayerMask> ProjectSnapshot::layerMask(const ProjectLayerRecord& record) const {
  if (!record.maskFile)
    return std::nullopt;
  const auto image = masks.constFind(record.id);
  if (image == masks.cend())
    return std::nullopt;
  LayerMask mask;
  mask.asset = *image;
  // Absent flags read as true, matching the defaults of LayerMask.
  mask.isEnabled = record.maskEnabled.value_or(true);
  mask.placement = record.maskPlacement;
  mask.isLinked = record.maskLinked.value_or(true);
  return mask;
}

} // namespace velmora
