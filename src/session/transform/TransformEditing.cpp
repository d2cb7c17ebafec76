// Opening, moving, duplicating and dropping a free transform, the placements it shows, and
// turning the canvas a quarter turn.
#include "session/transform/TransformController.h"

#include "model/layers/CanvasRotation.h"
#include "model/layers/LayerHierarchy.h"
#include "model/transform/DistortQuad.h"
#include "platform/Localization.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"
#include "session/layers/LayerCommandsController.h"

namespace velmora {

// Builds the edit in a local and publishes it only at the end, so after any refusal transformEdit_
// is still empty. nudgeTransform and duplicateLayers rely on that to tell whether a transform
// opened.
void TransformController::beginTransform(bool persistent) {
  // Even a refused transform ends the crop rectangle.
  setCropRect(std::nullopt);
  if (transformEdit_ || !canBeginTransform())
    return;
  const ImageLayer* active = layers_.activeLayer();
  if (!active)
    return;
  TransformEdit edit;
  // Set in group mode too, where the active layer may be a folder that is not among the originals;
  // transformBox uses this id to find the layer that shows the group's box.
  edit.layerID = active->id;
  edit.persistent = persistent;
  // Targets come before the mask: with several layers selected, a selected mask is ignored and the
  // layers are moved.
  if (hasTransformTargets()) {
    const LayerList targets = transformTargets();
    const std::optional<LayerTransform> bounds = transformTargetBounds();
    if (!bounds)
      return;
    // Records the placements at the start. Later ones are derived from these and the current
    // draft, not from the previous draft, so rounding does not build up during a drag.
    TransformGroup group{*bounds, {}};
    for (const ImageLayer& target : targets)
      group.originals.insert(target.id, target.transform);
    edit.draft = *bounds;
    edit.group = std::move(group);
  } else if (layers_.isMaskSelected() && active->mask && !active->mask->isLinked) {
    edit.mask = true;
    edit.draft = active->mask->placement.value_or(active->transform);
  } else {
    edit.draft = active->transform;
  }
  opens_.chooseMoveTool();
  setTransformEdit(std::move(edit));
}

void TransformController::setTransformDraft(const LayerTransform& draft) {
  if (!transformEdit_ || !draft.isValid())
    return;
  // Only the draft is replaced; the group, mask, corners and lifted pixels of the edit carry over.
  // Going through the setter notifies the listeners.
  TransformEdit edit = *transformEdit_;
  edit.draft = draft;
  setTransformEdit(std::move(edit));
}

void TransformController::nudgeTransform(double dx, double dy) {
  const bool starts = !transformEdit_;
  if (starts) {
    beginTransform(false);
    if (!transformEdit_)
      return;
  }
  // For a group this is the box, so moving it from (10, 20) to (11, 20) takes every member along.
  LayerTransform moved = transformEdit_->draft;
  moved.origin += QPointF(dx, dy);
  setTransformDraft(moved);
  // The quad moves on its own terms: it may stay where the draft cannot.
  if (std::optional<DistortQuad> corners = transformEdit_->corners) {
    for (QPointF& corner : *corners)
      corner += QPointF(dx, dy);
    setDistortCorners(*corners);
  }
  // Commits only an edit that this call opened. One that was already open stays open for further
  // moves.
  if (starts)
    commitTransform();
}

void TransformController::duplicateLayers() {
  const std::optional<QUuid> activeBefore = layers_.activeLayerID();
  // A duplication that is still running refuses a second one, which would open another edit group
  // inside the first and lose the record of the first copies.
  if (transformDuplicate || !activeBefore)
    return;
  commitTransform();
  if (!canBeginTransform())
    return;
  const LayerList& layers = core_.document()->layers;
  const QSet<QUuid> selectedBefore = layers_.selectedLayerIDs();
  const QSet<QUuid> inside = layerIDsWithDescendants(layers, selectedBefore);
  QList<QUuid> toCopy;
  // Walks the layer list instead of the set, because a QSet has no fixed order and the ids should
  // follow the document's order.
  for (const ImageLayer& layer : layers)
    if (selectedBefore.contains(layer.id) && !inside.contains(layer.id))
      toCopy.append(layer.id);
  if (toCopy.isEmpty())
    return;

  // Opened before the copying and left open on success, so that the later transform joins the same
  // step. The failing paths below have to close it themselves.
  core_.beginEdit(toCopy.size() == 1 ? localized("Duplicate Layer")
                                     : localized("Duplicate Layers"));
  layerCommands_.pasteLayers(toCopy, localized("Duplicate Layer"));
  QList<QUuid> copies;
  // The copies are recognised as the layers that are selected now but were not before, which
  // relies on the paste selecting what it adds.
  for (const ImageLayer& layer : core_.document()->layers)
    if (layers_.selectedLayerIDs().contains(layer.id) && !selectedBefore.contains(layer.id))
      copies.append(layer.id);
  if (copies.isEmpty()) {
    core_.endEdit();
    layers_.selectLayers(selectedBefore, activeBefore);
    return;
  }
  // Must be stored before beginTransform is tried, because dropDuplicates reads it to undo the
  // copies if nothing opens.
  transformDuplicate = TransformDuplicate{copies, selectedBefore, activeBefore};
  QSet<QUuid> chosen(copies.cbegin(), copies.cend());
  const std::optional<QUuid> active = layers_.activeLayerID();
  if (active)
    chosen.insert(*active);
  layers_.selectLayers(chosen, active);
  beginTransform(false);
  // Copies that cannot be moved are no duplicate.
  if (!transformEdit_)
    dropDuplicates();
}

void TransformController::dropDuplicates() {
  if (!transformDuplicate)
    return;
  const TransformDuplicate duplicate = *transformDuplicate;
  transformDuplicate.reset();
  if (core_.document()) {
    const QSet<QUuid> copies(duplicate.copies.cbegin(), duplicate.copies.cend());
    // Gathered before the removal, while the document still holds the folder links that lead to
    // the layers inside the copies.
    const QSet<QUuid> gone =
        layerIDsWithDescendants(core_.document()->layers, copies).unite(copies);
    core_.modifyDocument([&](CanvasDocument& document) {
      document.layers.removeIf([&](const ImageLayer& layer) { return gone.contains(layer.id); });
    });
    // Forgets the collapsed state of removed folders, so that no ids of missing layers remain in
    // the set.
    QSet<QUuid> collapsed = layers_.collapsedGroupIDs();
    collapsed.subtract(gone);
    layers_.setCollapsedGroupIDs(std::move(collapsed));
  }
  layers_.setActiveLayerID(duplicate.activeBefore);
  layers_.setSelectedLayerIDs(duplicate.selectionBefore);
  // Runs even without a document, since the group opened by duplicateLayers must be closed in
  // every case.
  core_.endEdit();
}

void TransformController::cancelTransform() {
  snapGuides = {};
  if (!transformEdit_)
    return;
  const TransformEdit edit = *transformEdit_;
  setTransformEdit(std::nullopt);
  // The document never held the draft: only copies and lifted pixels go back.
  dropDuplicates();
  // The document from before the lift is put back first and the group closed after it, so the
  // group ends with nothing changed.
  if (edit.floating) {
    core_.setDocument(edit.floating->before);
    layers_.setActiveLayerID(edit.floating->beforeActive);
    core_.endEdit();
  }
}

std::optional<LayerTransform> TransformController::draftTransform(const QUuid& layerID) const {
  // A mask edit's draft is the placement of the mask, so it must not be handed out as the
  // placement of a layer.
  if (!transformEdit_ || transformEdit_->mask)
    return std::nullopt;
  const TransformEdit& edit = *transformEdit_;
  if (edit.group) {
    const auto original = edit.group->originals.constFind(layerID);
    if (original == edit.group->originals.cend())
      return std::nullopt;
    return original->relativeAffine(edit.group->box, edit.draft);
  }
  if (edit.layerID == layerID)
    return edit.draft;
  return std::nullopt;
}

bool TransformController::isMaskTransform() const {
  // While an edit is open it alone answers, even if the mask has been selected or deselected since
  // it began.
  if (transformEdit_)
    return transformEdit_->mask;
  const ImageLayer* active = layers_.activeLayer();
  return layers_.isMaskSelected() && active && active->mask && !active->mask->isLinked;
}

std::optional<QSizeF> TransformController::transformReferenceSize() const {
  // Takes the box from the start, not the draft: a box 200 wide dragged to 300 then reads as 150
  // %.
  if (transformEdit_ && transformEdit_->group)
    return transformEdit_->group->box.size;
  // These are the bounds that beginTransform would take as the group's box, so the reference size
  // does not jump when the transform opens.
  if (!transformEdit_ && hasTransformTargets()) {
    if (const std::optional<LayerTransform> bounds = transformTargetBounds())
      return bounds->size;
    return std::nullopt;
  }
  if (isMaskTransform())
    return std::nullopt;
  if (transformEdit_ && transformEdit_->floating)
    return transformEdit_->floating->pixelSize;
  const ImageLayer* active = layers_.activeLayer();
  if (!active || !active->asset || active->asset->image.isNull())
    return std::nullopt;
  // Counts the image's pixels and not the placed size, so an image 400 pixels wide drawn 200 wide
  // stands at 50 %.
  return QSizeF(active->asset->image.width(), active->asset->image.height());
}

void TransformController::rotateCanvas90(bool clockwise) {
  commitTransform();
  setCropRect(std::nullopt);
  if (transformEdit_ || !core_.canBeginEdit() || !core_.document())
    return;
  opens_.endOpacityEdit();
  // Kept in a named local so that it lives until the method returns and the document change falls
  // within its lifetime.
  const EditGroup group(core_, clockwise ? localized("Rotate Canvas 90° Clockwise")
                                         : localized("Rotate Canvas 90° Counterclockwise"));
  core_.modifyDocument(
      [&](CanvasDocument& document) { document = quarterTurnedCanvas(document, clockwise); });
  // A quarter turn swaps the sides, for example 300 × 200 to 200 × 300, so the old fit no longer
  // suits the canvas.
  feedback_.refitView();
}

} // namespace velmora
