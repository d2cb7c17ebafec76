/*
 * Works out which layers a merge covers and replaces them with one pixel layer. One of three
 * planning functions turns the selection into a MergePlan, which mergePlan picks afresh on each
 * call, so the menu title and the command follow the same rules. mergeLayers then renders copies
 * of the planned layers, builds a new layer list around the result, checks that list and finally
 * writes it to the document. Everything that can fail comes before that write, so a failed merge
 * leaves the layer list as it was.
 */
#include "session/layers/MergeController.h"

#include "model/export/ExportError.h"
#include "model/layers/LayerHierarchy.h"
#include "platform/Localization.h"
#include "platform/UserError.h"
#include "render/composite/MergedLayerImage.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/layers/LayerChoice.h"

#include <algorithm>
#include <new>

namespace velmora {

namespace {

// Plans a merge of several selected layers, taking the descendants of selected folders along. It
// yields nothing when the chosen layers are all folders, since there would be no pixels to
// composite.
std::optional<MergePlan> planMergeLayers(const CanvasDocument& document,
                                         const QSet<QUuid>& selected) {
  QSet<QUuid> members = layerIDsWithDescendants(document.layers, selected).unite(selected);
  QList<const ImageLayer*> chosen;
  for (const ImageLayer& layer : document.layers)
    if (members.contains(layer.id))
      chosen.append(&layer);
  if (std::none_of(chosen.cbegin(), chosen.cend(),
                   [](const ImageLayer* layer) { return !layer->isGroup; }))
    return std::nullopt;
  // The reverse search finds the last selected layer in list order, which gives the result its
  // name, parent and place. Layers that came in only as descendants of a selected folder are
  // passed over.
  const auto anchor = std::find_if(chosen.crbegin(), chosen.crend(), [&](const ImageLayer* layer) {
    return selected.contains(layer->id);
  });
  if (anchor == chosen.crend())
    return std::nullopt;
  MergePlan plan;
  for (const ImageLayer* layer : chosen)
    plan.ids.append(layer->id);
  plan.removed = members;
  plan.name = (*anchor)->name;
  plan.parent = (*anchor)->parentID;
  plan.anchor = (*anchor)->id;
  plan.action = localized("Merge Layers");
  return plan;
}

// Plans the merge of one folder with its descendants. The folder itself joins the plan so that it
// disappears too, and its name, parent and place pass to the merged layer. An empty folder, or one
// holding only folders, gives no plan.
std::optional<MergePlan> planMergeGroup(const CanvasDocument& document, const ImageLayer& folder) {
  const QSet<QUuid> descendants = layerIDsWithDescendants(document.layers, folder.id);
  if (std::none_of(document.layers.cbegin(), document.layers.cend(), [&](const ImageLayer& layer) {
        return descendants.contains(layer.id) && !layer.isGroup;
      }))
    return std::nullopt;
  MergePlan plan;
  for (const ImageLayer& layer : document.layers)
    if (descendants.contains(layer.id) || layer.id == folder.id) {
      plan.ids.append(layer.id);
      plan.removed.insert(layer.id);
    }
  plan.name = folder.name;
  plan.parent = folder.parentID;
  plan.anchor = folder.id;
  plan.action = localized("Merge Group");
  return plan;
}

std::optional<MergePlan> planMergeDown(const CanvasDocument& document, const ImageLayer& active) {
  const qsizetype index = document.indexOfLayer(active.id);
  // This covers both an unknown layer (-1) and the lowest one (0), which has nothing below it.
  if (index <= 0)
    return std::nullopt;
  // Walks down the list past layers of other folders to the nearest sibling. If that sibling is a
  // folder the search ends without a plan instead of looking for a layer further down.
  for (qsizetype i = index - 1; i >= 0; --i) {
    const ImageLayer& below = document.layers[i];
    if (below.parentID != active.parentID)
      continue;
    if (below.isGroup)
      return std::nullopt;
    MergePlan plan;
    plan.ids = {below.id, active.id};
    plan.removed = {below.id, active.id};
    plan.name = below.name;
    plan.parent = active.parentID;
    plan.anchor = active.id;
    plan.action = localized("Merge Down");
    return plan;
  }
  return std::nullopt;
}

/// The layers of the plan, each with its links to layers outside it cut.
LayerList mergeLayersOf(const CanvasDocument& document, const MergePlan& plan) {
  const QSet<QUuid> ids(plan.ids.cbegin(), plan.ids.cend());
  LayerList layers;
  for (const ImageLayer& layer : document.layers) {
    if (!ids.contains(layer.id))
      continue;
    ImageLayer copy = layer;
    // The copies are rendered as a list of their own, so a link to a layer outside the plan would
    // point at nothing there. Two siblings merged inside a folder, for example, become top-level
    // layers of the composite.
    if (copy.parentID && !ids.contains(*copy.parentID))
      copy.parentID.reset();
    if (copy.maskSourceID && !ids.contains(*copy.maskSourceID))
      copy.maskSourceID.reset();
    layers.append(std::move(copy));
  }
  return layers;
}

/// The document's layers with the merged layer in place of the plan's.
LayerList layersAfterMerge(const CanvasDocument& document, const MergePlan& plan,
                           const ImageLayer& merged) {
  LayerList remaining;
  for (const ImageLayer& layer : document.layers) {
    if (plan.removed.contains(layer.id))
      continue;
    ImageLayer kept = layer;
    // Mask links need redirecting because their source may be merged while the user of the mask
    // stays. Parent links are left alone: plans with folders include the descendants, and a merge
    // down starts from a layer that is no folder.
    if (kept.maskSourceID && plan.removed.contains(*kept.maskSourceID))
      kept.maskSourceID = merged.id;
    remaining.append(std::move(kept));
  }
  qsizetype anchor = document.indexOfLayer(plan.anchor);
  if (anchor < 0)
    anchor = document.layers.size();
  // The anchor's index counts layers that are now gone, so the removed ones before it are
  // subtracted. With A, B, C, D and a merge of B and D, the anchor D is at 3, one removed layer
  // lies before it, and the result goes in at 2, after A and C.
  qsizetype removedBelow = 0;
  for (qsizetype i = 0; i < anchor; ++i)
    if (plan.removed.contains(document.layers[i].id))
      ++removedBelow;
  remaining.insert(std::clamp<qsizetype>(anchor - removedBelow, 0, remaining.size()), merged);
  return remaining;
}

} // namespace

MergeController::MergeController(SessionCore& core, LayerChoice& layers, OpenEdits& opens,
                                 CanvasFeedback& feedback, QObject* parent)
    : QObject(parent), core_(core), layers_(layers), opens_(opens), feedback_(feedback) {}

std::optional<MergePlan> MergeController::mergePlan() const {
  const std::optional<CanvasDocument>& document = core_.document();
  const ImageLayer* active = layers_.activeLayer();
  if (opens_.transformEdit() || !core_.canBeginEdit() || !document || !active)
    return std::nullopt;
  const QSet<QUuid>& selected = layers_.selectedLayerIDs();
  // Two or more selected layers take precedence over the active layer being a folder. Past these
  // branches the active layer is an ordinary one, as planMergeDown expects.
  if (selected.size() >= 2)
    return planMergeLayers(*document, selected);
  if (active->isGroup)
    return planMergeGroup(*document, *active);
  return planMergeDown(*document, *active);
}

QString MergeController::mergeCommandTitle() const {
  if (const std::optional<MergePlan> plan = mergePlan())
    return plan->action;
  return localized("Merge Down");
}

void MergeController::mergeLayers() {
  // This must come before planning, because mergePlan yields nothing while a transform is open.
  opens_.commitTransform();
  const std::optional<MergePlan> plan = mergePlan();
  const std::optional<CanvasDocument>& current = core_.document();
  if (!plan || !current)
    return;
  const CanvasDocument document = *current;
  const auto fail = [this] {
    if (beep)
      beep();
  };
  LayerTransform placement;
  // The placement spans the whole canvas; the layer's final transform comes from the rendered
  // picture.
  placement.size = QSizeF(document.width, document.height);
  placement.sampling = LayerSampling::high;
  std::optional<MergedLayerImage> picture;
  try {
    picture = renderMergedLayerImage(mergeLayersOf(document, *plan), document, placement,
                                     plan->name, display ? display() : CompositeDisplay{});
  } catch (const UserError& error) {
    feedback_.reportError(error.message());
    fail();
    return;
  } catch (const std::bad_alloc&) {
    feedback_.reportError(ExportError::render().message());
    fail();
    return;
  }
  if (!picture)
    return;
  ImageLayer merged = makePixelLayer(picture->asset, 0, 0);
  merged.transform = picture->transform;
  merged.name = plan->name;
  merged.parentID = plan->parent;
  const LayerList layers = layersAfterMerge(document, *plan, merged);
  // The check runs before the opacity drag is closed and the undo group opened, so a rejected list
  // leaves both untouched.
  if (!isValidLayerHierarchy(layers)) {
    fail();
    return;
  }
  // An open opacity drag has its own edit group. Closing it first keeps the merge from being
  // collected in that step.
  opens_.endOpacityEdit();
  const EditGroup group(core_, plan->action);
  core_.modifyDocument([&](CanvasDocument& changed) { changed.layers = layers; });
  layers_.setActiveLayerID(merged.id);
}

} // namespace velmora
