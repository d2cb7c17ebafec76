// CompositeDisplay: what an editing session shows differently from the document's own values.
#pragma once

#include "model/layers/ImageLayer.h"
#include "model/layers/LayerBlendMode.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace velmora {

/// The display state a composite honours, keyed by layer id: a running
/// transform or filter preview places a layer elsewhere, a mask edit moves a
/// mask, the blend-mode hover shows another mode, an animated layer shows one
/// of its frames. A layer without an entry is drawn from its own fields, so
/// the empty value draws the document as stored (a fresh session's view).
/// A plain value: it may be handed to any thread.
struct CompositeDisplay {
  QHash<QUuid, LayerTransform> transforms;
  /// A present entry replaces the mask's stored placement; an entry holding
  /// none draws the mask over the layer's displayed placement.
  QHash<QUuid, std::optional<LayerTransform>> maskPlacements;
  QHash<QUuid, LayerBlendMode> blendModes;
  /// A present entry replaces the layer's asset; one holding none draws no pixels.
  QHash<QUuid, std::optional<ImportedImage>> images;
  /// The longest side a mask with a placement of its own is laid into its
  /// layer's pixel grid at (the canvas's cap keeps every such render small
  /// enough to be cached); none: at the grid's own size, as a merge or an
  /// export needs.
  std::optional<double> maskMaxSide;

  LayerTransform transformOf(const ImageLayer& layer) const {
    return transforms.value(layer.id, layer.transform);
  }
  std::optional<LayerTransform> maskPlacementOf(const ImageLayer& layer) const {
    if (const auto it = maskPlacements.constFind(layer.id); it != maskPlacements.constEnd())
      return *it;
    return layer.mask ? layer.mask->placement : std::nullopt;
  }
  LayerBlendMode blendModeOf(const ImageLayer& layer) const {
    return blendModes.value(layer.id, layer.blendMode);
  }
  std::optional<ImportedImage> imageOf(const ImageLayer& layer) const {
    if (const auto it = images.constFind(layer.id); it != images.constEnd())
      return *it;
    return layer.asset;
  }
};

} // namespace velmora
