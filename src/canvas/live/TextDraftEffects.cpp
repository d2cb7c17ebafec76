/*
 * Keeps a picture of a text layer with its effects while a text draft is shown, and puts it into
 * the drafts as `textEffects`. Each update compares the draft, the layer's mask and effects and
 * the preview side limit with what the kept surface was made from. An unchanged draft reuses the
 * surface, typed rows are reduced and rendered again in place, and other changes rebuild it whole.
 * The work is done at the reduced size of effects previews, so image, mask and effects must share
 * one scale.
 */
#include "canvas/live/TextDraftEffects.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/CanvasLayerStack.h"
#include "model/document/CanvasDocument.h"
#include "render/composite/LayerEffectsSurface.h"
#include "render/selection/MaskPlacementCache.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/effects/EffectsPreviewCache.h"
#include "session/transform/TransformController.h"

#include <algorithm>

namespace velmora {

TextDraftEffects::TextDraftEffects() = default;
TextDraftEffects::~TextDraftEffects() = default;

// The other fields describing the frame may stay stale: they count only together with `surface_`
// or `failed_`, and both are cleared here.
void TextDraftEffects::forget() {
  surface_.reset();
  reduced_ = QImage();
  mask_ = QImage();
  imageSerial_ = 0;
  failed_ = false;
}

void TextDraftEffects::update(CanvasDrafts& drafts, const EditorSession& session) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!drafts.text || !drafts.text->layerID || drafts.text->image.isNull() || !document) {
    forget();
    return;
  }
  const auto layer =
      std::find_if(document->layers.cbegin(), document->layers.cend(),
                   [&](const ImageLayer& each) { return each.id == *drafts.text->layerID; });
  if (layer == document->layers.cend() || !drawsEffectsPreview(*layer)) {
    forget();
    return;
  }
  const TextDraft& draft = *drafts.text;
  const PixelImage& image = draft.image;
  const QSize imageSize(image.width(), image.height());
  const LayerEffects effects = layer->effects->activeOnly();
  const EffectsPreviewCache& previews = session.effects().effectsPreviews();
  const bool masked = layer->mask && layer->mask->isEnabled && !layer->mask->asset.image.isNull();
  const std::uint64_t maskSerial = masked ? layer->mask->asset.image.serial() : 0;
  const std::optional<LayerTransform> maskPlacement =
      masked ? session.transform().displayedMaskPlacement(*layer) : std::nullopt;
  // A masked layer whose mask is switched off compares as serial 0, so that too forces a rebuild.
  const bool sameFrame = imageSize_ == imageSize && maskSerial_ == maskSerial &&
                         maskPlacement_ == maskPlacement && placement_ == draft.placement &&
                         effects_ == effects && sideLimit_ == previews.sideLimit();
  // What failed once is not tried again for the same draft.
  if (failed_ && sameFrame && imageSerial_ == image.serial())
    return;
  bool current = surface_ && sameFrame && imageSerial_ == image.serial();
  // Rows may be patched only onto the very image the surface holds. With serial 7 kept, a draft 8
  // changed from 7 is patched; a draft 9 changed from 8 is rebuilt, as the rows changed in 8 were
  // missed.
  if (!current && surface_ && sameFrame && draft.changedFrom != 0 &&
      draft.changedFrom == imageSerial_) {
    // Typed: the render says which of its rows it drew again.
    const QRect& rows = draft.changedRows;
    if (rows.isEmpty()) {
      // `bottom()` of a QRect is its last row, so one is added for a half-open range: top 10 and
      // height 5 give 10 to 15. Without a result the surface is rebuilt below.
      current = true;
    } else if (const std::optional<std::pair<int, int>> reduced = EffectsPreviewCache::reduceRows(
                   image, reduced_, rows.top(), rows.bottom() + 1)) {
      surface_->update(
          PixelImage(reduced_), mask_,
          QRect(0, reduced->first, reduced_.width(), reduced->second - reduced->first));
      current = true;
    }
    if (current)
      imageSerial_ = image.serial();
  }
  if (!current) {
    forget();
    // Recorded before the attempt, so that a failure is remembered for exactly this draft.
    imageSerial_ = image.serial();
    imageSize_ = imageSize;
    maskSerial_ = maskSerial;
    maskPlacement_ = maskPlacement;
    placement_ = draft.placement;
    effects_ = effects;
    sideLimit_ = previews.sideLimit();
    // As the layer's preview is rendered (EffectsPreviewCache::renderPreview).
    const auto make = [&]() -> bool {
      const double scale = EffectsPreviewCache::previewScale(imageSize, effects, sideLimit_);
      // Written this way round, the test turns away NaN as well as zero and negative scales.
      if (!(scale > 0))
        return false;
      const QSize size =
          scale != 1 ? EffectsPreviewCache::reducedSize(imageSize, scale) : imageSize;
      reduced_ =
          EffectsPreviewCache::reducedImage(image, size, QImage::Format_RGBA8888_Premultiplied);
      // Written in place from now on: its own pixels.
      if (reduced_.constBits() == image.image().constBits())
        reduced_ = reduced_.copy();
      if (masked) {
        // Laid out for the draft's placement, not the layer's stored one, then brought to `size`
        // so that it matches `reduced_` pixel for pixel.
        const PixelImage placed =
            placedMaskImage(*layer->mask, maskPlacement, draft.placement, image.width(),
                            image.height(), std::min(2048, sideLimit_));
        // The mask of a layer that cannot be laid out leaves the draft
        // without effects, as it would leave it at full size.
        if (placed.isNull())
          return false;
        mask_ = EffectsPreviewCache::reducedImage(placed, size, QImage::Format_Grayscale8);
      }
      surface_ =
          LayerEffectsSurface::make(*draft.layerID, scale != 1 ? effects.scaled(scale) : effects,
                                    size, QRect(QPoint(0, 0), size));
      if (!surface_ || reduced_.isNull())
        return false;
      surface_->update(PixelImage(reduced_), mask_, QRect());
      return true;
    };
    bool made = false;
    try {
      made = make();
    } catch (const std::exception&) {
      made = false;
    }
    if (!made) {
      surface_.reset();
      reduced_ = QImage();
      mask_ = QImage();
      failed_ = true;
    }
  }
  // After a failure the draft's effects fields are left as they came.
  if (surface_ && !surface_->image().isNull()) {
    drafts.textEffects = surface_->image();
    drafts.textEffectsInset = surface_->margin();
  }
}

} // namespace velmora
