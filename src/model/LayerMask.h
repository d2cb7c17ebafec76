// LayerMask: a layer's own grey pixel mask.
#pragma once

#include "model/ImportedImage.h"
#include "model/LayerTransform.h"

#include <optional>

namespace velmora {

/// `asset` holds 8-bit grey pixels. Without `placement` the mask follows its
/// layer's transform; a linked mask moves with its layer.
struct LayerMask {
  ImportedImage asset;
  bool isEnabled = true;
  std::optional<LayerTransform> placement;
  bool isLinked = true;

  /// Same mask image object (nothing else of the asset), equal flags and
  /// placements.
  friend bool operator==(const LayerMask& a, const LayerMask& b) {
    return a.asset.image == b.asset.image && a.isEnabled == b.isEnabled &&
           a.placement == b.placement && a.isLinked == b.isLinked;
  }
};

} // namespace velmora
