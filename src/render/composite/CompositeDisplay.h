// CompositeDisplay: what an editing session shows differently from the document's own values.
#pragma once

#include "model/effects/LayerEffects.h"
#include "model/layers/ImageLayer.h"
#include "model/layers/LayerBlendMode.h"
#include "model/pixels/ImportedImage.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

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
  /// A layer's pixels with its effects rendered around and over them, made
  /// ahead at a reduced size: drawn in place of the layer, the layer's mask
  /// already applied, at `placement` when set, else at the layer's displayed
  /// placement grown by `inset` (pixels of `image`) on every side.
  struct EffectsPreview {
    PixelImage image;
    double inset = 0;
    std::optional<LayerTransform> placement;
  };

  QHash<QUuid, LayerTransform> transforms;
  /// A present entry replaces the mask's stored placement; an entry holding
  /// none draws the mask over the layer's displayed placement.
  QHash<QUuid, std::optional<LayerTransform>> maskPlacements;
  QHash<QUuid, LayerBlendMode> blendModes;
  /// A present entry replaces the layer's asset; one holding none draws no pixels.
  QHash<QUuid, std::optional<ImportedImage>> images;
  /// A present entry is the layer's enabled mask already laid over the
  /// layer's displayed pixels (a distortion's preview mask); it replaces the
  /// stored mask and its placement. Ignored for a layer without an enabled mask.
  QHash<QUuid, PixelImage> maskImages;
  /// The longest side a mask with a placement of its own is laid into its
  /// layer's pixel grid at (the canvas's cap keeps every such render small
  /// enough to be cached); none: at the grid's own size, as a merge or an
  /// export needs.
  std::optional<double> maskMaxSide;
  /// Whether layers with active effects are drawn from `effectsPreviews`
  /// (the canvas): a layer without an entry is drawn without its effects
  /// until its preview is made. Off, effects are rendered from the layer's
  /// own pixels at their full size, as a merge or an export needs.
  bool effectsFromPreviews = false;
  QHash<QUuid, EffectsPreview> effectsPreviews;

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
  /// Where `preview` of `layer` is drawn.
  LayerTransform placementOf(const ImageLayer& layer, const EffectsPreview& preview) const {
    if (preview.placement)
      return *preview.placement;
    return LayerEffects::paddedPlacement(
        transformOf(layer), QSize(preview.image.width(), preview.image.height()), preview.inset);
  }
  std::optional<ImportedImage> imageOf(const ImageLayer& layer) const {
    if (const auto it = images.constFind(layer.id); it != images.constEnd())
      return *it;
    return layer.asset;
  }
};

} // namespace velmora
