// Committing a free transform, the layers a transform acts on, mirroring
// layers and the canvas, and the crop and guide-drag state.
#include "session/transform/TransformController.h"

#include "model/layers/LayerFlip.h"
#include "model/layers/LayerOrder.h"
#include "model/transform/RotatedCorners.h"
#include "platform/Localization.h"
#include "render/shapes/ShapeLayers.h"
#include "session/core/Assign.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <algorithm>

namespace velmora {

// The collaborators are stored as references and not owned, so each of them must outlive this
// controller.
TransformController::TransformController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                                         CanvasFeedback& feedback, PixelCommitController& pixels,
                                         LayerCommandsController& layerCommands,
                                         const AdjustmentEditController& adjustments,
                                         EffectsPreviewCache& effectsPreviews,
                                         const PaintController& paint, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback),
      pixels_(pixels), layerCommands_(layerCommands), adjustments_(adjustments),
      effectsPreviews_(effectsPreviews), paint_(paint) {}

// Does not compare with the old value, unlike the setters below, which emit only when
// assignChanged reports a change. A listener therefore hears of every draft put in here, even an
// equal one.
void TransformController::setTransformEdit(std::optional<TransformEdit> edit) {
  transformEdit_ = std::move(edit);
  emit transformEditChanged();
}

void TransformController::setGuideDrag(std::optional<GuideDrag> drag) {
  if (assignChanged(guideDrag_, std::move(drag)))
    emit guideDragChanged();
}

void TransformController::setCropRect(std::optional<QRectF> rect) {
  if (assignChanged(cropRect_, std::move(rect)))
    emit cropRectChanged();
}

void TransformController::setCropRatioChoice(QString value) {
  if (assignChanged(cropRatioChoice_, std::move(value)))
    emit cropRatioChoiceChanged();
}

void TransformController::setCropError(std::optional<QString> value) {
  if (assignChanged(cropError_, std::move(value)))
    emit cropErrorChanged();
}

/// The layer placement commit of one layer or a group; invalid placements
/// and layers that are gone are left out. Shape layers are rendered again
/// at their new pixel size within the same step.
static void commitLayerPlacements(CanvasDocument& document, const TransformEdit& edit) {
  // Moves one layer from placement `from` to placement `to`. Both are needed because the mask is
  // placed by the change between them, not by the end placement alone.
  const auto place = [&](const QUuid& layerID, const LayerTransform& from,
                         const LayerTransform& to) {
    const qsizetype index = document.indexOfLayer(layerID);
    if (index < 0 || !to.isValid())
      return;
    ImageLayer& layer = document.layers.edit(index);
    // The mask is placed before the transform is replaced: in the single-layer case `from` refers
    // to a transform read from the document itself, and the assignment below could overwrite it.
    if (layer.mask)
      layer.mask->placement = layer.mask->placementFollowingLayer(from, to);
    layer.transform = to;
    // A shape layer is drawn again at its new size rather than stretched.
    refreshShapeLayer(layer);
  };
  if (!edit.group) {
    // A single layer starts from the transform stored in the document now, since the edit records
    // starting placements only for a group.
    const ImageLayer* layer = document.layer(edit.layerID);
    if (layer)
      place(edit.layerID, layer->transform, edit.draft);
    return;
  }
  // Each member's recorded original is carried along by the change from the group box to the
  // draft. draftTransform makes the same call, so layers land where the drag showed them.
  for (auto it = edit.group->originals.cbegin(); it != edit.group->originals.cend(); ++it)
    place(it.key(), it.value(), it.value().relativeAffine(edit.group->box, edit.draft));
}

void TransformController::commitTransform() {
  // These three run before the early return, so callers can use this method to settle open
  // previews even when no transform is running.
  snapGuides = {};
  opens_.clearBlendPreview();
  opens_.endOpacityEdit();
  if (!transformEdit_)
    return;
  // A copy is taken because the next line empties the member. Clearing it before the commit means
  // that listeners and the commit steps no longer find an open edit.
  const TransformEdit edit = *transformEdit_;
  setTransformEdit(std::nullopt);
  commitTransformEdit(edit);
  // An Option-drag duplication left its group open: the copies and their
  // transform become one step under the duplication's name.
  if (transformDuplicate) {
    // The transform was applied above, inside the group that duplicateLayers opened, so the group
    // may close only now. This also happens when the commit changed nothing, for example on an
    // invalid draft; otherwise the group would stay open.
    transformDuplicate.reset();
    core_.endEdit();
  }
}

// The order of the cases matters because an edit can match several. Lifted pixels or a mask may
// carry corners too, and both must reach their own commit before the corners test sends the edit
// to the layer distortion.
void TransformController::commitTransformEdit(const TransformEdit& edit) {
  if (edit.floating) {
    // Corners count as a change even when the draft equals the original, because the quad is held
    // apart from the draft.
    if (edit.draft == edit.floating->original && !edit.corners) {
      // The lifted pixels did not change: the lift is undone, no step left.
      core_.setDocument(edit.floating->before);
      layers_.setActiveLayerID(edit.floating->beforeActive);
      core_.endEdit();
      return;
    }
    commitFloatingTransform(edit);
    return;
  }
  if (edit.mask) {
    commitMaskTransform(edit);
    return;
  }
  if (edit.corners) {
    commitDistort(edit);
    return;
  }
  const std::optional<CanvasDocument>& document = core_.document();
  // An invalid draft is dropped without a message, and the layer keeps its stored placement.
  if (!edit.draft.isValid() || !document)
    return;
  // Without this check a single layer that is gone would still open a named edit with nothing to
  // do in it.
  if (!edit.group && !document->layer(edit.layerID))
    return;
  core_.editDocument(edit.group ? localized("Transform Layers") : localized("Transform Layer"),
                     [&](CanvasDocument& changed) { commitLayerPlacements(changed, edit); });
}

// With two or more layers selected their kinds are not looked at, so this can be true while
// transformTargets is empty, for instance when all of them are hidden. Callers have to check for
// that themselves.
bool TransformController::hasTransformTargets() const {
  const QSet<QUuid>& selected = layers_.selectedLayerIDs();
  if (selected.size() > 1)
    return true;
  const ImageLayer* active = layers_.activeLayer();
  return selected.size() == 1 && active && active->isGroup;
}

LayerList TransformController::transformTargets() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !hasTransformTargets())
    return {};
  const QSet<QUuid>& selected = layers_.selectedLayerIDs();
  const LayerList& layers = document->layers;
  const QSet<QUuid> visible = LayerOrder::resolve(layers).visible;
  // Maps each layer to its parent so that the walk up the folders needs no search through the list
  // at every step.
  QHash<QUuid, std::optional<QUuid>> parentByID;
  for (const ImageLayer& layer : layers)
    parentByID.insert(layer.id, layer.parentID);

  const auto insideSelectedFolder = [&](const ImageLayer& layer) {
    std::optional<QUuid> p = layer.parentID;
    // The limit ends the walk even if parent links form a loop. An unknown parent id also ends it,
    // because the lookup then gives an empty optional.
    for (int step = 0; step < 63 && p; ++step) {
      if (selected.contains(*p))
        return true;
      p = parentByID.value(*p);
    }
    return false;
  };
  LayerList targets;
  for (const ImageLayer& layer : layers) {
    if (!layer.asset || layer.isGroup || !visible.contains(layer.id))
      continue;
    // Each layer is tested once, so one that is selected and also lies inside a selected folder is
    // added only once.
    if (selected.contains(layer.id) || insideSelectedFolder(layer))
      targets.append(layer);
  }
  return targets;
}

/// The upright box around the placements of `targets`, at least 1 × 1; none
/// without targets.
static std::optional<LayerTransform> boundsOf(const LayerList& targets) {
  if (targets.isEmpty())
    return std::nullopt;
  QRectF box;
  for (const ImageLayer& layer : targets) {
    const QRectF bounds = layer.placementBounds();
    box = box.isNull() ? bounds : box.united(bounds);
  }
  LayerTransform bounds;
  bounds.origin = box.topLeft();
  // Boxes spanning x 0 to 10 and 30 to 50 give a width of 50. A height of 0.4 becomes 1, growing
  // downwards because the origin stays put.
  bounds.size = {std::max(box.width(), 1.0), std::max(box.height(), 1.0)};
  return bounds;
}

std::optional<LayerTransform> TransformController::transformTargetBounds() const {
  return boundsOf(transformTargets());
}

bool TransformController::canBeginTransform() const {
  if (!core_.canEditDocument())
    return false;
  // When there are targets they alone decide, so a selected folder with nothing visible in it is
  // refused here and the active layer is not tried instead.
  if (hasTransformTargets())
    return !transformTargets().isEmpty();
  const ImageLayer* active = layers_.activeLayer();
  return active && active->asset && !active->isGroup &&
         LayerOrder::resolve(core_.document()->layers).visible.contains(active->id);
}

LayerTransform TransformController::transformBox(const ImageLayer& layer) const {
  const ImageLayer* active = layers_.activeLayer();
  const bool isActive = active && active->id == layer.id;
  if (transformEdit_) {
    // For a group edit, layerID is the layer that was active when the edit opened and the draft is
    // the group's box, so that layer answers for the whole group.
    if (transformEdit_->layerID == layer.id)
      return transformEdit_->draft;
  } else if (isActive && hasTransformTargets()) {
    // If no target can be framed, control falls through to the mask and the layer's own transform.
    if (std::optional<LayerTransform> bounds = transformTargetBounds())
      return *bounds;
  }
  if (isActive && layer.mask) {
    const bool targetsMask =
        transformEdit_ ? transformEdit_->mask : layers_.isMaskSelected() && !layer.mask->isLinked;
    // A mask without a stored placement lies on its layer, so the layer's transform stands in.
    if (targetsMask)
      return layer.mask->placement.value_or(layer.transform);
  }
  return layer.transform;
}

QList<CanvasGuide> TransformController::displayedGuides() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return {};
  // Works on a copy: the drag shows in the result while the document keeps the guide's old
  // position.
  QList<CanvasGuide> guides = document->guides;
  if (!guideDrag_)
    return guides;
  bool found = false;
  for (CanvasGuide& guide : guides)
    if (guide.id == guideDrag_->id) {
      guide.position = guideDrag_->position;
      found = true;
    }
  // A guide that is neither found nor new was removed during the drag and must not reappear.
  if (!found && guideDrag_->isNew)
    guides.append(CanvasGuide{guideDrag_->id, guideDrag_->axis, guideDrag_->position});
  return guides;
}

// ---- Flips ----

void TransformController::flipLayers(bool horizontal) {
  // Committing first makes the flip a step of its own and lets the centre below be measured from
  // the final placements.
  commitTransform();
  if (!canBeginTransform() || !core_.document())
    return;

  QSet<QUuid> targets;
  double axis = 0;
  // Several layers share one axis so that their arrangement is mirrored as a whole. With a box
  // from x 0 to 50 the axis is 25, and a layer at 0 to 10 ends at 40 to 50.
  if (hasTransformTargets()) {
    const LayerList chosen = transformTargets();
    const std::optional<LayerTransform> box = boundsOf(chosen);
    if (!box)
      return;
    for (const ImageLayer& layer : chosen)
      targets.insert(layer.id);
    axis = horizontal ? box->center().x() : box->center().y();
  } else {
    const ImageLayer* active = layers_.activeLayer();
    if (!active)
      return;
    targets.insert(active->id);
    axis = horizontal ? active->transform.center().x() : active->transform.center().y();
  }
  if (targets.isEmpty())
    return;

  opens_.endOpacityEdit();
  core_.editDocument(horizontal ? localized("Flip Horizontal") : localized("Flip Vertical"),
                     [&](CanvasDocument& document) {
                       // Replaces layers in place by index, so the stacking order and the list's
                       // length stay as they were.
                       for (qsizetype i = 0; i < document.layers.size(); ++i)
                         if (targets.contains(document.layers[i].id))
                           document.layers.replace(
                               i, flippedLayer(document.layers[i], horizontal, axis));
                     });
}

void TransformController::flipCanvas(bool horizontal) {
  commitTransform();
  // Comes before the guard, so the crop rectangle goes even when the flip is then refused.
  setCropRect(std::nullopt);
  if (!core_.canEditDocument() || !core_.document())
    return;
  opens_.endOpacityEdit();
  core_.editDocument(
      horizontal ? localized("Flip Canvas Horizontal") : localized("Flip Canvas Vertical"),
      [&](CanvasDocument& document) { document = flippedCanvas(document, horizontal); });
}

} // namespace velmora
