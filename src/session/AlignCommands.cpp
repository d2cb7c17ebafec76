// Aligning and distributing the selected layers.
#include "session/EditorSession.h"

#include "platform/Localization.h"

namespace velmora {

// An open transform rules arranging out only when it has corners: the align and distribute
// commands commit any other transform before they collect their units.
bool EditorSession::canArrangeLayers() const {
  const bool distorting = transformEdit_ && transformEdit_->corners;
  return canBeginEdit() && !distorting && !selectedLayerIDs_.isEmpty();
}

// The list is empty while any transform is open, which is why alignLayers() and distributeLayers()
// call commitTransform() before asking for it.
QList<ArrangeUnit> EditorSession::arrangeUnits() const {
  if (!document_ || transformEdit_ || !canBeginEdit())
    return {};
  return velmora::arrangeUnits(document_->layers, selectedLayerIDs_);
}

std::optional<QUuid>
EditorSession::nearestSelectedAncestor(const QUuid& layerID,
                                       const QHash<QUuid, std::optional<QUuid>>& parentByID) const {
  return velmora::nearestSelectedAncestor(layerID, parentByID, selectedLayerIDs_);
}

/// What the units line up with: a drawn selection's outline, else the canvas
/// for one unit, else the box around all units.
static QRectF alignmentReference(const CanvasDocument& document, const QList<ArrangeUnit>& units) {
  if (document.selection && !document.selection->path.isEmpty()) {
    const QRectF outline = document.selection->path.boundingRect();
    // An outline without area, such as a path 50 wide and 0 high, is no reference; the choice
    // falls through to the canvas or the units' common box.
    if (!outline.isEmpty())
      return outline;
  }
  if (units.size() == 1)
    return QRectF(0, 0, document.width, document.height);
  // first() needs at least one unit; alignLayers() has returned by then when there is none.
  QRectF all = units.first().box;
  for (const ArrangeUnit& unit : units)
    all = all.united(unit.box);
  return all;
}

void EditorSession::alignLayers(LayerAlignment alignment) {
  commitTransform();
  const QList<ArrangeUnit> units = arrangeUnits();
  if (!document_ || units.isEmpty())
    return;
  const QRectF reference = alignmentReference(*document_, units);
  QList<QPointF> offsets;
  for (const ArrangeUnit& unit : units)
    offsets.append(alignmentOffset(alignment, reference, unit.box));
  moveArrangeUnits(units, offsets, localized("Align %1").arg(layerAlignmentTitle(alignment)));
}

void EditorSession::distributeLayers(LayerDistribution distribution) {
  commitTransform();
  const QList<ArrangeUnit> units = arrangeUnits();
  // With one or two units nothing moves, but a transform that was open has already been committed
  // above.
  if (units.size() < 3)
    return;
  // Boxes are collected in the order of the units, so that each offset can be matched to its unit
  // by position.
  QList<QRectF> boxes;
  for (const ArrangeUnit& unit : units)
    boxes.append(unit.box);
  moveArrangeUnits(units, distributionOffsets(boxes, distribution),
                   localized("Distribute %1").arg(layerDistributionTitle(distribution)));
}

void EditorSession::moveArrangeUnits(const QList<ArrangeUnit>& units, const QList<QPointF>& offsets,
                                     const QString& undoName) {
  if (!document_ || transformEdit_ || !canBeginEdit())
    return;
  const std::optional<QList<ImageLayer>> moved =
      movedArrangeUnits(document_->layers, units, offsets);
  // Without a moved layer list the command ends before editDocument(), so no edit is made under
  // the undo name.
  if (!moved)
    return;
  endOpacityEdit();
  editDocument(undoName, [&](CanvasDocument& document) { document.layers = *moved; });
}

} // namespace velmora
