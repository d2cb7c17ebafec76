// LayerMask: a layer's own grey pixel mask.
#pragma once

#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"

#include <optional>

namespace velmora {

/// `asset` holds 8-bit grey pixels. Without `placement` the mask follows its
/// layer's transform; a linked mask moves with its layer.
struct LayerMask {
  ImportedImage asset;
  bool isEnabled = true;
  std::optional<LayerTransform> placement;
  bool isLinked = true;

  /// The placement this mask must have after its layer's transform changes
  /// from `oldLayer` to `newLayer`: none for a mask image of at most 1 × 1
  /// pixels; a linked mask keeps riding on the layer (a placement of its own
  /// is carried along by the same change); an unlinked mask keeps its place on
  /// the canvas (the old layer placement when it had none). A result that is
  /// the same placement as `newLayer` (sampling aside) is none.
  std::optional<LayerTransform> placementFollowingLayer(const LayerTransform& oldLayer,
                                                        const LayerTransform& newLayer) const;

  /// Same mask image object (nothing else of the asset), equal flags and
  /// placements.
  friend bool operator==(const LayerMask& a, const LayerMask& b) {
    return a.asset.image == b.asset.image && a.isEnabled == b.isEnabled &&
           a.placement == b.placement && a.isLinked == b.isLinked;
  }
};

} // namespace velmora
