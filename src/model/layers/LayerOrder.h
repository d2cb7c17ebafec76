// LayerOrder: the drawing order and effective visibility of a layer tree.
#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace velmora {

struct ImageLayer;
class LayerList;

/// Reads the flat layer array as a tree (index 0 at the bottom; `parentID`
/// names the enclosing folder) and walks it from the top level, siblings
/// bottom first, each folder's members at the folder's place, at most 64
/// levels below the top. Layers the walk does not reach (an unknown or
/// non-folder parent, a cycle, deeper than 64) are in no result.
///
/// `resolve` may be called from any thread. It keeps one process-wide memo of
/// the last node list and its result, shared by every document: a repeated
/// structure is answered by one linear comparison. The memo's lock is held
/// only to read or replace the memo, never during a walk.
namespace LayerOrder {

/// The fields of a layer that decide drawing order and visibility.
struct Node {
  QUuid id;
  std::optional<QUuid> parentID;
  bool isGroup = false;
  bool isVisible = true;

  friend bool operator==(const Node&, const Node&) = default;
};

struct Resolution {
  /// Every reached layer, in pre-order (a folder before its members).
  QList<QUuid> order;
  /// The reached layers whose own flag and every ancestor's flag are on.
  QSet<QUuid> visible;
  /// The visible layers that are not folders, in order: the compositing
  /// order, first = bottom.
  QList<QUuid> drawable;

  friend bool operator==(const Resolution&, const Resolution&) = default;
};

Node nodeOf(const ImageLayer& layer);

/// The resolution of `layers`, given in document order.
Resolution resolve(const LayerList& layers);

/// The resolution of a node list; `resolve` maps the layers and calls this.
Resolution resolve(const QList<Node>& nodes);

} // namespace LayerOrder

} // namespace velmora
