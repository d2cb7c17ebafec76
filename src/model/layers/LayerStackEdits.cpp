/*
 * Builds new layer arrays for grouping, ungrouping and moving; the inputs are only read, and a
 * result that fails the hierarchy check becomes none. Nesting lives in `parentID` alone, so each
 * edit sets parent ids and then chooses array positions that give the right order among siblings.
 * Grouping takes the order of its roots from LayerOrder, while ungrouping and moving repair
 * clipping links before the final check.
 */
#include "model/layers/LayerStackEdits.h"

#include "model/layers/LayerHierarchy.h"
#include "model/layers/LayerOrder.h"
#include "model/layers/MaskSourceLinks.h"
#include "platform/Localization.h"

#include <QHash>

#include <algorithm>

namespace velmora {

/// Parent, grandparent, … of `layerID`, ending with the top level (none).
/// Stops at an unknown layer and at a repeated id, so it ends on any array.
static QList<std::optional<QUuid>> ancestorChain(const QUuid& layerID,
                                                 const QHash<QUuid, const ImageLayer*>& byID) {
  // For a layer in folder B, itself inside folder A, the chain is {B, A, none}. A parent id that
  // no layer has is still appended before the walk ends.
  QList<std::optional<QUuid>> chain;
  QSet<QUuid> seen{layerID};
  const ImageLayer* layer = byID.value(layerID);
  std::optional<QUuid> p = layer ? layer->parentID : std::nullopt;
  while (p && !seen.contains(*p)) {
    seen.insert(*p);
    chain.append(p);
    const ImageLayer* parent = byID.value(*p);
    p = parent ? parent->parentID : std::nullopt;
  }
  chain.append(std::nullopt);
  return chain;
}

static QString folderName(qsizetype number) {
  return localized("Folder %1").arg(number);
}

static ImageLayer makeFolder(const CanvasDocument& document, const std::optional<QUuid>& parentID) {
  QSet<QString> names;
  for (const ImageLayer& layer : document.layers)
    names.insert(layer.name);
  qsizetype number = 1;
  // With "Folder 1" and "Folder 3" taken, this stops at 2. Names are compared in their localized
  // form, as that is what layers store.
  while (names.contains(folderName(number)))
    ++number;

  ImageLayer folder;
  folder.id = QUuid::createUuid();
  folder.transform.origin = {0, 0};
  folder.transform.size = {double(document.width), double(document.height)};
  folder.name = folderName(number);
  folder.parentID = parentID;
  folder.isGroup = true;
  return folder;
}

std::optional<GroupPlan> planGroupLayers(const CanvasDocument& document,
                                         const QSet<QUuid>& selected) {
  const LayerList& layers = document.layers;
  if (layers.size() >= maximumLayerCount)
    return std::nullopt;

  QHash<QUuid, const ImageLayer*> byID;
  byID.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    byID.insert(layer.id, &layer);

  QHash<QUuid, QList<std::optional<QUuid>>> chains;
  QSet<QUuid> roots;
  for (const QUuid& id : selected) {
    if (!byID.contains(id))
      continue;
    QList<std::optional<QUuid>> chain = ancestorChain(id, byID);
    // The last entry of a chain is none, so it must be tested before it is dereferenced.
    const bool insideSelected = std::any_of(
        chain.cbegin(), chain.cend(), [&](const auto& a) { return a && selected.contains(*a); });
    if (insideSelected)
      continue;
    roots.insert(id);
    chains.insert(id, std::move(chain));
  }

  // Roots the tree walk does not reach (in a malformed array) stay where they
  // are instead of being dropped from the document.
  QList<QUuid> ordered;
  for (const QUuid& id : LayerOrder::resolve(layers).order)
    if (roots.contains(id))
      ordered.append(id);
  // Unreached roots leave the set as well, so the copy loop below keeps them in the result.
  roots = QSet<QUuid>(ordered.cbegin(), ordered.cend());

  std::optional<QUuid> commonParent;
  if (!ordered.isEmpty()) {
    // Candidates run from the innermost folder outwards, so the first one shared by all roots is
    // the deepest. Chains {B, A, none} and {A, none} give A; since none ends each chain, the
    // search succeeds at the top level at the latest.
    for (const std::optional<QUuid>& candidate : chains.value(ordered.front())) {
      const bool shared = std::all_of(ordered.cbegin(), ordered.cend(), [&](const QUuid& root) {
        return chains.value(root).contains(candidate);
      });
      if (shared) {
        commonParent = candidate;
        break;
      }
    }
  }

  // The members of the common parent that hold the roots.
  QSet<QUuid> members;
  for (const QUuid& root : ordered) {
    const QList<std::optional<QUuid>>& chain = chains.value(root);
    const qsizetype at = chain.indexOf(commonParent);
    // At index 0 the root is itself a direct member of the common parent. Otherwise the entry
    // before the common parent is the member folder that holds the root: chain {B, A, none} with
    // common parent A gives B.
    members.insert(at <= 0 ? root : *chain[at - 1]);
  }
  qsizetype top = -1;
  for (qsizetype i = 0; i < layers.size(); ++i)
    if (members.contains(layers[i].id))
      top = i;
  // Counts the layers that stay, up to the topmost member, because the roots are removed before
  // the folder is inserted. For [a, b, c, d] with roots b and c, `top` is 2 and `insertAt` is 1,
  // giving [a, folder, d] before the roots are appended.
  qsizetype insertAt = layers.size();
  if (top >= 0) {
    insertAt = 0;
    for (qsizetype i = 0; i <= top; ++i)
      if (!roots.contains(layers[i].id))
        ++insertAt;
  }

  const ImageLayer folder = makeFolder(document, commonParent);
  LayerList result;
  result.reserve(layers.size() + 1);
  for (const ImageLayer& layer : layers)
    if (!roots.contains(layer.id))
      result.append(layer);
  result.insert(std::min(insertAt, result.size()), folder);
  // Members need not lie next to their folder in the array. Appending them in drawing order is
  // enough to keep their stacking inside it.
  for (const QUuid& root : ordered) {
    ImageLayer moved = *byID.value(root);
    moved.parentID = folder.id;
    result.append(moved);
  }
  if (!isValidLayerHierarchy(result))
    return std::nullopt;
  return GroupPlan{result, folder.id, commonParent};
}

std::optional<UngroupPlan> planUngroupLayers(const LayerList& layers, const QUuid& folderID) {
  qsizetype folderIndex = -1;
  for (qsizetype i = 0; i < layers.size() && folderIndex < 0; ++i)
    if (layers[i].id == folderID)
      folderIndex = i;
  if (folderIndex < 0 || !layers[folderIndex].isGroup)
    return std::nullopt;
  const std::optional<QUuid> outerParent = layers[folderIndex].parentID;

  LayerList children;
  UngroupPlan plan;
  for (const ImageLayer& layer : layers) {
    if (layer.parentID != folderID)
      continue;
    children.append(layer);
    children.editLast().parentID = outerParent;
    plan.childIDs.append(layer.id);
  }
  plan.layers.reserve(layers.size() - 1);
  for (qsizetype i = 0; i < layers.size(); ++i) {
    // The members go in at the folder's index and are skipped at their own: [x, folder, c1, y, c2]
    // becomes [x, c1, c2, y]. Deeper descendants keep their parent and position.
    if (i == folderIndex)
      plan.layers.append(children);
    else if (layers[i].parentID != folderID)
      plan.layers.append(layers[i]);
  }
  // The members now share siblings with the layers around the folder, so a link may no longer name
  // the nearest clipping base.
  repairMaskSourceLinks(plan.layers);
  if (!isValidLayerHierarchy(plan.layers))
    return std::nullopt;
  return plan;
}

bool canMoveLayerInto(const LayerList& layers, const QUuid& layerID,
                      const std::optional<QUuid>& targetParent) {
  const auto has = [&](const QUuid& id) {
    return std::any_of(layers.cbegin(), layers.cend(),
                       [&](const ImageLayer& layer) { return layer.id == id; });
  };
  if (!has(layerID))
    return false;
  if (!targetParent)
    return true;
  // A folder placed inside itself or a descendant would form a cycle cut off from the top level.
  if (*targetParent == layerID || layerIDsWithDescendants(layers, layerID).contains(*targetParent))
    return false;
  return std::any_of(layers.cbegin(), layers.cend(), [&](const ImageLayer& layer) {
    return layer.id == *targetParent && layer.isGroup;
  });
}

std::optional<LayerList> planMoveLayer(const LayerList& layers, const QUuid& layerID,
                                       const std::optional<QUuid>& targetParent,
                                       const std::optional<QUuid>& anchor, bool atBottom) {
  if (!canMoveLayerInto(layers, layerID, targetParent))
    return std::nullopt;
  if (anchor == layerID)
    return std::nullopt;

  LayerList result = layers;
  qsizetype from = 0;
  // Needs no bounds check, because canMoveLayerInto has already found the layer.
  while (result[from].id != layerID)
    ++from;
  ImageLayer moved = result.takeAt(from);
  moved.parentID = targetParent;

  // Only the order among siblings matters, so either end of the whole array is below or above all
  // of them.
  qsizetype insertAt = atBottom ? 0 : result.size();
  if (anchor) {
    insertAt = -1;
    // Indices are those after the removal. Moving a above b in [a, b, c] searches [b, c], finds b
    // at 0 and inserts at 1, giving [b, a, c]. With an anchor, `atBottom` has no effect.
    for (qsizetype i = 0; i < result.size() && insertAt < 0; ++i)
      if (result[i].id == *anchor && result[i].parentID == targetParent)
        insertAt = i + 1;
    if (insertAt < 0)
      return std::nullopt;
  }
  result.insert(insertAt, moved);
  // Must precede the repair: an unlinked layer dropped into a clipping run would otherwise count
  // as a new base, and the repair would clear the links above it.
  joinClippingGroup(layerID, result);
  repairMaskSourceLinks(result);
  if (!isValidLayerHierarchy(result))
    return std::nullopt;
  return result;
}

} // namespace velmora
