/*
 * Decides which placement of its own a mask needs after its layer is transformed; none means the
 * layer's placement serves.
 */
#include "model/layers/LayerMask.h"

namespace velmora {

std::optional<LayerTransform>
LayerMask::placementFollowingLayer(const LayerTransform& oldLayer,
                                   const LayerTransform& newLayer) const {
  if (asset.image.width() <= 1 && asset.image.height() <= 1)
    return std::nullopt;
  if (isLinked && !placement)
    return std::nullopt;
  // An unlinked mask without a placement takes the old layer's, so it stays put.
  const LayerTransform candidate =
      isLinked ? placement->relativeAffine(oldLayer, newLayer) : placement.value_or(oldLayer);
  if (candidate.isSamePlacement(newLayer))
    return std::nullopt;
  return candidate;
}

} // namespace velmora
