/*
 * Turns a document by rewriting coordinates on a copy: layer and mask placements go through one
 * shared helper, while guides and the selection path are mapped separately by the same quarter
 * turn. Each mapping takes the canvas width and height from before the turn, so the copy's swapped
 * size must not be fed into them.
 */
#include "model/layers/CanvasRotation.h"

#include "model/document/GuideRange.h"

#include <QTransform>

#include <cmath>

namespace velmora {

LayerTransform quarterTurnedPlacement(const LayerTransform& placement, int width, int height,
                                      bool clockwise) {
  const QPointF centre = placement.center();
  const QPointF turned = clockwise ? QPointF(height - centre.y(), centre.x())
                                   : QPointF(centre.y(), width - centre.x());
  LayerTransform result = placement;
  result.rotation = std::fmod(placement.rotation + (clockwise ? 90.0 : -90.0), 360.0);
  // The size is not swapped, so the origin is rebuilt from the turned centre. On a canvas 100 wide
  // and 50 high, a 20 × 10 layer at (0, 0) has its centre at (10, 5); clockwise that goes to (45,
  // 10), giving the origin (35, 5).
  result.origin = turned - QPointF(placement.size.width() / 2, placement.size.height() / 2);
  return result;
}

CanvasDocument quarterTurnedCanvas(const CanvasDocument& document, bool clockwise) {
  const int w = document.width, h = document.height;
  CanvasDocument turned = document;
  turned.width = h;
  turned.height = w;
  for (qsizetype i = 0; i < turned.layers.size(); ++i) {
    ImageLayer& layer = turned.layers.edit(i);
    layer.transform = quarterTurnedPlacement(layer.transform, w, h, clockwise);
    if (layer.mask && layer.mask->placement)
      layer.mask->placement = quarterTurnedPlacement(*layer.mask->placement, w, h, clockwise);
  }
  for (CanvasGuide& guide : turned.guides) {
    // Taken before the axis is overwritten, because the position formula depends on the old axis.
    // A horizontal guide at y = 10 on a canvas 50 high becomes a vertical one at x = 40 clockwise.
    const bool horizontal = guide.axis == CanvasGuide::Axis::horizontal;
    const double p = guide.position;
    guide.axis = horizontal ? CanvasGuide::Axis::vertical : CanvasGuide::Axis::horizontal;
    if (horizontal)
      guide.position = clockwise ? h - p : p;
    else
      guide.position = clockwise ? p : w - p;
  }
  // A guide far outside the canvas can land past the stored range.
  keepGuidesInRange(turned.guides);
  if (document.selection) {
    // (x, y) → (h − y, x) clockwise, (y, w − x) counterclockwise.
    const QTransform turn =
        clockwise ? QTransform(0, 1, -1, 0, h, 0) : QTransform(0, -1, 1, 0, 0, w);
    turned.selection->path = turn.map(document.selection->path);
  }
  return turned;
}

} // namespace velmora
