#include "canvas/live/TextDraftEffects.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "model/document/CanvasDocument.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/transform/TransformController.h"

#include <algorithm>

namespace velmora {

void TextDraftEffects::update(CanvasDrafts& drafts, const EditorSession& session) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!drafts.text || !drafts.text->layerID || drafts.text->image.isNull() || !document) {
    rendered_ = PixelImage();
    imageSerial_ = 0;
    return;
  }
  const auto layer =
      std::find_if(document->layers.cbegin(), document->layers.cend(),
                   [&](const ImageLayer& each) { return each.id == *drafts.text->layerID; });
  if (layer == document->layers.cend() || !drawsEffectsPreview(*layer)) {
    rendered_ = PixelImage();
    imageSerial_ = 0;
    return;
  }
  const PixelImage& image = drafts.text->image;
  const LayerTransform& placement = drafts.text->placement;
  const LayerEffects effects = layer->effects->activeOnly();
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  const bool masked = layer->mask && layer->mask->isEnabled && !layer->mask->asset.image.isNull();
  const std::uint64_t maskSerial = masked ? layer->mask->asset.image.serial() : 0;
  const std::optional<LayerTransform> maskPlacement =
      masked ? session.transform().displayedMaskPlacement(*layer) : std::nullopt;
  const bool same = imageSerial_ == image.serial() && maskSerial_ == maskSerial &&
                    maskPlacement_ == maskPlacement && placement_ == placement &&
                    effects_ == effects && sideLimit_ == previews.sideLimit();
  if (!same) {
    imageSerial_ = image.serial();
    maskSerial_ = maskSerial;
    maskPlacement_ = maskPlacement;
    placement_ = placement;
    effects_ = effects;
    sideLimit_ = previews.sideLimit();
    rendered_ = PixelImage();
    inset_ = 0;
    PixelImage mask;
    if (masked)
      mask = placedMaskImage(*layer->mask, maskPlacement, placement, image.width(), image.height(),
                             std::min(2048, sideLimit_));
    // The mask of a layer that cannot be laid out leaves the draft without
    // effects, as it would leave it at full size.
    if (!masked || !mask.isNull())
      if (const std::optional<EffectsPreviewCache::Result> result =
              previews.renderNow(image, mask, effects)) {
        rendered_ = result->image;
        inset_ = result->inset;
      }
  }
  drafts.textEffects = rendered_;
  drafts.textEffectsInset = inset_;
}

} // namespace velmora
