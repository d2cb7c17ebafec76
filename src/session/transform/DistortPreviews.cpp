// Four-corner distortion of an open transform: entering it, moving its corners, each layer's
// quad under it, and the warped previews the canvas draws while the corners move.
#include "session/transform/TransformController.h"

#include "kernels/KernelError.h"
#include "model/layers/ImageLayer.h"
#include "model/transform/DistortQuad.h"
#include "model/transform/PerspectiveWarp.h"
#include "model/transform/RotatedCorners.h"
#include "platform/UserError.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/layers/LayerChoice.h"

namespace velmora {

namespace {

/// Previews are at most this long on their longer side, whatever the layer's size.
constexpr double previewSide = 2048;

using Distortion = std::pair<LayerTransform, DistortQuad>;

/// Layer `layerID`'s placement and quad under `edit` distorted onto `quad`.
std::optional<Distortion> layerDistortion(const QUuid& layerID, const TransformEdit& edit,
                                          const DistortQuad& quad) {
  if (edit.group) {
    const auto original = edit.group->originals.constFind(layerID);
    if (original == edit.group->originals.cend())
      return std::nullopt;
    const LayerTransform placement = original->relativeAffine(edit.group->box, edit.draft);
    const DistortQuad own = mappedQuadCorners(placement, edit.draft, quad);
    if (!isValidDistortQuad(own))
      return std::nullopt;
    return Distortion{placement, own};
  }
  if (layerID != edit.layerID)
    return std::nullopt;
  return Distortion{edit.draft, quad};
}

PerspectiveWarpOptions previewOptions(bool isMask) {
  PerspectiveWarpOptions options;
  options.isMask = isMask;
  options.maxSide = previewSide;
  return options;
}

/// `image` as a mask laid at `placement` into the grid of `preview`
/// (`width` × `height` pixels covering `target`), the mask's border value
/// outside it.
PixelImage placedIn(const LayerMask& mask, const PixelImage& image, const LayerTransform& placement,
                    const LayerTransform& target, int width, int height) {
  LayerMask placed = mask;
  placed.asset.image = image;
  return placedMaskImage(placed, placement, target, width, height, previewSide,
                         MaskPlacementCache::shared());
}

/// The layer's enabled mask aligned with the preview `warped`; null when it
/// cannot be made.
PixelImage previewMask(const ImageLayer& layer, const Distortion& distortion,
                       const WarpedImage& warped) {
  const LayerMask& mask = *layer.mask;
  const auto& [placement, quad] = distortion;
  const int width = warped.image.width(), height = warped.image.height();
  try {
    if (mask.isLinked && !mask.placement)
      return perspectiveWarp(mask.asset.image, placement, quad, previewOptions(true)).image;
    if (mask.isLinked) {
      const LayerTransform carried = mask.placement->relativeAffine(layer.transform, placement);
      const DistortQuad own = mappedQuadCorners(carried, placement, quad);
      if (isConvexDistortQuad(own)) {
        const WarpedImage maskWarp = warpDistortedMask(mask, carried, own, previewOptions(true));
        return placedIn(mask, maskWarp.image, maskWarp.placement, warped.placement, width, height);
      }
      return placedIn(mask, mask.asset.image, *mask.placement, warped.placement, width, height);
    }
    return placedIn(mask, mask.asset.image, mask.placement.value_or(layer.transform),
                    warped.placement, width, height);
  } catch (const UserError&) {
  } catch (const KernelError&) {
  }
  return {};
}

} // namespace

void TransformController::beginDistort() {
  if (!transformEdit_ || transformEdit_->corners || !transformEdit_->draft.isValid())
    return;
  TransformEdit edit = *transformEdit_;
  edit.corners = rotatedCorners(QRectF(edit.draft.origin, edit.draft.size), edit.draft.rotation);
  // A distortion stays open when the pointer is let go.
  edit.persistent = true;
  edit.fromFields = false;
  setTransformEdit(std::move(edit));
}

void TransformController::setDistortCorners(const DistortQuad& quad) {
  if (!transformEdit_ || !transformEdit_->corners || !isValidDistortQuad(quad))
    return;
  TransformEdit edit = *transformEdit_;
  edit.corners = quad;
  setTransformEdit(std::move(edit));
}

std::optional<std::pair<LayerTransform, DistortQuad>>
TransformController::distortPlacement(const QUuid& layerID) const {
  if (!transformEdit_ || transformEdit_->mask || !transformEdit_->corners)
    return std::nullopt;
  return layerDistortion(layerID, *transformEdit_, *transformEdit_->corners);
}

std::optional<DistortPreview> TransformController::distortPreview(const ImageLayer& layer) {
  if (!layer.asset || layer.asset->image.isNull())
    return std::nullopt;
  const std::optional<Distortion> distortion = distortPlacement(layer.id);
  if (!distortion)
    return std::nullopt;
  const auto& [placement, quad] = *distortion;
  const PixelImage maskKey =
      layer.mask && layer.mask->isEnabled ? layer.mask->asset.image : PixelImage();
  std::shared_ptr<DistortPreviewCache>& entry = distortPreviewCache[layer.id];
  if (entry && entry->corners == quad && entry->draft == placement &&
      entry->image == layer.asset->image && entry->mask == maskKey)
    return entry->result;

  std::optional<DistortPreview> result;
  try {
    const WarpedImage warped =
        perspectiveWarp(layer.asset->image, placement, quad, previewOptions(false));
    PixelImage mask;
    if (!maskKey.isNull())
      mask = previewMask(layer, *distortion, warped);
    result = DistortPreview{warped.image, mask, warped.placement};
  } catch (const UserError&) {
  } catch (const KernelError&) {
  }
  // A failure is kept too: the same inputs are not warped again.
  entry = std::make_shared<DistortPreviewCache>(
      DistortPreviewCache{quad, placement, layer.asset->image, maskKey, result});
  return result;
}

std::optional<std::pair<PixelImage, LayerTransform>>
TransformController::distortEffectsPreview(const ImageLayer& layer) {
  const std::optional<Distortion> distortion = distortPlacement(layer.id);
  if (!distortion)
    return std::nullopt;
  double inset = 0;
  return distortedEffects(layer.id, distortion->first, distortion->second, inset);
}

} // namespace velmora
