// Deleting layers, and the question asked first when other layers take their live mask from them.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "model/layers/LayerHierarchy.h"
#include "model/project/ProjectSnapshot.h"
#include "platform/Localization.h"
#include "platform/PoolFuture.h"
#include "render/composite/DependantBake.h"
#include "session/core/BusyStateController.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/SessionCore.h"
#include "session/history/OpenEdits.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/layers/LayerChoice.h"

#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <memory>

namespace velmora {

/// The buttons of the live-mask question, in the order shown.
enum DeleteAnswer { bakeAndDelete = 0, cancelDelete = 1, removeLinksAndDelete = 2 };

/// The listed layers and every layer inside them.
static QSet<QUuid> deletedSet(const LayerList& layers, const QList<QUuid>& layerIDs) {
  // The union puts the listed ids themselves in the set, beside whatever lies inside them.
  const QSet<QUuid> listed(layerIDs.cbegin(), layerIDs.cend());
  return layerIDsWithDescendants(layers, listed).unite(listed);
}

/// The layers, in array order, that stay and take their live mask from a
/// deleted one.
static QList<QUuid> liveMaskDependants(const LayerList& layers, const QSet<QUuid>& deleted) {
  QList<QUuid> dependants;
  // A dependant that is being deleted too does not count. Deleting a folder that holds A and B,
  // where B takes its mask from A, yields an empty list; a layer C outside the folder that is
  // masked by A yields [C].
  for (const ImageLayer& layer : layers)
    if (!deleted.contains(layer.id) && layer.maskSourceID && deleted.contains(*layer.maskSourceID))
      dependants.append(layer.id);
  return dependants;
}

void LayerCommandsController::deleteLayer(const QUuid& layerID) {
  if (!canEdit() || !core_.documentLayer(layerID))
    return;
  // A copy, so the id stays good even if the reference names session state that the calls below
  // change.
  const QUuid id = layerID;
  opens_.endOpacityEdit();
  if (confirmDeleteMaskSources({id}))
    return;
  removeLayer(id, {});
}

void LayerCommandsController::deleteSelectedLayers() {
  if (!canEdit())
    return;
  const QSet<QUuid>& selected = layers_.selectedLayerIDs();
  // Built from the document's layers rather than from the set, which gives array order and drops
  // selected ids the document no longer has.
  QList<QUuid> layerIDs;
  for (const ImageLayer& layer : core_.document()->layers)
    if (selected.contains(layer.id))
      layerIDs.append(layer.id);
  // With fewer than two selected layers found, the active layer is what gets deleted, and
  // `deleteLayer` asks its own mask question.
  if (layerIDs.size() < 2) {
    if (const std::optional<QUuid> active = layers_.activeLayerID())
      deleteLayer(*active);
    return;
  }
  opens_.endOpacityEdit();
  if (confirmDeleteMaskSources(layerIDs))
    return;
  removeLayers(layerIDs, {});
}

// Returns true when the question was put, and the caller must then stop, since the answer carries
// the deletion on. False means no staying layer depends on the listed ones, or there is no
// document, and the caller goes ahead itself.
bool LayerCommandsController::confirmDeleteMaskSources(const QList<QUuid>& layerIDs) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document ||
      liveMaskDependants(document->layers, deletedSet(document->layers, layerIDs)).isEmpty())
    return false;

  UserAlert alert;
  alert.message = layerIDs.size() == 1 ? localized("This layer supplies a live mask")
                                       : localized("These layers supply live masks");
  alert.informativeText = localized(
      "Bake keeps the current masked appearance in the dependent layers’ pixels. Remove Links "
      "reveals their pixels. You can undo either choice.");
  // The callback receives a position in this list, so the order must match the values of
  // `DeleteAnswer`.
  alert.buttons = {localized("Bake and Delete"), localized("Cancel"),
                   localized("Remove Links and Delete")};

  // The answer may come on a later turn of the event loop, once, and only
  // while this session still exists.
  const QPointer<LayerCommandsController> self(this);
  // Held by shared pointer so that copies of the callback see the same flag; a second answer would
  // otherwise start a second deletion.
  auto answered = std::make_shared<bool>(false);
  feedback_.askUser(alert, [self, answered, layerIDs](int button) {
    if (*answered || !self)
      return;
    *answered = true;
    self->carryOutDeleteAnswer(button, layerIDs);
  });
  return true;
}

void LayerCommandsController::carryOutDeleteAnswer(int button, const QList<QUuid>& layerIDs) {
  // An alert answered later finds the session as the deleting command left
  // it only when nothing else has taken hold of it meanwhile.
  if (!canEdit())
    return;
  switch (button) {
  case bakeAndDelete:
    startBake(layerIDs);
    return;
  // No baked images are passed, so `removeLayer` clears the links and leaves the dependants'
  // pixels as they are.
  case removeLinksAndDelete:
    removeLayers(layerIDs, {});
    return;
  // Cancel and any other button value leave the document untouched.
  default:
    return;
  }
}

void LayerCommandsController::removeLayers(const QList<QUuid>& layerIDs,
                                           const QHash<QUuid, ImportedImage>& bakedImages) {
  if (layerIDs.isEmpty())
    return;
  // A single layer skips the outer group, so the edit is named "Delete Layer" and not "Delete
  // Layers".
  if (layerIDs.size() == 1) {
    removeLayer(layerIDs.first(), bakedImages);
    return;
  }
  opens_.endOpacityEdit();
  const EditGroup group(core_, localized("Delete Layers"));
  // A listed layer may already be gone along with its listed folder; `removeLayer` then finds no
  // index for it and returns.
  for (const QUuid& id : layerIDs)
    removeLayer(id, bakedImages);
}

void LayerCommandsController::removeLayer(const QUuid& layerID,
                                          const QHash<QUuid, ImportedImage>& bakedImages) {
  const std::optional<CanvasDocument>& document = core_.document();
  if (!document)
    return;
  // The position before the removal, kept to choose the next active layer afterwards.
  const qsizetype index = document->indexOfLayer(layerID);
  if (index < 0)
    return;
  QSet<QUuid> deleted = layerIDsWithDescendants(document->layers, layerID);
  deleted.insert(layerID);
  const std::optional<QUuid> active = layers_.activeLayerID();
  const bool removesActive = active && deleted.contains(*active);

  opens_.endOpacityEdit();
  const EditGroup group(core_, localized("Delete Layer"));
  std::optional<QUuid> nextActive;
  core_.modifyDocument([&](CanvasDocument& changed) {
    changed.layers.removeIf([&](const ImageLayer& layer) { return deleted.contains(layer.id); });
    // Looks at the layers that stay. `source` refers into the list, so it is not read again once
    // `edit` has been called.
    for (qsizetype i = 0; i < changed.layers.size(); ++i) {
      const std::optional<QUuid>& source = changed.layers[i].maskSourceID;
      if (!source || !deleted.contains(*source))
        continue;
      ImageLayer& layer = changed.layers.edit(i);
      layer.maskSourceID.reset();
      // Without a baked image the layer just loses its link. With one, the image replaces both the
      // asset and any animation, whose frames would no longer match it.
      const auto baked = bakedImages.constFind(layer.id);
      if (baked == bakedImages.cend())
        continue;
      layer.gifAnimation.reset();
      layer.asset = *baked;
    }
    // The layer now at the old position takes over, or the last one. In [a, b, c, d], deleting c
    // (index 2) gives d; deleting d (index 3) gives min(3, 2) = 2, which is c. An emptied document
    // leaves no active layer.
    if (!changed.layers.isEmpty())
      nextActive = changed.layers[std::min(index, changed.layers.size() - 1)].id;
  });
  if (removesActive)
    layers_.setActiveLayerID(nextActive);
}

void LayerCommandsController::startBake(const QList<QUuid>& layerIDs) {
  // Taken before the project turns busy; without a snapshot nothing is baked or deleted.
  std::optional<ProjectSnapshot> snapshot = snapshots_.makeProjectSnapshot();
  if (!snapshot)
    return;
  const LayerList& layers = core_.document()->layers;
  // Worked out anew, because the document may have changed between the question and its answer.
  const QList<QUuid> dependants = liveMaskDependants(layers, deletedSet(layers, layerIDs));
  busy_.setProjectBusy(true);
  bakeAndRemoveLayers(dependants, std::move(*snapshot), layerIDs);
}

QFuture<void> LayerCommandsController::bakeAndRemoveLayers(const QList<QUuid>& dependantIDs,
                                                           ProjectSnapshot snapshot,
                                                           const QList<QUuid>& layerIDs) {
  using BakedImages = QHash<QUuid, ImportedImage>;
  // This promise brings the images back from the pool; `finished` completes only after the layers
  // are removed or the failure is reported.
  auto promise = std::make_shared<QPromise<BakedImages>>();
  promise->start();
  auto finished = std::make_shared<QPromise<void>>();
  finished->start();
  whenFinished(this, promise->future(), [this, layerIDs, finished](QFuture<BakedImages> done) {
    try {
      // `result()` rethrows a failure of the bake before `removeLayers` is entered, so a failed
      // bake deletes nothing.
      removeLayers(layerIDs, done.result());
    } catch (const UserError& error) {
      feedback_.reportError(error.message());
    } catch (...) {
      feedback_.reportError(ExportError::render().message());
    }
    // Reached after success and failure alike, which ends the busy state set in `startBake`.
    busy_.setProjectBusy(false);
    finished->finish();
  });
  // The bake reads only the snapshot, whose images are immutable and shared.
  dependantBakePool().start([promise, dependantIDs, snapshot = std::move(snapshot)] {
    // An exception must not leave the pool's thread, so it travels through the promise to the
    // handler above.
    try {
      BakedImages baked;
      // A layer that yields no image stays out of the hash, and its link is then removed without a
      // bake.
      for (const QUuid& id : dependantIDs)
        if (std::optional<ImportedImage> image = bakeDependantLayer(snapshot, id))
          baked.insert(id, std::move(*image));
      promise->addResult(std::move(baked));
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return finished->future();
}

} // namespace velmora
