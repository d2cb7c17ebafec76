// Layer opacity and blend mode, with the coalesced slider drag and the hover preview.
#include "session/layers/OpacityBlendController.h"

#include "platform/Localization.h"
#include "session/core/Assign.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"

#include <algorithm>
#include <cmath>

namespace velmora {

OpacityBlendController::OpacityBlendController(SessionCore& core, LayerChoice& layers,
                                               CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), feedback_(feedback) {}

// Emits only when the value really changes, so repeating the same layer causes no notification.
void OpacityBlendController::setOpacityEditLayerID(std::optional<QUuid> layerID) {
  if (assignChanged(opacityEditLayerID_, std::move(layerID)))
    emit opacityEditLayerIDChanged();
}

void OpacityBlendController::setBlendPreview(
    std::optional<std::pair<QUuid, LayerBlendMode>> preview) {
  blendPreview_ = std::move(preview);
  emit blendPreviewChanged();
}

bool OpacityBlendController::canEditOpacity() const {
  return core_.canEditDocument() && layers_.selectedLayerIDs().size() == 1 && layers_.activeLayer();
}

// canEditOpacity has already established that an active layer exists, so the order of the two
// tests protects the dereference. Folders are excluded here although their opacity can be edited.
bool OpacityBlendController::canEditBlendMode() const {
  return canEditOpacity() && !layers_.activeLayer()->isGroup;
}

// Opens one edit group that later setActiveLayerOpacity calls write into until endOpacityEdit. A
// second call during a drag does nothing, so begins and ends stay paired.
void OpacityBlendController::beginOpacityEdit() {
  const std::optional<QUuid> active = layers_.activeLayerID();
  if (!canEditOpacity() || opacityEditLayerID_ || !active)
    return;
  core_.beginEdit(localized("Layer Opacity"));
  setOpacityEditLayerID(active);
}

void OpacityBlendController::setActiveLayerOpacity(double opacity) {
  if (!std::isfinite(opacity) || !canEditOpacity())
    return;
  // During a drag the layer recorded at its start is the target, even if the active layer has
  // changed since.
  const std::optional<QUuid> target =
      opacityEditLayerID_ ? opacityEditLayerID_ : layers_.activeLayerID();
  const std::optional<CanvasDocument>& document = core_.document();
  if (!target || !document || document->indexOfLayer(*target) < 0)
    return;
  const auto write = [&](CanvasDocument& changed) {
    changed.layers.edit(changed.indexOfLayer(*target)).opacity = std::clamp(opacity, 0.0, 1.0);
  };
  // An open drag collects the change in its group; otherwise it is a step of its own.
  if (opacityEditLayerID_)
    core_.modifyDocument(write);
  else
    core_.editDocument(localized("Layer Opacity"), write);
}

void OpacityBlendController::endOpacityEdit() {
  if (!opacityEditLayerID_)
    return;
  // The id is cleared before the group closes, so a listener that calls back into this method
  // finds no open drag and cannot end the edit twice.
  setOpacityEditLayerID(std::nullopt);
  core_.endEdit();
}

void OpacityBlendController::setSelectedLayersOpacity(double opacity) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!std::isfinite(opacity) || !core_.canEditDocument() || !document)
    return;
  // Clamping before the comparison matters: a request for 1.5 on layers already at 1 counts as no
  // change.
  const double value = std::clamp(opacity, 0.0, 1.0);
  const QSet<QUuid> selected = layers_.selectedLayerIDs();
  const auto changes = [&](const ImageLayer& layer) {
    return selected.contains(layer.id) && layer.opacity != value;
  };
  // Leaves before touching the history when no selected layer would change, so no empty step is
  // made and an open drag stays open.
  if (std::none_of(document->layers.cbegin(), document->layers.cend(), changes))
    return;
  endOpacityEdit();
  core_.editDocument(localized("Layer Opacity"), [&](CanvasDocument& changed) {
    // The test is repeated for each layer, so edit is called just for those whose opacity differs.
    for (qsizetype i = 0; i < changed.layers.size(); ++i)
      if (changes(changed.layers[i]))
        changed.layers.edit(i).opacity = value;
  });
}

void OpacityBlendController::setBlendMode(LayerBlendMode mode) {
  // The hover preview is dropped even if the edit is then refused; otherwise it would go on hiding
  // the stored mode.
  setBlendPreview(std::nullopt);
  if (!canEditBlendMode())
    return;
  const QUuid layerID = *layers_.activeLayerID();
  // Ends an open opacity drag so that the mode change becomes a step of its own.
  endOpacityEdit();
  core_.editDocument(localized("Layer Blend Mode"), [&](CanvasDocument& document) {
    document.layers.edit(document.indexOfLayer(layerID)).blendMode = mode;
  });
}

void OpacityBlendController::stepBlendMode(bool forward) {
  if (!canEditBlendMode())
    return;
  // The cases are numbered in listing order.
  const int i = int(layers_.activeLayer()->blendMode);
  // Stepping back is done by adding one less than the count, which keeps the sum from going
  // negative before the remainder. With 24 modes, back from 0 gives (0 + 23) % 24 = 23, back from
  // 5 gives 28 % 24 = 4, and forward from 23 gives 0.
  const int step = forward ? 1 : layerBlendModeCount - 1;
  setBlendMode(allLayerBlendModes()[(i + step) % layerBlendModeCount]);
}

void OpacityBlendController::previewBlendMode(std::optional<LayerBlendMode> mode,
                                              std::optional<QUuid> layerID) {
  std::optional<std::pair<QUuid, LayerBlendMode>> preview;
  // A hover on a layer that is not active, or whose mode cannot be edited, ends up withdrawing the
  // preview. The canvas is refreshed in either case.
  if (mode && layerID && layerID == layers_.activeLayerID() && canEditBlendMode())
    preview = std::pair(*layerID, *mode);
  setBlendPreview(preview);
  feedback_.refreshCanvasPreview();
}

LayerBlendMode OpacityBlendController::displayedBlendMode(const ImageLayer& layer) const {
  // The active layer is checked again here because it may have changed since the preview was set;
  // a leftover preview then has no effect.
  if (blendPreview_ && blendPreview_->first == layer.id && layers_.activeLayerID() == layer.id)
    return blendPreview_->second;
  return layer.blendMode;
}

} // namespace velmora
