// Activating a layer, and the mask-alone view.
#include "session/EditorSession.h"

namespace velmora {

void EditorSession::activateLayer(std::optional<QUuid> layerID) {
  setEffectSelection(std::nullopt);
  const bool changes = layerID != activeLayerID_;
  // A text draft is committed before another layer becomes active. When commitTextDraft() fails
  // the activation stops here, with the effect selection already cleared.
  if (changes && textDraft_ && !commitTextDraft())
    return;
  if (brushStroke || warpStroke || levels_)
    return;
  if (changes) {
    commitTransform();
    commitGradientLater();
  }
  setActiveLayerID(std::move(layerID));
  revealActiveLayer();
}

std::optional<ImageLayer> EditorSession::maskAloneImage() const {
  if (!viewsMaskAlone_ || !isMaskSelected_)
    return std::nullopt;
  const ImageLayer* layer = activeLayer();
  if (!layer || !layer->mask)
    return std::nullopt;
  // Working on a copy lets an animated layer show the frame displayedImage() returns without
  // altering the document; without such a frame the layer's own asset stays.
  ImageLayer copy = *layer;
  if (gifTimeline(*layer))
    if (std::optional<ImportedImage> shown = displayedImage(*layer))
      copy.asset = std::move(shown);
  return copy;
}

} // namespace velmora
