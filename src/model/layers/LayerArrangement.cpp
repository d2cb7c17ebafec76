/*
 * Groups the selected layers into blocks and moves those blocks. arrangeUnits() finds each layer's
 * outermost selected folder and collects layers with the same one, along with their joint box; the
 * caller turns the boxes into one offset per unit, and movedArrangeUnits() applies them by index,
 * so the offsets must be in the order of the units.
 */
#include "model/layers/LayerArrangement.h"

#include "model/layers/LayerOrder.h"

#include <cmath>

namespace velmora {

std::optional<QUuid> nearestSelectedAncestor(const QUuid& layerID,
                                             const QHash<QUuid, std::optional<QUuid>>& parentByID,
                                             const QSet<QUuid>& selected) {
  // An id missing from the map gives an empty optional, which ends the climb just as a top-level
  // layer does.
  std::optional<QUuid> p = parentByID.value(layerID);
  for (int step = 0; step < 64 && p; ++step) {
    if (selected.contains(*p))
      return p;
    p = parentByID.value(*p);
  }
  return std::nullopt;
}

QList<ArrangeUnit> arrangeUnits(const LayerList& layers, const QSet<QUuid>& selected) {
  // Resolved over the whole list, since a layer's visibility here is the effective one and not
  // just its own flag.
  const QSet<QUuid> visible = LayerOrder::resolve(layers).visible;
  QHash<QUuid, std::optional<QUuid>> parentByID;
  parentByID.reserve(layers.size());
  for (const ImageLayer& layer : layers)
    parentByID.insert(layer.id, layer.parentID);

  QList<ArrangeUnit> units;
  QHash<QUuid, qsizetype> unitByKey;
  for (const ImageLayer& layer : layers) {
    if (!layer.asset || layer.isGroup || !visible.contains(layer.id))
      continue;
    std::optional<QUuid> key;
    if (selected.contains(layer.id))
      key = layer.id;
    // Climb to the outermost selected folder; each step starts above the last
    // one found, so the climb ends even on a malformed parent chain.
    QUuid from = layer.id;
    // A found folder replaces any earlier key. If folder A holds folder B and both are selected, a
    // selected layer in B has its own id as key, then B, then A, so it moves once with A.
    for (int found = 0; found < 64; ++found) {
      const std::optional<QUuid> ancestor = nearestSelectedAncestor(from, parentByID, selected);
      if (!ancestor)
        break;
      key = ancestor;
      from = *ancestor;
    }
    if (!key)
      continue;
    const auto it = unitByKey.constFind(*key);
    if (it == unitByKey.constEnd()) {
      // The map keeps an index and not a pointer, because appending to `units` may reallocate it.
      unitByKey.insert(*key, units.size());
      units.append(ArrangeUnit{{layer}, layer.placementBounds()});
      continue;
    }
    ArrangeUnit& unit = units[*it];
    unit.members.append(layer);
    unit.box = unit.box.united(layer.placementBounds());
  }
  return units;
}

ImageLayer withTransformFollowedByMask(ImageLayer layer, const LayerTransform& transform) {
  // Has to come before the transform is replaced, as the mask's new placement is worked out from
  // both the old and the new transform.
  if (layer.mask)
    layer.mask->placement = layer.mask->placementFollowingLayer(layer.transform, transform);
  layer.transform = transform;
  return layer;
}

std::optional<LayerList> movedArrangeUnits(const LayerList& layers, const QList<ArrangeUnit>& units,
                                           const QList<QPointF>& offsets) {
  QHash<QUuid, QPointF> offsetByLayer;
  for (qsizetype i = 0; i < units.size() && i < offsets.size(); ++i) {
    // NaN or infinity would otherwise end up in the layer's origin.
    if (!std::isfinite(offsets[i].x()) || !std::isfinite(offsets[i].y()))
      continue;
    // std::round takes halves away from zero.
    const QPointF rounded(std::round(offsets[i].x()), std::round(offsets[i].y()));
    // Left out of the map so that an all-zero move returns none and not an equal copy. An offset
    // of −0.4 rounds to −0, which also compares equal to 0.
    if (rounded.x() == 0 && rounded.y() == 0)
      continue;
    for (const ImageLayer& member : units[i].members)
      offsetByLayer.insert(member.id, rounded);
  }
  if (offsetByLayer.isEmpty())
    return std::nullopt;

  LayerList moved = layers;
  // Units supply only ids and offsets; the transforms are read from `layers`, and members not in
  // that list are ignored.
  for (qsizetype i = 0; i < moved.size(); ++i) {
    const auto it = offsetByLayer.constFind(moved[i].id);
    if (it == offsetByLayer.constEnd())
      continue;
    LayerTransform transform = moved[i].transform;
    transform.origin += *it;
    moved.replace(i, withTransformFollowedByMask(moved[i], transform));
  }
  return moved;
}

} // namespace velmora
