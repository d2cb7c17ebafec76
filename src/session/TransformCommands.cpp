// Committing a free transform, and the layers a transform acts on.
#include "session/EditorSession.h"

#include "model/LayerOrder.h"
#include "model/RotatedCorners.h"
#include "platform/Localization.h"

#include <algorithm>

namespace velmora {

/// The layer placement commit of one layer or a group; invalid placements
/// and layers that are gone are left out.
static void commitLayerPlacements(CanvasDocument& document, const TransformEdit& edit) {
  const auto place = [&](const QUuid& layerID, const LayerTransform& from,
                         const LayerTransform& to) {
    const qsizetype index = document.indexOfLayer(layerID);
    if (index < 0 || !to.isValid())
      return;
    ImageLayer& layer = document.layers[index];
    if (layer.mask)
      layer.mask->placement = layer.mask->placementFollowingLayer(from, to);
    layer.transform = to;
  };
  if (!edit.group) {
    const ImageLayer* layer = document.layer(edit.layerID);
    if (layer)
      place(edit.layerID, layer->transform, edit.draft);
    return;
  }
  for (auto it = edit.group->originals.cbegin(); it != edit.group->originals.cend(); ++it)
    place(it.key(), it.value(), it.value().relativeAffine(edit.group->box, edit.draft));
}

void EditorSession::commitTransform() {
  snapGuides = {};
  setBlendPreview(std::nullopt);
  endOpacityEdit();
  if (!transformEdit_)
    return;
  const TransformEdit edit = *transformEdit_;
  setTransformEdit(std::nullopt);
  commitTransformEdit(edit);
  // An Option-drag duplication left its group open: the copies and their
  // transform become one step under the duplication's name.
  if (transformDuplicate) {
    transformDuplicate.reset();
    endEdit();
  }
}

void EditorSession::commitTransformEdit(const TransformEdit& edit) {
  if (edit.floating) {
    // The lift left its edit group open. Until the floating commit is built
    // the lifted pixels go back where they were, as when they are unchanged.
    setDocument(edit.floating->before);
    setActiveLayerID(edit.floating->beforeActive);
    endEdit();
    return;
  }
  // Mask and distort commits arrive with their commands; until then such an
  // edit ends without a change.
  if (edit.mask || edit.corners || !edit.draft.isValid() || !document_)
    return;
  if (!edit.group && !document_->layer(edit.layerID))
    return;
  editDocument(edit.group ? localized("Transform Layers") : localized("Transform Layer"),
               [&](CanvasDocument& document) { commitLayerPlacements(document, edit); });
}

bool EditorSession::hasTransformTargets() const {
  if (selectedLayerIDs_.size() > 1)
    return true;
  const ImageLayer* active = activeLayer();
  return selectedLayerIDs_.size() == 1 && active && active->isGroup;
}

QList<ImageLayer> EditorSession::transformTargets() const {
  if (!document_ || !hasTransformTargets())
    return {};
  const QList<ImageLayer>& layers = document_->layers;
  const QSet<QUuid> visible = LayerOrder::resolve(layers).visible;
  QHash<QUuid, std::optional<QUuid>> parentByID;
  for (const ImageLayer& layer : layers)
    parentByID.insert(layer.id, layer.parentID);

  const auto insideSelectedFolder = [&](const ImageLayer& layer) {
    std::optional<QUuid> p = layer.parentID;
    for (int step = 0; step < 63 && p; ++step) {
      if (selectedLayerIDs_.contains(*p))
        return true;
      p = parentByID.value(*p);
    }
    return false;
  };
  QList<ImageLayer> targets;
  for (const ImageLayer& layer : layers) {
    if (!layer.asset || layer.isGroup || !visible.contains(layer.id))
      continue;
    if (selectedLayerIDs_.contains(layer.id) || insideSelectedFolder(layer))
      targets.append(layer);
  }
  return targets;
}

std::optional<LayerTransform> EditorSession::transformTargetBounds() const {
  const QList<ImageLayer> targets = transformTargets();
  if (targets.isEmpty())
    return std::nullopt;
  QRectF box;
  for (const ImageLayer& layer : targets) {
    const QRectF bounds = layer.placementBounds();
    box = box.isNull() ? bounds : box.united(bounds);
  }
  LayerTransform bounds;
  bounds.origin = box.topLeft();
  bounds.size = {std::max(box.width(), 1.0), std::max(box.height(), 1.0)};
  return bounds;
}

bool EditorSession::canBeginTransform() const {
  if (transformEdit_ || !canBeginEdit())
    return false;
  if (hasTransformTargets())
    return !transformTargets().isEmpty();
  const ImageLayer* active = activeLayer();
  return active && active->asset && !active->isGroup &&
         LayerOrder::resolve(document_->layers).visible.contains(active->id);
}

} // namespace velmora
