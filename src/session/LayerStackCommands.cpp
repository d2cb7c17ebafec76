// Grouping, ungrouping and moving layers in the folder tree.
#include "session/EditorSession.h"

#include "model/LayerStackEdits.h"
#include "platform/Localization.h"

namespace velmora {

/// Shows the folder's members in the layers list.
static void unfold(EditorSession& session, const QUuid& folderID) {
  QSet<QUuid> collapsed = session.collapsedGroupIDs();
  collapsed.remove(folderID);
  session.setCollapsedGroupIDs(std::move(collapsed));
}

// The plan is worked out before beginEdit, so a refused grouping returns without leaving an edit
// open.
void EditorSession::groupLayers() {
  if (transformEdit_ || !canBeginEdit() || !document_)
    return;
  const std::optional<GroupPlan> plan = planGroupLayers(*document_, selectedLayerIDs_);
  if (!plan)
    return;
  beginEdit(localized("Group Layers"));
  modifyDocument([&](CanvasDocument& document) { document.layers = plan->layers; });
  setActiveLayerID(plan->folderID);
  // A folded parent would hide the new folder; without a common parent there is nothing to unfold.
  if (plan->commonParent)
    unfold(*this, *plan->commonParent);
  endEdit();
}

bool EditorSession::canUngroupLayers() const {
  if (transformEdit_ || !canBeginEdit())
    return false;
  // The active layer alone decides; other selected layers play no part.
  const ImageLayer* active = activeLayer();
  return active && active->isGroup;
}

void EditorSession::ungroupLayers() {
  if (!canUngroupLayers())
    return;
  // Copied, because modifyDocument replaces the layer list and the pointer from activeLayer()
  // would no longer be valid.
  const QUuid folderID = activeLayer()->id;
  const std::optional<UngroupPlan> plan = planUngroupLayers(document_->layers, folderID);
  if (!plan)
    return;
  // An open opacity drag holds its own edit; closing it first keeps the ungrouping from being
  // nested in it.
  endOpacityEdit();
  beginEdit(localized("Ungroup Layers"));
  modifyDocument([&](CanvasDocument& document) { document.layers = plan->layers; });
  const QSet<QUuid> children(plan->childIDs.cbegin(), plan->childIDs.cend());
  // Has to follow modifyDocument, since selectLayers checks ids against the current document. The
  // first child becomes active; an empty folder leaves nothing selected.
  selectLayers(children, plan->childIDs.isEmpty() ? std::nullopt
                                                  : std::optional<QUuid>(plan->childIDs.first()));
  // The folder is gone, so this only takes its id out of the folded set.
  unfold(*this, folderID);
  endEdit();
}

bool EditorSession::canMoveLayer(const QUuid& layerID,
                                 const std::optional<QUuid>& targetParent) const {
  if (transformEdit_ || !canBeginEdit() || !document_)
    return false;
  return canMoveLayerInto(document_->layers, layerID, targetParent);
}

// Answers true only when the move was made. Both the permission check and the plan can refuse, and
// both come before beginEdit, so a refusal changes nothing.
bool EditorSession::moveLayer(const QUuid& movedID, const std::optional<QUuid>& target,
                              const std::optional<QUuid>& anchor, bool atBottom) {
  // Copies: the arguments may refer into the document, which is replaced below.
  const QUuid layerID = movedID;
  const std::optional<QUuid> targetParent = target;
  if (!canMoveLayer(layerID, targetParent))
    return false;
  const std::optional<QList<ImageLayer>> moved =
      planMoveLayer(document_->layers, layerID, targetParent, anchor, atBottom);
  if (!moved)
    return false;
  beginEdit(localized("Move Layer"));
  modifyDocument([&](CanvasDocument& document) { document.layers = *moved; });
  setActiveLayerID(layerID);
  // Keeps the moved layer visible in its new folder; an absent target has no folder to open.
  if (targetParent)
    unfold(*this, *targetParent);
  endEdit();
  return true;
}

// Moves the active layer one level up, using the folder it leaves as the anchor. A layer in B,
// itself inside A, goes to A anchored at B; if B has no parent, the target is absent.
void EditorSession::moveOutOfFolder() {
  const ImageLayer* active = activeLayer();
  if (!active || !active->parentID)
    return;
  const ImageLayer* folder = document_->layer(*active->parentID);
  if (!folder)
    return;
  const QUuid layerID = active->id, folderID = folder->id;
  const std::optional<QUuid> outerParent = folder->parentID;
  moveLayer(layerID, outerParent, folderID, false);
}

} // namespace velmora
