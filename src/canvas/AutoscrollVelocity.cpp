#include "canvas/AutoscrollVelocity.h"

#include <algorithm>

namespace velmora {

/// The speed for a pointer `over` points into a band.
static double bandSpeed(double over) {
  return over > 0 ? std::min(0.4 * over + 2, 40.0) : 0;
}

QPointF autoscrollVelocity(const QRectF& visible, QPointF point) {
  constexpr double band = 12;
  const double left = bandSpeed(visible.left() + band - point.x());
  const double right = bandSpeed(point.x() - (visible.right() - band));
  const double top = bandSpeed(visible.top() + band - point.y());
  const double bottom = bandSpeed(point.y() - (visible.bottom() - band));
  return {left - right, top - bottom};
}

} // namespace velmora
