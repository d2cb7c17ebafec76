// Grouping, ungrouping and moving layers in the folder tree, and aligning and
// distributing the selected layers.
#include "session/layers/LayerStackController.h"

#include "model/layers/LayerStackEdits.h"
#include "model/transform/TransformEdit.h"
#include "platform/Localization.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

namespace velmora {

// Rearranges the layer tree of the open document. A command checks the edit guard, has a planning
// function compute a complete new layer list from the current one, and stops without a change when
// no plan comes back. Otherwise it ends an opacity edit and swaps the planned list in under an
// undo name. The tree commands also update the active layer or the selection while their edit
// group is open. Align and distribute commit an open transform first, turn the unit boxes into one
// offset per unit, and share moveArrangeUnits for the write.
LayerStackController::LayerStackController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                                           CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback) {}

void LayerStackController::groupLayers() {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!core_.canEditDocument() || !document)
    return;
  const std::optional<GroupPlan> plan = planGroupLayers(*document, layers_.selectedLayerIDs());
  if (!plan)
    return;
  const QString undoName = localized("Group Layers");
  // The limits are tested on the planned list, before the opacity edit ends and the group opens,
  // so a refusal leaves the document as it was.
  if (refusedByProjectLimits(feedback_, plan->layers, undoName))
    return;
  opens_.endOpacityEdit();
  // The group is a scoped object that lasts to the end of the function, so activating and
  // unfolding below happen while it is still open.
  const EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers = plan->layers; });
  layers_.setActiveLayerID(plan->folderID);
  if (plan->commonParent)
    layers_.unfoldFolder(*plan->commonParent);
}

bool LayerStackController::canUngroupLayers() const {
  if (!core_.canEditDocument())
    return false;
  const ImageLayer* active = layers_.activeLayer();
  return active && active->isGroup;
}

void LayerStackController::ungroupLayers() {
  if (!canUngroupLayers())
    return;
  // canUngroupLayers has just shown that the active layer exists and is a folder, so the pointer
  // needs no second test.
  const QUuid folderID = layers_.activeLayer()->id;
  const std::optional<UngroupPlan> plan = planUngroupLayers(core_.document()->layers, folderID);
  if (!plan)
    return;
  opens_.endOpacityEdit();
  const EditGroup group(core_, localized("Ungroup Layers"));
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers = plan->layers; });
  const QSet<QUuid> children(plan->childIDs.cbegin(), plan->childIDs.cend());
  // An empty folder leaves an empty selection without an active layer. The test also keeps first()
  // from being called on an empty list.
  layers_.selectLayers(children, plan->childIDs.isEmpty()
                                     ? std::nullopt
                                     : std::optional<QUuid>(plan->childIDs.first()));
  layers_.unfoldFolder(folderID);
}

bool LayerStackController::canMoveLayer(const QUuid& layerID,
                                        const std::optional<QUuid>& targetParent) const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!core_.canEditDocument() || !document)
    return false;
  return canMoveLayerInto(document->layers, layerID, targetParent);
}

bool LayerStackController::moveLayer(const QUuid& movedID, const std::optional<QUuid>& target,
                                     const std::optional<QUuid>& anchor, bool atBottom) {
  // Copies: the arguments may refer into the document, which is replaced below.
  const QUuid layerID = movedID;
  const std::optional<QUuid> targetParent = target;
  if (!canMoveLayer(layerID, targetParent))
    return false;
  const std::optional<LayerList> moved =
      planMoveLayer(core_.document()->layers, layerID, targetParent, anchor, atBottom);
  if (!moved)
    return false;
  opens_.endOpacityEdit();
  {
    // The inner block closes the group before the function reports success.
    const EditGroup group(core_, localized("Move Layer"));
    core_.modifyDocument([&](CanvasDocument& changed) { changed.layers = *moved; });
    layers_.setActiveLayerID(layerID);
    if (targetParent)
      layers_.unfoldFolder(*targetParent);
  }
  return true;
}

void LayerStackController::moveOutOfFolder() {
  const ImageLayer* active = layers_.activeLayer();
  if (!active || !active->parentID)
    return;
  const ImageLayer* folder = core_.documentLayer(*active->parentID);
  if (!folder)
    return;
  // The ids are copied out because both pointers lead into the layer list that moveLayer replaces.
  const QUuid layerID = active->id, folderID = folder->id;
  const std::optional<QUuid> outerParent = folder->parentID;
  // The folder itself is the anchor. A layer in folder B, which lies in folder A, ends up in A
  // directly above B; if B has no parent, the layer goes to the top level.
  moveLayer(layerID, outerParent, folderID, false);
}

// ---- Align and distribute ----

bool LayerStackController::canArrangeLayers() const {
  const std::optional<TransformEdit>& transform = opens_.transformEdit();
  // Only a transform with corners blocks the commands; a plain open one passes here because align
  // and distribute commit it first.
  const bool distorting = transform && transform->corners;
  return core_.canBeginEdit() && !distorting && !layers_.selectedLayerIDs().isEmpty();
}

QList<ArrangeUnit> LayerStackController::arrangeUnits() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !core_.canEditDocument())
    return {};
  // The qualified name is required: unqualified, the member function of the same name would hide
  // the free one.
  return velmora::arrangeUnits(document->layers, layers_.selectedLayerIDs());
}

/// What the units line up with: a drawn selection's outline, else the canvas
/// for one unit, else the box around all units.
static QRectF alignmentReference(const CanvasDocument& document, const QList<ArrangeUnit>& units) {
  if (document.selection && !document.selection->path.isEmpty()) {
    const QRectF outline = document.selection->path.boundingRect();
    // An outline without width or height gives nothing to align to, so the choice falls through to
    // the canvas or the units.
    if (!outline.isEmpty())
      return outline;
  }
  if (units.size() == 1)
    return QRectF(0, 0, document.width, document.height);
  // first() needs at least one unit, which alignLayers ensures. Boxes spanning x 10 to 30 and 50
  // to 90 give a reference from 10 to 90.
  QRectF all = units.first().box;
  for (const ArrangeUnit& unit : units)
    all = all.united(unit.box);
  return all;
}

void LayerStackController::alignLayers(LayerAlignment alignment) {
  // The boxes are read from the document, so the transform has to be committed before they are
  // collected.
  opens_.commitTransform();
  const QList<ArrangeUnit> units = arrangeUnits();
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || units.isEmpty())
    return;
  const QRectF reference = alignmentReference(*document, units);
  QList<QPointF> offsets;
  // Offsets are appended in unit order; each one belongs to the unit at the same index.
  for (const ArrangeUnit& unit : units)
    offsets.append(alignmentOffset(alignment, reference, unit.box));
  moveArrangeUnits(units, offsets, localized("Align %1").arg(layerAlignmentTitle(alignment)));
}

void LayerStackController::distributeLayers(LayerDistribution distribution) {
  opens_.commitTransform();
  const QList<ArrangeUnit> units = arrangeUnits();
  // Two units are both outer ones, with none between them to space out.
  if (units.size() < 3)
    return;
  QList<QRectF> boxes;
  for (const ArrangeUnit& unit : units)
    boxes.append(unit.box);
  moveArrangeUnits(units, distributionOffsets(boxes, distribution),
                   localized("Distribute %1").arg(layerDistributionTitle(distribution)));
}

void LayerStackController::moveArrangeUnits(const QList<ArrangeUnit>& units,
                                            const QList<QPointF>& offsets,
                                            const QString& undoName) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !core_.canEditDocument())
    return;
  const std::optional<LayerList> moved = movedArrangeUnits(document->layers, units, offsets);
  if (!moved)
    return;
  opens_.endOpacityEdit();
  core_.editDocument(undoName, [&](CanvasDocument& changed) { changed.layers = *moved; });
}

} // namespace velmora
