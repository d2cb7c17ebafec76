// Layer opacity and blend mode, with the coalesced slider drag and the hover preview.
#include "session/EditorSession.h"

#include "platform/Localization.h"

#include <algorithm>
#include <cmath>

namespace velmora {

// Changes the opacity and blend mode of layers as undoable edits. A slider drag opens one edit and
// remembers its layer in `opacityEditLayerID_`; opacity writes then join that edit until
// endOpacityEdit closes it, while a write without a drag is a step of its own. A hovered blend
// mode is kept in `blendPreview_`, outside the document, and displayedBlendMode puts it in place
// of the stored mode.
bool EditorSession::canEditOpacity() const {
  return !transformEdit_ && canBeginEdit() && selectedLayerIDs_.size() == 1 && activeLayer();
}

bool EditorSession::canEditBlendMode() const {
  // The first check guarantees an active layer, so the dereference must stay second.
  return canEditOpacity() && !activeLayer()->isGroup;
}

void EditorSession::beginOpacityEdit() {
  // A second begin during a drag is ignored, which keeps one beginEdit for the one endEdit.
  if (!canEditOpacity() || opacityEditLayerID_ || !activeLayerID_)
    return;
  beginEdit(localized("Layer Opacity"));
  setOpacityEditLayerID(activeLayerID_);
}

void EditorSession::setActiveLayerOpacity(double opacity) {
  // std::clamp would let NaN through, so it is refused here, and infinities with it.
  if (!std::isfinite(opacity) || !canEditOpacity())
    return;
  // An open drag keeps writing to the layer it began on.
  const std::optional<QUuid> target = opacityEditLayerID_ ? opacityEditLayerID_ : activeLayerID_;
  if (!target || !document_ || document_->indexOfLayer(*target) < 0)
    return;
  const auto write = [&](CanvasDocument& document) {
    document.layers[document.indexOfLayer(*target)].opacity = std::clamp(opacity, 0.0, 1.0);
  };
  // An open drag collects the change in its group; otherwise it is a step of its own.
  if (opacityEditLayerID_)
    modifyDocument(write);
  else
    editDocument(localized("Layer Opacity"), write);
}

void EditorSession::endOpacityEdit() {
  if (!opacityEditLayerID_)
    return;
  // Cleared first, so a repeated call returns early and the edit is closed once.
  setOpacityEditLayerID(std::nullopt);
  endEdit();
}

void EditorSession::setSelectedLayersOpacity(double opacity) {
  if (!std::isfinite(opacity) || transformEdit_ || !canBeginEdit() || !document_)
    return;
  const double value = std::clamp(opacity, 0.0, 1.0);
  // Compares with the clamped value: a request of 1.5 becomes 1.0, and layers already at 1.0 cause
  // no undo step.
  const auto changes = [&](const ImageLayer& layer) {
    return selectedLayerIDs_.contains(layer.id) && layer.opacity != value;
  };
  if (std::none_of(document_->layers.cbegin(), document_->layers.cend(), changes))
    return;
  endOpacityEdit();
  editDocument(localized("Layer Opacity"), [&](CanvasDocument& document) {
    for (ImageLayer& layer : document.layers)
      if (changes(layer))
        layer.opacity = value;
  });
}

void EditorSession::setBlendMode(LayerBlendMode mode) {
  // The preview goes even when the edit is then refused.
  setBlendPreview(std::nullopt);
  if (!canEditBlendMode())
    return;
  const QUuid layerID = *activeLayerID_;
  endOpacityEdit();
  editDocument(localized("Layer Blend Mode"), [&](CanvasDocument& document) {
    document.layers[document.indexOfLayer(layerID)].blendMode = mode;
  });
}

void EditorSession::stepBlendMode(bool forward) {
  if (!canEditBlendMode())
    return;
  // The cases are numbered in listing order.
  const int i = int(activeLayer()->blendMode);
  // Stepping back adds count - 1 to avoid a negative remainder: from index 0 it reaches the last
  // mode, and forward from the last returns to 0.
  const int step = forward ? 1 : layerBlendModeCount - 1;
  setBlendMode(allLayerBlendModes()[(i + step) % layerBlendModeCount]);
}

void EditorSession::previewBlendMode(std::optional<LayerBlendMode> mode,
                                     std::optional<QUuid> layerID) {
  // Stays empty unless the layer is active and editable, so a call without a mode clears the
  // preview.
  std::optional<std::pair<QUuid, LayerBlendMode>> preview;
  if (mode && layerID && layerID == activeLayerID_ && canEditBlendMode())
    preview = std::pair(*layerID, *mode);
  setBlendPreview(preview);
  if (refreshCanvasPreview)
    refreshCanvasPreview();
}

LayerBlendMode EditorSession::displayedBlendMode(const ImageLayer& layer) const {
  // Also checks the active layer, so a preview left from an earlier one is not shown.
  if (blendPreview_ && blendPreview_->first == layer.id && activeLayerID_ == layer.id)
    return blendPreview_->second;
  return layer.blendMode;
}

} // namespace velmora
