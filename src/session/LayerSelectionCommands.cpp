// Selecting layers and folding folders in the layers list.
#include "session/EditorSession.h"

#include "model/LayerHierarchy.h"

namespace velmora {

/// The first layer of `layers` whose id is in `ids`; the member that becomes
/// active when no preferred layer applies.
static std::optional<QUuid> lowestOf(const QList<ImageLayer>& layers, const QSet<QUuid>& ids) {
  // Walking the list rather than the set makes the answer follow layer order, since a QSet has no
  // defined order.
  for (const ImageLayer& layer : layers)
    if (ids.contains(layer.id))
      return layer.id;
  return std::nullopt;
}

// Ends whatever depends on the old selection, drops ids the document does not hold, then sets the
// active layer before the set.
void EditorSession::selectLayers(QSet<QUuid> layerIDs, std::optional<QUuid> preferredActive) {
  setEffectSelection(std::nullopt);
  // A refused commit keeps the layer selection, though the effect selection is already cleared by
  // then.
  if (layerIDs != selectedLayerIDs_ && textDraft_ && !commitTextDraft())
    return;
  if (brushStroke)
    return;

  // A copy, so the ids are judged against one list even if commitTransform replaces the document's
  // layers.
  const QList<ImageLayer> layers = document_ ? document_->layers : QList<ImageLayer>{};
  QSet<QUuid> kept;
  for (const ImageLayer& layer : layers)
    if (layerIDs.contains(layer.id))
      kept.insert(layer.id);

  if (kept != selectedLayerIDs_) {
    commitTransform();
    // Queued, so the gradient ends on a later turn of the event loop, after the new selection is
    // in place.
    commitGradientLater();
  }
  // With A before B in the list and both kept, a preferred C gives A; an empty set gives no active
  // layer.
  const std::optional<QUuid> active =
      preferredActive && kept.contains(*preferredActive) ? preferredActive : lowestOf(layers, kept);
  setActiveLayerID(active);
  setSelectedLayerIDs(std::move(kept));
  revealActiveLayer();
}

void EditorSession::toggleLayerSelection(const QUuid& layerID) {
  if (!transformEdit_ && !canBeginEdit())
    return;
  if (!document_ || !document_->layer(layerID))
    return;
  QSet<QUuid> selection = selectedLayerIDs_;
  std::optional<QUuid> active = activeLayerID_;
  // The last selected layer cannot be toggled off: with only A selected, toggling A takes the
  // other branch and A stays selected and active.
  if (selection.contains(layerID) && selection.size() > 1) {
    selection.remove(layerID);
    if (active == layerID)
      active = lowestOf(document_->layers, selection);
  } else {
    selection.insert(layerID);
    active = layerID;
  }
  selectLayers(std::move(selection), active);
}

void EditorSession::revealActiveLayer() {
  if (collapsedGroupIDs_.isEmpty() || !activeLayerID_ || !document_)
    return;
  QHash<QUuid, const ImageLayer*> byID;
  for (const ImageLayer& layer : document_->layers)
    byID.insert(layer.id, &layer);
  const ImageLayer* active = byID.value(*activeLayerID_);
  std::optional<QUuid> p = active ? active->parentID : std::nullopt;
  // Remembers visited ids so that a parent chain that loops back, such as A in B in A, ends the
  // walk.
  QSet<QUuid> met{*activeLayerID_};
  QSet<QUuid> collapsed = collapsedGroupIDs_;
  while (p && !met.contains(*p)) {
    met.insert(*p);
    collapsed.remove(*p);
    const ImageLayer* parent = byID.value(*p);
    p = parent ? parent->parentID : std::nullopt;
  }
  setCollapsedGroupIDs(std::move(collapsed));
}

void EditorSession::toggleGroupExpansion(const QUuid& folderID) {
  if (isProjectBusy || !document_)
    return;
  const ImageLayer* folder = document_->layer(folderID);
  if (!folder || !folder->isGroup)
    return;
  QSet<QUuid> collapsed = collapsedGroupIDs_;
  // QSet::remove answers true when the id was present, so a folded folder is unfolded here and
  // nothing else changes.
  if (collapsed.remove(folderID)) {
    setCollapsedGroupIDs(std::move(collapsed));
    return;
  }
  // Folding would hide an active layer inside the folder, so the folder becomes active first.
  if (activeLayerID_ && layerIDsWithDescendants(folderID).contains(*activeLayerID_))
    activateLayer(folderID);
  // Read again, as activating the folder can change the folded set.
  collapsed = collapsedGroupIDs_;
  collapsed.insert(folderID);
  setCollapsedGroupIDs(std::move(collapsed));
}

QSet<QUuid> EditorSession::layerIDsWithDescendants(const QUuid& layerID) const {
  if (!document_)
    return {};
  // Qualified because the member of the same name would otherwise hide the free function.
  return velmora::layerIDsWithDescendants(document_->layers, layerID);
}

} // namespace velmora
