/*
 * Compares shape styles field by field, with the optional end points compared by exact coordinates
 * because QPointF's own equality is approximate.
 */
#include "model/LayerShapeStyle.h"

namespace velmora {

static bool samePoint(const std::optional<QPointF>& a, const std::optional<QPointF>& b) {
  if (a.has_value() != b.has_value())
    return false;
  // Both are set or both empty here, so testing `a` alone guards the two dereferences.
  return !a || (a->x() == b->x() && a->y() == b->y());
}

bool operator==(const LayerShapeStyle& a, const LayerShapeStyle& b) {
  return a.kind == b.kind && a.red == b.red && a.green == b.green && a.blue == b.blue &&
         a.cornerRadius == b.cornerRadius && a.smoothing == b.smoothing &&
         a.lineWidth == b.lineWidth && samePoint(a.start, b.start) && samePoint(a.end, b.end) &&
         a.lineStyle == b.lineStyle && a.lineCap == b.lineCap;
}

} // namespace velmora
