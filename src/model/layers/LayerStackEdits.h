// The new layer arrays of the grouping, ungrouping and moving commands.
#pragma once

#include "model/document/CanvasDocument.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace velmora {

/// The most layers a document holds; grouping refuses to add one more.
inline constexpr qsizetype maximumLayerCount = 10000;

struct GroupPlan {
  LayerList layers;
  QUuid folderID;
  /// The folder that encloses every grouped layer; none for the top level.
  std::optional<QUuid> commonParent;
};

/// Puts the selected layers that have no selected ancestor into a new folder
/// ("Folder n", the smallest n whose name no layer has) inside their deepest
/// common folder, at the place of the topmost of them among that folder's
/// members, keeping their drawing order. With nothing selected the folder is
/// empty and goes to the top. None for a document of `maximumLayerCount`
/// layers or a result that fails validateLayerHierarchy.
std::optional<GroupPlan> planGroupLayers(const CanvasDocument& document,
                                         const QSet<QUuid>& selected);

struct UngroupPlan {
  LayerList layers;
  /// The folder's former members, in array order.
  QList<QUuid> childIDs;
};

/// Dissolves folder `folderID`: its members take its place and its parent,
/// in their order; clipping links are repaired. None when `folderID` is not a
/// folder of `layers` or the result fails validation.
std::optional<UngroupPlan> planUngroupLayers(const LayerList& layers, const QUuid& folderID);

/// Whether `layerID` may move into `targetParent` (none for the top level):
/// the layer exists, and the target is the top level or an existing folder
/// that is neither the layer nor inside it.
bool canMoveLayerInto(const LayerList& layers, const QUuid& layerID,
                      const std::optional<QUuid>& targetParent);

/// Moves `layerID` into `targetParent`, directly above `anchor` (which must
/// be a member of the target), or without an anchor to the top of its new
/// siblings, or to the bottom with `atBottom`; then joins it to the clipping
/// group it lands in and repairs the links. None when the move is not
/// allowed, the anchor is the layer itself or not in the target, or the
/// result fails validation.
std::optional<LayerList> planMoveLayer(const LayerList& layers, const QUuid& layerID,
                                       const std::optional<QUuid>& targetParent,
                                       const std::optional<QUuid>& anchor, bool atBottom);

} // namespace velmora
