// Activating and selecting layers, the mask target, and folding folders in the layers list.
#include "session/layers/LayerSelectionController.h"

#include "model/layers/LayerHierarchy.h"
#include "session/core/Assign.h"
#include "session/core/ProjectBusy.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"

namespace velmora {

// Holds what the layers panel has chosen and announces each change once it is stored. The setters
// assign and emit only when the value differs; the user's commands sit above them, first settling
// open edits through `opens_`, then setting the active layer and the selection and unfolding the
// folders around the active layer. The active layer must be set before the selection, because
// setting it narrows the selection to that layer. The rows are computed from the document, the
// filters, the selection and the folded folders on each call, with nothing cached.
LayerSelectionController::LayerSelectionController(SessionCore& core, ProjectBusy& busy,
                                                   OpenEdits& opens, QObject* parent)
    : QObject(parent), core_(core), busy_(busy), opens_(opens) {}

void LayerSelectionController::setActiveLayerID(std::optional<QUuid> layerID) {
  const bool changed = assignChanged(activeLayerID_, std::move(layerID));
  // `setMaskSelected` syncs the mask view itself, so the other branch is there to keep that sync
  // on an assignment that changes nothing.
  if (changed)
    setMaskSelected(false);
  else
    syncMaskViewState();
  // Rebuilt even when the active layer stays the same: assigning a while {a, b} is selected leaves
  // {a}.
  QSet<QUuid> selection;
  if (activeLayerID_)
    selection.insert(*activeLayerID_);
  setSelectedLayerIDs(std::move(selection));
  // Emitted last, so listeners find the mask target and the selection already fitted to the new
  // layer.
  if (changed)
    emit activeLayerIDChanged();
}

const ImageLayer* LayerSelectionController::activeLayer() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !activeLayerID_)
    return nullptr;
  // The stored id can outlive its layer, so callers must expect null even when an id is set.
  return document->layer(*activeLayerID_);
}

void LayerSelectionController::setSelectedLayerIDs(QSet<QUuid> layerIDs) {
  if (assignChanged(selectedLayerIDs_, std::move(layerIDs)))
    emit selectedLayerIDsChanged();
}

void LayerSelectionController::setMaskSelected(bool selected) {
  const bool changed = assignChanged(isMaskSelected_, selected);
  // Synced before the signal, so its listeners do not meet a mask-alone view left over from a
  // deselected mask.
  syncMaskViewState();
  if (changed)
    emit isMaskSelectedChanged();
}

void LayerSelectionController::setViewsMaskAlone(bool views) {
  if (assignChanged(viewsMaskAlone_, views))
    emit viewsMaskAloneChanged();
}

void LayerSelectionController::syncMaskViewState() {
  if (!isMaskSelected_ && viewsMaskAlone_)
    setViewsMaskAlone(false);
}

void LayerSelectionController::setRenamingLayerID(std::optional<QUuid> layerID) {
  const bool changed = assignChanged(renamingLayerID_, std::move(layerID));
  // Runs after the assignment, so the hook sees the new value, in particular that a rename has
  // ended.
  busy_.resumeFileRequestsIfIdle();
  if (changed)
    emit renamingLayerIDChanged();
}

void LayerSelectionController::setCollapsedGroupIDs(QSet<QUuid> groupIDs) {
  if (assignChanged(collapsedGroupIDs_, std::move(groupIDs)))
    emit collapsedGroupIDsChanged();
}

void LayerSelectionController::setLayerSearchText(QString value) {
  if (assignChanged(layerSearchText_, std::move(value)))
    emit layerSearchTextChanged();
}

void LayerSelectionController::setLayerTypeFilter(QSet<LayerType> value) {
  if (assignChanged(layerTypeFilter_, std::move(value)))
    emit layerTypeFilterChanged();
}

bool LayerSelectionController::isFilteringLayers() const {
  return !layerSearchText_.isEmpty() || !layerTypeFilter_.isEmpty();
}

/// The search text without blanks (spaces and tabs) at either end, lower-cased.
static QString searchQuery(const QString& text) {
  // Trims by moving two bounds inward. For a space, a tab, "Sky" and a space, start stops at 2 and
  // end at 5, which gives "sky". Text of blanks only brings start up to end and gives an empty
  // string.
  qsizetype start = 0;
  qsizetype end = text.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (start < end && blank(text[start]))
    ++start;
  while (end > start && blank(text[end - 1]))
    --end;
  return text.mid(start, end - start).toLower();
}

QList<LayerHierarchy::Entry> LayerSelectionController::visibleLayerRows() const {
  const QList<LayerHierarchy::LayerRow> rows = visibleLayerRowIndices();
  QList<LayerHierarchy::Entry> entries;
  // Returning here also covers a missing document, which the dereference below relies on.
  if (rows.isEmpty())
    return entries;
  const LayerList& layers = core_.document()->layers;
  entries.reserve(rows.size());
  for (const LayerHierarchy::LayerRow& row : rows)
    entries.append({ProjectLayerRecord(layers[row.index]), row.depth, row.visible});
  return entries;
}

QList<LayerHierarchy::LayerRow> LayerSelectionController::visibleLayerRowIndices() const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || document->layers.isEmpty())
    return {};
  const LayerList& layers = document->layers;
  const bool filtering = isFilteringLayers();
  // Filtering passes no folded folders, so matches inside folded ones get rows too.
  QList<LayerHierarchy::LayerRow> rows =
      LayerHierarchy::layerRows(layers, true, filtering ? QSet<QUuid>{} : collapsedGroupIDs_);
  if (!filtering)
    return rows;

  const QString query = searchQuery(layerSearchText_);
  QSet<QUuid> matches;
  QHash<QUuid, std::optional<QUuid>> parents;
  parents.reserve(layers.size());
  for (const ImageLayer& layer : layers) {
    // Recorded before any test, since the walk up from a match candidate also passes through
    // folders that do not match themselves.
    parents.insert(layer.id, layer.parentID);
    // An empty query lets every name through, so a search of blanks alone filters by kind only.
    if (!query.isEmpty() && !layer.name.toLower().contains(query))
      continue;
    // `selected` is tested against the selection rather than the layer's kind, and one passing
    // choice is enough.
    const bool kindPasses =
        layerTypeFilter_.isEmpty() || layerTypeFilter_.contains(layerType(layer)) ||
        (layerTypeFilter_.contains(LayerType::selected) && selectedLayerIDs_.contains(layer.id));
    if (kindPasses)
      matches.insert(layer.id);
  }
  // A layer passes through a matching ancestor; parent links form a tree, and
  // the walk stops after as many steps as there are layers all the same.
  const auto hasMatchingAncestor = [&](const QUuid& layerID) {
    std::optional<QUuid> parent = parents.value(layerID);
    // The step limit ends a loop of parents: two layers that name each other stop after two steps.
    for (qsizetype steps = 0; parent && steps < parents.size(); ++steps) {
      if (matches.contains(*parent))
        return true;
      const auto found = parents.constFind(*parent);
      if (found == parents.constEnd())
        return false;
      parent = *found;
    }
    return false;
  };
  // Picked from the complete rows, which keeps their order and depth. With Moon inside the folder
  // Sky, "sky" keeps both rows, while "moon" keeps Moon alone, still at its inner depth.
  QList<LayerHierarchy::LayerRow> kept;
  for (const LayerHierarchy::LayerRow& row : rows) {
    const QUuid& id = layers[row.index].id;
    if (matches.contains(id) || hasMatchingAncestor(id))
      kept.append(row);
  }
  return kept;
}

void LayerSelectionController::activateLayer(std::optional<QUuid> layerID) {
  opens_.clearEffectSelection();
  const bool changes = layerID != activeLayerID_;
  // Only a change of layer commits the draft, and a draft that cannot be committed keeps the
  // current layer active.
  if (changes && opens_.hasTextDraft() && !opens_.commitTextDraft())
    return;
  if (opens_.isStrokeRunning() || opens_.isLevelsOpen())
    return;
  // Committed while the former layer is still the active one, before the choice moves on.
  if (changes) {
    opens_.commitTransform();
    opens_.commitGradientLater();
  }
  setActiveLayerID(std::move(layerID));
  revealActiveLayer();
}

/// The first layer of `layers` whose id is in `ids`; the member that becomes
/// active when no preferred layer applies.
static std::optional<QUuid> lowestOf(const LayerList& layers, const QSet<QUuid>& ids) {
  // List order runs from the bottom of the stack up, so the first hit is the lowest layer.
  for (const ImageLayer& layer : layers)
    if (ids.contains(layer.id))
      return layer.id;
  return std::nullopt;
}

void LayerSelectionController::selectLayers(QSet<QUuid> layerIDs,
                                            std::optional<QUuid> preferredActive) {
  opens_.clearEffectSelection();
  if (layerIDs != selectedLayerIDs_ && opens_.hasTextDraft() && !opens_.commitTextDraft())
    return;
  if (opens_.isBrushStrokeRunning())
    return;

  const std::optional<CanvasDocument>& document = core_.document();
  // Read after the draft is committed, and held as a separate list so that the commits below do
  // not alter what the choice is based on.
  const LayerList layers = document ? document->layers : LayerList{};
  QSet<QUuid> kept;
  for (const ImageLayer& layer : layers)
    if (layerIDs.contains(layer.id))
      kept.insert(layer.id);

  // Compares the ids that exist in the document, so an unknown id alone does not end a transform
  // or gradient.
  if (kept != selectedLayerIDs_) {
    opens_.commitTransform();
    opens_.commitGradientLater();
  }
  // With b and c kept and a preferred, a is passed over and the lower of b and c becomes active;
  // with nothing kept, no layer is.
  const std::optional<QUuid> active =
      preferredActive && kept.contains(*preferredActive) ? preferredActive : lowestOf(layers, kept);
  setActiveLayerID(active);
  // Must follow `setActiveLayerID`, which has just reduced the selection to the active layer.
  setSelectedLayerIDs(std::move(kept));
  revealActiveLayer();
}

void LayerSelectionController::toggleLayerSelection(const QUuid& layerID) {
  // An open transform does not block the toggle, as `selectLayers` commits it when the selection
  // changes.
  if (!opens_.transformEdit() && !core_.canBeginEdit())
    return;
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document || !document->layer(layerID))
    return;
  QSet<QUuid> selection = selectedLayerIDs_;
  std::optional<QUuid> active = activeLayerID_;
  // The last selected layer cannot be toggled off. With {a, b} selected and a active, toggling a
  // leaves {b} with b active; toggling b then takes the other branch and keeps it.
  if (selection.contains(layerID) && selection.size() > 1) {
    selection.remove(layerID);
    if (active == layerID)
      active = lowestOf(document->layers, selection);
  } else {
    selection.insert(layerID);
    active = layerID;
  }
  selectLayers(std::move(selection), active);
}

void LayerSelectionController::revealActiveLayer() {
  const std::optional<CanvasDocument>& document = core_.document();
  if (collapsedGroupIDs_.isEmpty() || !activeLayerID_ || !document)
    return;
  QHash<QUuid, const ImageLayer*> byID;
  for (const ImageLayer& layer : document->layers)
    byID.insert(layer.id, &layer);
  const ImageLayer* active = byID.value(*activeLayerID_);
  std::optional<QUuid> p = active ? active->parentID : std::nullopt;
  // Starting with the active layer, the set of ids met ends the walk if the parents form a loop.
  QSet<QUuid> met{*activeLayerID_};
  QSet<QUuid> collapsed = collapsedGroupIDs_;
  while (p && !met.contains(*p)) {
    met.insert(*p);
    // Only enclosing folders are opened: an active folder that is itself folded stays so. For a
    // layer in F2 inside F1, the folded set {F1, F2, G} becomes {G}.
    collapsed.remove(*p);
    const ImageLayer* parent = byID.value(*p);
    p = parent ? parent->parentID : std::nullopt;
  }
  setCollapsedGroupIDs(std::move(collapsed));
}

void LayerSelectionController::toggleGroupExpansion(const QUuid& folderID) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (busy_.isProjectBusy() || !document)
    return;
  const ImageLayer* folder = document->layer(folderID);
  if (!folder || !folder->isGroup)
    return;
  QSet<QUuid> collapsed = collapsedGroupIDs_;
  // `remove` reports whether the folder was folded, so this branch is the unfolding one and leaves
  // the active layer alone.
  if (collapsed.remove(folderID)) {
    setCollapsedGroupIDs(std::move(collapsed));
    return;
  }
  if (activeLayerID_ && layerIDsWithDescendants(folderID).contains(*activeLayerID_))
    activateLayer(folderID);
  // Read again because `activateLayer` may have unfolded the folders around this one; the earlier
  // copy would fold them back.
  collapsed = collapsedGroupIDs_;
  collapsed.insert(folderID);
  setCollapsedGroupIDs(std::move(collapsed));
}

void LayerSelectionController::unfoldFolder(const QUuid& folderID) {
  QSet<QUuid> collapsed = collapsedGroupIDs_;
  // For a folder that is not folded the set stays equal, and the setter emits nothing.
  collapsed.remove(folderID);
  setCollapsedGroupIDs(std::move(collapsed));
}

QSet<QUuid> LayerSelectionController::layerIDsWithDescendants(const QUuid& layerID) const {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return {};
  // The qualified name is needed, since the member function hides the free function of the same
  // name.
  return velmora::layerIDsWithDescendants(document->layers, layerID);
}

} // namespace velmora
