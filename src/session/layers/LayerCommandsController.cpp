// Adding, renaming, showing, hiding and reordering layers; deleting them lives in
// LayerDeletion.cpp.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/transform/TransformEdit.h"
#include "platform/Localization.h"
#include "session/core/BusyStateController.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velmora {

/// How far up a parent chain the insertion of a blank layer looks for the
/// active folder.
static constexpr int folderSearchDepth = 64;

// The collaborators are held by reference, not owned, so they have to outlive this controller.
LayerCommandsController::LayerCommandsController(SessionCore& core, LayerChoice& layers,
                                                 OpenEdits& opens, CanvasFeedback& feedback,
                                                 BusyStateController& busy,
                                                 const ProjectSnapshotController& snapshots,
                                                 QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback),
      busy_(busy), snapshots_(snapshots) {}

// The document test comes along with the guard, so commands that pass it may dereference
// `core_.document()` without another check.
bool LayerCommandsController::canEdit() const {
  return !opens_.transformEdit() && core_.canBeginEdit() && core_.document();
}

// `visible` is the state before the change: true gives "Hide Layer". Callers that hold the new
// state pass its negation.
static QString hideOrShowLayer(bool visible) {
  return visible ? localized("Hide Layer") : localized("Show Layer");
}

// ---- New Blank Layer ----

static QString blankLayerName(qsizetype number) {
  return localized("Layer %1").arg(number);
}

// Collects the names in a set, then counts up from 1 until one is free. Gaps are filled: with
// "Layer 1" and "Layer 3" present the result is "Layer 2". Names are compared in their localized
// form.
QString LayerCommandsController::nextLayerName(const LayerList& layers) {
  QSet<QString> names;
  for (const ImageLayer& layer : layers)
    names.insert(layer.name);
  qsizetype number = 1;
  while (names.contains(blankLayerName(number)))
    ++number;
  return blankLayerName(number);
}

/// Whether walking up from `layer`'s parent meets `folderID` within the
/// search depth.
static bool liesInside(const ImageLayer& layer, const QUuid& folderID,
                       const QHash<QUuid, std::optional<QUuid>>& parents) {
  // The walk starts at the parent, so a folder does not count as lying inside itself.
  std::optional<QUuid> parent = layer.parentID;
  // The bound also ends the walk if the parent links form a loop; a layer nested deeper than the
  // bound counts as outside.
  for (int step = 0; step < folderSearchDepth && parent; ++step) {
    if (*parent == folderID)
      return true;
    // An id missing from the table yields an empty optional, which ends the loop.
    parent = parents.value(*parent);
  }
  return false;
}

/// Where a new layer goes: just above the active layer, or for an active
/// folder just above its last member at any depth; the top without one.
static qsizetype blankLayerIndex(const CanvasDocument& document, const ImageLayer* active) {
  // The list runs from bottom to top, so an index equal to its size means the top of the stack.
  const LayerList& layers = document.layers;
  if (!active)
    return layers.size();
  const qsizetype activeIndex = document.indexOfLayer(active->id);
  if (activeIndex < 0)
    return layers.size();
  qsizetype index = activeIndex + 1;
  if (!active->isGroup)
    return index;
  QHash<QUuid, std::optional<QUuid>> parents;
  for (const ImageLayer& layer : layers)
    parents.insert(layer.id, layer.parentID);
  // Scanning from the top makes the first hit the highest member. With a folder at 2 and members
  // at 3 and 4, the result is 5. The maximum matters when members are stored below their folder:
  // folder at 4, highest member at 2, gives 5 and not 3.
  for (qsizetype k = layers.size() - 1; k >= 0; --k)
    if (liesInside(layers[k], active->id, parents))
      return std::max(k + 1, index);
  // An empty folder: the new layer goes right above the folder's own entry.
  return index;
}

void LayerCommandsController::addBlankLayer() {
  if (!canEdit())
    return;
  const CanvasDocument& document = *core_.document();
  const ImageLayer* active = layers_.activeLayer();
  std::optional<QUuid> parent;
  // An active folder becomes the parent itself; any other active layer shares its own parent,
  // which is empty at the top level.
  if (active)
    parent = active->isGroup ? std::optional(active->id) : active->parentID;

  ImageLayer layer =
      makeBlankLayer(nextLayerName(document.layers), document.width, document.height);
  layer.parentID = parent;
  const qsizetype index = blankLayerIndex(document, active);
  const QUuid layerID = layer.id;

  const QString undoName = localized("New Blank Layer");
  // The limits are tested on a trial copy, before the folder is unfolded or the opacity drag
  // closed, so a refusal leaves all of that untouched.
  LayerList result = document.layers;
  result.insert(index, layer);
  if (refusedByProjectLimits(feedback_, result, undoName))
    return;
  if (parent)
    layers_.unfoldFolder(*parent);
  opens_.endOpacityEdit();
  // The group stays in scope until the function returns, so the insertion and the change of active
  // layer both happen inside it.
  const EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers.insert(index, layer); });
  layers_.setActiveLayerID(layerID);
}

void LayerCommandsController::insertPixelLayer(ImageLayer layer, const QString& undoName) {
  if (!canEdit())
    return;
  const CanvasDocument& document = *core_.document();
  const ImageLayer* active = layers_.activeLayer();
  // Whatever parent the incoming layer carried is dropped; its place depends on the active layer
  // alone.
  layer.parentID = std::nullopt;
  if (active)
    layer.parentID = active->isGroup ? std::optional(active->id) : active->parentID;
  qsizetype index = active ? document.indexOfLayer(active->id) : -1;
  // Both no active layer and an active one not found in the list arrive here as -1 and go to the
  // top. Unlike `blankLayerIndex`, an active folder's members are not skipped: with a folder at 2
  // and members at 3 and 4, the layer is inserted at 3.
  index = index < 0 ? document.layers.size() : index + 1;
  LayerList result = document.layers;
  result.insert(index, layer);
  if (refusedByProjectLimits(feedback_, result, undoName))
    return;
  const QUuid layerID = layer.id;
  opens_.endOpacityEdit();
  const EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers.insert(index, layer); });
  // Clearing the selection inside the same group makes one undo bring back the selection and
  // remove the layer together.
  core_.modifyDocument([](CanvasDocument& changed) { changed.selection = std::nullopt; });
  layers_.setActiveLayerID(layerID);
}

// ---- Rename ----

void LayerCommandsController::renameLayer(const QUuid& layerID, const QString& name) {
  // Trimming comes first, so a name made only of blanks is ignored. The test below leaves out
  // `canEdit`, so an open free transform does not block renaming, and its layer lookup ensures
  // that the index used afterwards exists.
  const QString trimmed = name.trimmed();
  if (busy_.isProjectBusy() || opens_.isImporting() || trimmed.isEmpty() ||
      !core_.documentLayer(layerID))
    return;
  const CanvasDocument& document = *core_.document();
  const qsizetype index = document.indexOfLayer(layerID);
  // The change is made on a copy, which the limits check sees before it replaces the entry in the
  // document.
  ImageLayer renamed = document.layers[index];
  renamed.name = trimmed;
  const QString undoName = localized("Rename Layer");
  if (refusedByProjectLimits(feedback_, document.layers, index, renamed, undoName))
    return;
  opens_.endOpacityEdit();
  core_.editDocument(undoName, [&](CanvasDocument& changed) {
    changed.layers.replace(index, std::move(renamed));
  });
}

// ---- Visibility ----

void LayerCommandsController::toggleLayerVisibility(const QUuid& layerID) {
  if (!canEdit())
    return;
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer)
    return;
  // Id and visibility are copied before the edit, because the reference passed in may belong to a
  // layer of the document that is about to change.
  const QUuid id = layerID;
  const bool visible = layer->isVisible;
  opens_.endOpacityEdit();
  core_.editDocument(hideOrShowLayer(visible), [&](CanvasDocument& changed) {
    changed.layers.edit(changed.indexOfLayer(id)).isVisible = !visible;
  });
}

// Without an active layer the title falls back to the Hide form.
QString LayerCommandsController::visibilityToggleTitle() const {
  const ImageLayer* active = layers_.activeLayer();
  const bool show = active && !active->isVisible;
  if (layers_.selectedLayerIDs().size() < 2)
    return show ? localized("Show Layer") : localized("Hide Layer");
  return show ? localized("Show Layers") : localized("Hide Layers");
}

void LayerCommandsController::toggleSelectedLayersVisibility() {
  const ImageLayer* active = layers_.activeLayer();
  if (!canEdit() || !active)
    return;
  // The active layer is added in case the selection lacks it; a set ignores the duplicate
  // otherwise. Every target gets the same value instead of being flipped: with a hidden active
  // layer and a visible second one, both end up visible.
  QSet<QUuid> targets = layers_.selectedLayerIDs();
  targets.insert(active->id);
  const bool visible = !active->isVisible;
  // Read before the edit, since the title depends on the active layer's present visibility.
  const QString title = visibilityToggleTitle();
  opens_.endOpacityEdit();
  core_.editDocument(title, [&](CanvasDocument& changed) {
    for (qsizetype i = 0; i < changed.layers.size(); ++i)
      if (targets.contains(changed.layers[i].id))
        changed.layers.edit(i).isVisible = visible;
  });
}

std::optional<bool> LayerCommandsController::beginVisibilitySweep(const QUuid& layerID) {
  if (!canEdit())
    return std::nullopt;
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer)
    return std::nullopt;
  const QUuid id = layerID;
  const bool visible = !layer->isVisible;
  opens_.endOpacityEdit();
  // The step must be open before `setLayerVisibility` runs, which then finds a history depth above
  // zero and joins it. `visible` is already the new value here, hence the negation for the title.
  core_.beginEdit(hideOrShowLayer(!visible));
  setLayerVisibility(id, visible);
  return visible;
}

void LayerCommandsController::setLayerVisibility(const QUuid& layerID, bool visible) {
  const ImageLayer* layer = core_.documentLayer(layerID);
  if (!layer || layer->isVisible == visible)
    return;
  const QUuid id = layerID;
  const auto change = [&](CanvasDocument& changed) {
    changed.layers.edit(changed.indexOfLayer(id)).isVisible = visible;
  };
  // Inside a sweep the change joins the sweep's step. It must not slip into
  // an opacity drag's step, and with no step open it records its own.
  opens_.endOpacityEdit();
  // The depth has to be read after the opacity drag is closed, or the drag's own step would be
  // taken for a sweep.
  if (core_.history().depth() > 0)
    core_.modifyDocument(change);
  else
    core_.editDocument(hideOrShowLayer(!visible), change);
}

// ---- Reorder ----

/// The active layer's siblings (itself included), in array order, and its
/// position among them.
struct SiblingPosition {
  QList<qsizetype> indices;
  // Stays -1 when the active layer is not in the list.
  qsizetype position = -1;
};

static SiblingPosition siblingPosition(const LayerList& layers, const ImageLayer& active) {
  SiblingPosition result;
  for (qsizetype i = 0; i < layers.size(); ++i) {
    // Two empty parents compare equal, so all top-level layers are siblings of each other.
    if (layers[i].parentID != active.parentID)
      continue;
    // Taken before the append, so the position matches the slot the layer gets in `indices`. With
    // siblings at list indices 0, 1 and 3 and the last one active, `indices` is {0, 1, 3} and the
    // position is 2.
    if (layers[i].id == active.id)
      result.position = result.indices.size();
    result.indices.append(i);
  }
  return result;
}

bool LayerCommandsController::canReorderLayers(int step) const {
  const ImageLayer* active = layers_.activeLayer();
  if (!canEdit() || !active)
    return false;
  const SiblingPosition siblings = siblingPosition(core_.document()->layers, *active);
  // Counts in sibling places, not list indices, so members of a neighbouring folder are not steps
  // of their own.
  const qsizetype target = siblings.position + step;
  return siblings.position >= 0 && target >= 0 && target < siblings.indices.size();
}

// Repeats the check made for the button state, which keeps both subscripts below in range. With
// siblings at 0, 1 and 3, position 2 and step -1, entries 3 and 1 are swapped and the entry at 2
// stays put.
void LayerCommandsController::reorderLayers(int step) {
  if (!canReorderLayers(step))
    return;
  const SiblingPosition siblings =
      siblingPosition(core_.document()->layers, *layers_.activeLayer());
  const qsizetype a = siblings.indices[siblings.position];
  const qsizetype b = siblings.indices[siblings.position + step];
  opens_.endOpacityEdit();
  core_.editDocument(localized("Reorder Layers"),
                     [&](CanvasDocument& changed) { changed.layers.swapItemsAt(a, b); });
}

} // namespace velmora
