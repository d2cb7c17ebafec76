// Arrange units: the blocks of layers that Align and Distribute move rigidly.
#pragma once

#include "model/layers/LayerList.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>

namespace velmora {

/// A selected layer, or the outermost selected folder with its visible pixel
/// layers, moving as one block.
struct ArrangeUnit {
  /// In layer-list order.
  LayerList members;
  /// The union of the members' placement bounds.
  QRectF box;
};

/// The first ancestor of `layerID` (parent first, at most 64 up) that is in
/// `selected`, using `parentByID` (layer id → parent id).
std::optional<QUuid> nearestSelectedAncestor(const QUuid& layerID,
                                             const QHash<QUuid, std::optional<QUuid>>& parentByID,
                                             const QSet<QUuid>& selected);

/// The units of `layers` for the selection `selected`: every effectively
/// visible non-folder layer with pixels that is selected or inside a selected
/// folder joins the unit of its outermost selected folder, or its own unit.
/// Units are listed in the order of their first members.
QList<ArrangeUnit> arrangeUnits(const LayerList& layers, const QSet<QUuid>& selected);

/// `layers` with every member of a unit moved by its offset rounded to whole
/// pixels (halves away from zero), masks following (LayerMask::
/// placementFollowingLayer); units whose rounded offset is zero, and units
/// past the end of `offsets`, stay. None when nothing moves.
std::optional<LayerList> movedArrangeUnits(const LayerList& layers, const QList<ArrangeUnit>& units,
                                           const QList<QPointF>& offsets);

/// `layer` with its transform replaced by `transform` and its mask placement
/// following the change.
ImageLayer withTransformFollowedByMask(ImageLayer layer, const LayerTransform& transform);

} // namespace velmora
