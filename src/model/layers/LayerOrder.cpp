/*
 * Turns the flat layer array into drawing order and effective visibility in two passes: the first
 * groups array indices by parent, the second walks those groups depth first from the top level.
 * The layer overload reduces each layer to a Node, so an edit that leaves those fields alone still
 * matches the memo. The node overload copies the memo out under its lock, compares and computes
 * without it, and takes it again to store the new pair.
 */
#include "model/layers/LayerOrder.h"

#include "model/layers/LayerList.h"

#include <QHash>

#include <mutex>

namespace velmora::LayerOrder {

namespace {

struct Memo {
  std::mutex lock;
  QList<Node> nodes;
  Resolution values;
};

/// Made on first use and never released, so resolving stays safe while the
/// process shuts down.
Memo& memo() {
  static Memo* const shared = new Memo;
  return *shared;
}

struct Walk {
  const QList<Node>& nodes;
  QList<qsizetype> topLevel;
  QHash<QUuid, QList<qsizetype>> children;
  /// Folders already walked: with unique ids each folder is met once; this
  /// keeps a malformed array with repeated folder ids linear.
  QSet<QUuid> walkedFolders;
  Resolution result;

  void visit(const QList<qsizetype>& members, int depth, bool parentVisible) {
    // The top level has depth 0, so members at depth 64 are still listed. The limit also bounds
    // the recursion.
    if (depth > 64)
      return;
    for (const qsizetype index : members) {
      const Node& node = nodes[index];
      const bool visible = parentVisible && node.isVisible;
      result.order.append(node.id);
      if (visible) {
        result.visible.insert(node.id);
        if (!node.isGroup)
          result.drawable.append(node.id);
      }
      // A repeated folder id is listed again, but its members are not.
      if (!node.isGroup || walkedFolders.contains(node.id))
        continue;
      walkedFolders.insert(node.id);
      const auto it = children.constFind(node.id);
      if (it != children.constEnd())
        visit(*it, depth + 1, visible);
    }
  }
};

Resolution compute(const QList<Node>& nodes) {
  Walk walk{nodes, {}, {}, {}, {}};
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    if (nodes[i].parentID)
      walk.children[*nodes[i].parentID].append(i);
    else
      walk.topLevel.append(i);
  }
  // Layers that form a parent cycle hang below no top-level entry, so the walk never enters them.
  walk.visit(walk.topLevel, 0, true);
  return std::move(walk.result);
}

} // namespace

Node nodeOf(const ImageLayer& layer) {
  return {layer.id, layer.parentID, layer.isGroup, layer.isVisible};
}

Resolution resolve(const LayerList& layers) {
  QList<Node> nodes;
  nodes.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    nodes.append(nodeOf(layer));
  return resolve(nodes);
}

Resolution resolve(const QList<Node>& nodes) {
  Memo& shared = memo();
  QList<Node> storedNodes;
  Resolution storedValues;
  {
    std::lock_guard guard(shared.lock);
    storedNodes = shared.nodes;
    storedValues = shared.values;
  }
  if (storedNodes == nodes)
    return storedValues;

  // Two threads that both miss may each compute here; each returns its own result and the last to
  // store fills the memo.
  Resolution values = compute(nodes);
  {
    std::lock_guard guard(shared.lock);
    shared.nodes = nodes;
    shared.values = values;
  }
  return values;
}

} // namespace velmora::LayerOrder
