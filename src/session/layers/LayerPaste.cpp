// Pasting copies of a document's own layers into it.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/gif/AnimationMemory.h"
#include "model/layers/LayerHierarchy.h"
#include "platform/Localization.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"

#include <QHash>
#include <QSet>

namespace velmora {

namespace {

qsizetype indexOf(const LayerList& layers, const QUuid& id) {
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (layers[i].id == id)
      return i;
  return -1;
}

// Copies the layer `rootID` with everything inside it into `layers`, right
// above it in the list, the copies' links re-pointed at one another, the
// root's copy named "<name> copy" and each copy showing what its layer shows
// (`shown`: an animated layer's current frame). The ids of the copies by the
// ids of their layers; empty when the copies would pass the document's
// animation memory. The project's limits are checked on the whole result.
QHash<QUuid, QUuid> duplicateLayerTree(LayerList& layers, const QUuid& rootID,
                                       const std::function<ImageLayer(const ImageLayer&)>& shown) {
  const qsizetype root = indexOf(layers, rootID);
  if (root < 0)
    return {};
  QSet<QUuid> tree = layerIDsWithDescendants(layers, rootID);
  tree.insert(rootID);
  QHash<QUuid, QUuid> newIDs;
  LayerList copies;
  for (const ImageLayer& layer : layers)
    if (tree.contains(layer.id)) {
      newIDs.insert(layer.id, QUuid::createUuid());
      copies.append(shown ? shown(layer) : layer);
    }
  const LayerList combined = layers + copies;
  if (!animationMemoryFits(combined))
    return {};
  const auto mapped = [&](const std::optional<QUuid>& id) -> std::optional<QUuid> {
    if (id && newIDs.contains(*id))
      return newIDs.value(*id);
    return id;
  };
  for (qsizetype i = 0; i < copies.size(); ++i) {
    ImageLayer& copy = copies.edit(i);
    if (copy.id == rootID)
      copy.name = localized("%1 copy").arg(copy.name);
    copy.id = newIDs.value(copy.id);
    copy.parentID = mapped(copy.parentID);
    copy.maskSourceID = mapped(copy.maskSourceID);
  }
  for (qsizetype i = 0; i < copies.size(); ++i)
    layers.insert(root + 1 + i, copies[i]);
  return newIDs;
}

// Whether a folder that holds `id` is listed in `ids` too.
bool insideListed(const LayerList& layers, const QList<QUuid>& ids, const QUuid& id) {
  for (const QUuid& other : ids)
    if (other != id && layerIDsWithDescendants(layers, other).contains(id))
      return true;
  return false;
}

// Gathers the copies in one run directly above the topmost copied layer as
// the panel shows it, inside that layer's folder, in the order of the
// layers they copy.
void gatherCopies(LayerList& layers, const QHash<QUuid, QUuid>& copyOf) {
  QList<LayerHierarchy::Entry> shown;
  LayerHierarchy::entries(std::nullopt, 0, true,
                          LayerHierarchy::RecordsByParent::group(layerRecords(layers)), true, {},
                          shown);
  QList<QUuid> sources;
  for (const LayerHierarchy::Entry& entry : shown)
    if (copyOf.contains(entry.layer.id))
      sources.append(entry.layer.id);
  if (sources.isEmpty())
    return;
  QUuid anchor = sources.front();
  const std::optional<QUuid> parent = layers[indexOf(layers, anchor)].parentID;
  for (auto source = sources.crbegin(); source != sources.crend(); ++source) {
    const QUuid copy = copyOf.value(*source);
    if (parent && (*parent == copy || layerIDsWithDescendants(layers, copy).contains(*parent)))
      continue;
    const qsizetype from = indexOf(layers, copy);
    ImageLayer moved = layers.takeAt(from);
    moved.parentID = parent;
    layers.insert(indexOf(layers, anchor) + 1, std::move(moved));
    anchor = copy;
  }
}

} // namespace

bool LayerCommandsController::pasteLayers(const QList<QUuid>& layerIDs, const QString& undoName) {
  if (!canEdit())
    return false;
  LayerList layers = core_.document()->layers;
  // Each listed layer is copied once, with what is inside it; a layer
  // inside another listed one comes along with that one.
  QList<QUuid> roots;
  for (const QUuid& id : layerIDs)
    if (!roots.contains(id) && indexOf(layers, id) >= 0 && !insideListed(layers, layerIDs, id))
      roots.append(id);
  QHash<QUuid, QUuid> copyOf;
  QSet<QUuid> collapsed = layers_.collapsedGroupIDs();
  for (const QUuid& id : std::as_const(roots)) {
    const QHash<QUuid, QUuid> copied = duplicateLayerTree(layers, id, shownPixels);
    if (copied.isEmpty())
      continue;
    copyOf.insert(id, copied.value(id));
    // Folders folded in the panel are folded in the copy too.
    for (auto each = copied.cbegin(); each != copied.cend(); ++each)
      if (collapsed.contains(each.key()))
        collapsed.insert(each.value());
  }
  if (copyOf.isEmpty())
    return false;
  if (copyOf.size() > 1)
    gatherCopies(layers, copyOf);
  if (refusedByProjectLimits(feedback_, layers, undoName))
    return false;

  std::optional<QUuid> active;
  if (const std::optional<QUuid> was = layers_.activeLayerID(); was && copyOf.contains(*was))
    active = copyOf.value(*was);
  for (const QUuid& id : std::as_const(roots))
    if (!active && copyOf.contains(id))
      active = copyOf.value(id);
  QSet<QUuid> selected;
  for (const QUuid& copy : std::as_const(copyOf))
    selected.insert(copy);

  EditGroup group(core_, undoName);
  core_.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(layers); });
  layers_.setActiveLayerID(active);
  layers_.setSelectedLayerIDs(selected);
  layers_.setCollapsedGroupIDs(std::move(collapsed));
  return true;
}

} // namespace velmora
