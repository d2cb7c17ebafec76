// Pasting copies of a document's own layers into it.
#include "session/layers/LayerCommandsController.h"

#include "model/document/CanvasDocument.h"
#include "model/gif/AnimationMemory.h"
#include "model/layers/LayerStackEdits.h"
#include "model/project/ProjectCapacity.h"
#include "platform/Localization.h"
#include "session/core/CanvasFeedback.h"
#include "session/core/ProjectLimitGuard.h"
#include "session/core/SessionCore.h"
#include "session/layers/LayerChoice.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velmora {

namespace {

/// The layers of a document by id and the positions of each folder's
/// members, built once for a whole paste.
struct LayerIndex {
  QHash<QUuid, qsizetype> positions;
  QHash<QUuid, QList<qsizetype>> membersByParent;
  QList<qsizetype> topLevel;

  explicit LayerIndex(const LayerList& layers) {
    positions.reserve(layers.size());
    for (qsizetype i = 0; i < layers.size(); ++i) {
      positions.insert(layers[i].id, i);
      if (layers[i].parentID)
        membersByParent[*layers[i].parentID].append(i);
      else
        topLevel.append(i);
    }
  }

  /// `rootID` and every layer inside it at any depth; ends on malformed
  /// parent chains too.
  QSet<QUuid> tree(const LayerList& layers, const QUuid& rootID) const {
    QSet<QUuid> members{rootID};
    QList<QUuid> stack{rootID};
    while (!stack.isEmpty()) {
      const QUuid id = stack.takeLast();
      for (qsizetype member : membersByParent.value(id)) {
        const QUuid& child = layers[member].id;
        if (!members.contains(child)) {
          members.insert(child);
          stack.append(child);
        }
      }
    }
    return members;
  }
};

/// Whether a folder that holds `id` (at any depth) is in `listed`: a walk up
/// its parents, which ends where a parent is missing or repeats.
bool insideListed(const LayerList& layers, const LayerIndex& index, const QSet<QUuid>& listed,
                  const QUuid& id) {
  QSet<QUuid> seen{id};
  std::optional<QUuid> parent = layers[index.positions.value(id)].parentID;
  while (parent && !seen.contains(*parent)) {
    if (listed.contains(*parent))
      return true;
    seen.insert(*parent);
    const auto found = index.positions.constFind(*parent);
    if (found == index.positions.constEnd())
      return false;
    parent = layers[*found].parentID;
  }
  return false;
}

/// Whether any layer of `layers` is animated: only then can copies pass the
/// animation memory.
bool holdsAnimation(const LayerList& layers) {
  return std::any_of(layers.begin(), layers.end(),
                     [](const ImageLayer& layer) { return layer.gifAnimation.has_value(); });
}

/// The copies of the layers of `tree`, in list order, with the root's copy
/// named "<name> copy", each showing what its layer shows (`shown`: an
/// animated layer's current frame) and their links re-pointed at one
/// another; `newIDs` receives the ids of the copies by the ids of their
/// layers.
LayerList copiesOf(const LayerList& layers, const LayerIndex& index, const QSet<QUuid>& tree,
                   const QUuid& rootID, const std::function<ImageLayer(const ImageLayer&)>& shown,
                   QHash<QUuid, QUuid>& newIDs) {
  QList<qsizetype> positions;
  positions.reserve(tree.size());
  for (const QUuid& id : tree)
    if (const auto found = index.positions.constFind(id); found != index.positions.constEnd())
      positions.append(*found);
  std::sort(positions.begin(), positions.end());
  for (qsizetype position : std::as_const(positions))
    newIDs.insert(layers[position].id, QUuid::createUuid());
  const auto mapped = [&](const std::optional<QUuid>& id) -> std::optional<QUuid> {
    if (id && newIDs.contains(*id))
      return newIDs.value(*id);
    return id;
  };
  LayerList copies;
  for (qsizetype position : std::as_const(positions)) {
    ImageLayer copy = shown ? shown(layers[position]) : layers[position];
    if (copy.id == rootID)
      copy.name = localized("%1 copy").arg(copy.name);
    copy.id = newIDs.value(copy.id);
    copy.parentID = mapped(copy.parentID);
    copy.maskSourceID = mapped(copy.maskSourceID);
    copies.append(std::move(copy));
  }
  return copies;
}

/// The ids of `sources` in the order the layers panel shows them, top first,
/// every folder open: each folder's members in reverse list order, a
/// folder's own members right below it, no deeper than a project nests.
QList<QUuid> inPanelOrder(const LayerList& layers, const LayerIndex& index,
                          const QSet<QUuid>& sources) {
  QList<QUuid> ordered;
  QSet<QUuid> opened;
  const auto show = [&](const auto& self, const QList<qsizetype>& members, int depth) -> void {
    if (depth > projectFolderNestingLimit)
      return;
    for (auto member = members.crbegin(); member != members.crend(); ++member) {
      const ImageLayer& layer = layers[*member];
      if (sources.contains(layer.id))
        ordered.append(layer.id);
      if (!layer.isGroup || opened.contains(layer.id))
        continue;
      opened.insert(layer.id);
      self(self, index.membersByParent.value(layer.id), depth + 1);
    }
  };
  show(show, index.topLevel, 0);
  return ordered;
}

/// `layers` with each root's copies directly above the root. With several
/// roots, the roots' copies then gather in one run directly above the
/// topmost copied layer as the panel shows it, inside that layer's folder,
/// in the order of the layers they copy; their members stay where they
/// landed.
LayerList withCopies(const LayerList& layers, const LayerIndex& index,
                     const QHash<QUuid, LayerList>& copiesByRoot,
                     const QHash<QUuid, QUuid>& copyOf) {
  QSet<QUuid> sources;
  for (auto each = copyOf.cbegin(); each != copyOf.cend(); ++each)
    sources.insert(each.key());
  const QList<QUuid> panel =
      copyOf.size() > 1 ? inPanelOrder(layers, index, sources) : QList<QUuid>();
  const std::optional<QUuid> anchor = panel.isEmpty() ? std::nullopt : std::optional(panel.front());
  const std::optional<QUuid> parent =
      anchor ? layers[index.positions.value(*anchor)].parentID : std::nullopt;
  // The run, bottom first: the copies of the lowest listed in the panel
  // first.
  QSet<QUuid> gathered;
  QList<QUuid> run;
  for (auto source = panel.crbegin(); source != panel.crend(); ++source) {
    gathered.insert(copyOf.value(*source));
    run.append(copyOf.value(*source));
  }
  QHash<QUuid, ImageLayer> movedCopies;
  for (const LayerList& copies : copiesByRoot)
    for (const ImageLayer& copy : copies)
      if (gathered.contains(copy.id)) {
        ImageLayer moved = copy;
        moved.parentID = parent;
        movedCopies.insert(copy.id, std::move(moved));
      }
  // Assembled from runs of the lists, so the layers share their storage with
  // the document's.
  LayerList result;
  const auto addCopies = [&](const LayerList& copies) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < copies.size(); ++i)
      if (gathered.contains(copies[i].id)) {
        result += copies.mid(start, i - start);
        start = i + 1;
      }
    result += copies.mid(start);
  };
  qsizetype start = 0;
  for (qsizetype i = 0; i < layers.size(); ++i) {
    const auto copies = copiesByRoot.constFind(layers[i].id);
    const bool isAnchor = anchor && layers[i].id == *anchor;
    if (copies == copiesByRoot.constEnd() && !isAnchor)
      continue;
    result += layers.mid(start, i + 1 - start);
    start = i + 1;
    if (isAnchor)
      for (const QUuid& copy : std::as_const(run))
        result.append(movedCopies.value(copy));
    if (copies != copiesByRoot.constEnd())
      addCopies(*copies);
  }
  result += layers.mid(start);
  return result;
}

/// Whether copying `trees` (those of `roots`, `copyCount` layers in all)
/// into `layers` must be refused, asked before any copy is made: the layer
/// count exactly, the manifest by the least the copies can take. A refusal
/// is reported through `feedback` as the command's.
bool refusedBeforeCopying(CanvasFeedback& feedback, const LayerList& layers,
                          const LayerIndex& index, const QList<QUuid>& roots,
                          const QList<QSet<QUuid>>& trees, qsizetype copyCount,
                          const QString& undoName) {
  if (layers.size() + copyCount > maximumLayerCount) {
    feedback.reportError(projectLimitRefusal(undoName, ProjectLimit::layerCount));
    return true;
  }
  // A copy's record takes what its layer's does, the same identifiers
  // re-pointed, except that a listed layer's copy is named longer and may
  // lose its folder when the copies gather: at most one "parentID" entry
  // less. When even that passes the manifest, no copy is made.
  constexpr std::int64_t parentEntryBytes = 128;
  std::int64_t least = manifestBytes(layers) - parentEntryBytes * roots.size();
  for (const QSet<QUuid>& tree : trees)
    for (const QUuid& id : tree)
      if (const auto found = index.positions.constFind(id); found != index.positions.constEnd())
        least += manifestRecordBytes(layers[*found]);
  if (least <= manifestByteLimit)
    return false;
  feedback.reportError(projectLimitRefusal(undoName, ProjectLimit::manifestSize));
  return true;
}

} // namespace

bool LayerCommandsController::pasteLayers(const QList<QUuid>& layerIDs, const QString& undoName) {
  if (!canEdit())
    return false;
  const LayerList& layers = core_.document()->layers;
  const LayerIndex index(layers);
  // Each listed layer is copied once, with what is inside it; a layer
  // inside another listed one comes along with that one.
  const QSet<QUuid> listed(layerIDs.cbegin(), layerIDs.cend());
  QList<QUuid> roots;
  QSet<QUuid> rootSet;
  for (const QUuid& id : layerIDs)
    if (!rootSet.contains(id) && index.positions.contains(id) &&
        !insideListed(layers, index, listed, id)) {
      roots.append(id);
      rootSet.insert(id);
    }
  QList<QSet<QUuid>> trees;
  for (const QUuid& id : std::as_const(roots))
    trees.append(index.tree(layers, id));
  // With an animated layer in the document, a layer whose copies would pass
  // the animation memory is skipped: known from what each one's copies add,
  // before any is made.
  if (holdsAnimation(layers)) {
    AnimationMemoryUse used = AnimationMemoryUse::of(layers);
    QList<QUuid> keptRoots;
    QList<QSet<QUuid>> keptTrees;
    for (qsizetype i = 0; i < roots.size(); ++i) {
      AnimationMemoryUse with = used;
      for (const QUuid& id : std::as_const(trees[i])) {
        const ImageLayer& layer = layers[index.positions.value(id)];
        with += layer.gifAnimation && shownPixels ? AnimationMemoryUse::of(shownPixels(layer))
                                                  : AnimationMemoryUse::of(layer);
      }
      if (!with.fits())
        continue;
      used = with;
      keptRoots.append(roots[i]);
      keptTrees.append(std::move(trees[i]));
    }
    if (keptRoots.isEmpty())
      return false;
    roots = std::move(keptRoots);
    trees = std::move(keptTrees);
  }
  // The project's limits are asked before any copy is made.
  qsizetype copyCount = 0;
  for (const QSet<QUuid>& tree : std::as_const(trees))
    copyCount += tree.size();
  if (refusedBeforeCopying(feedback_, layers, index, roots, trees, copyCount, undoName))
    return false;

  QHash<QUuid, QUuid> copyOf;
  QHash<QUuid, LayerList> copiesByRoot;
  QSet<QUuid> collapsed = layers_.collapsedGroupIDs();
  for (qsizetype i = 0; i < roots.size(); ++i) {
    QHash<QUuid, QUuid> newIDs;
    LayerList copies = copiesOf(layers, index, trees[i], roots[i], shownPixels, newIDs);
    copyOf.insert(roots[i], newIDs.value(roots[i]));
    copiesByRoot.insert(roots[i], std::move(copies));
    // Folders folded in the panel are folded in the copy too.
    for (auto each = newIDs.cbegin(); each != newIDs.cend(); ++each)
      if (collapsed.contains(each.key()))
        collapsed.insert(each.value());
  }
  if (copyOf.isEmpty())
    return false;
  LayerList result = withCopies(layers, index, copiesByRoot, copyOf);
  if (refusedByProjectLimits(feedback_, result, undoName))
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
  core_.modifyDocument([&](CanvasDocument& document) { document.layers = std::move(result); });
  layers_.setActiveLayerID(active);
  layers_.setSelectedLayerIDs(selected);
  layers_.setCollapsedGroupIDs(std::move(collapsed));
  return true;
}

} // namespace velmora
