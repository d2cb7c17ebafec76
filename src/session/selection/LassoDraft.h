// LassoDraft: the lasso or marquee outline being drawn.
#pragma once

#include "session/selection/LassoKind.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace velmora {

/// The outline drawn so far, in document pixels. No equality: every
/// assignment of a draft notifies.
struct LassoDraft {
  QList<QPointF> points;
  /// The outline's shape: a marquee's rectangle or ellipse (four corners of
  /// its box) or a lasso's polyline.
  LassoKind kind = LassoKind::freehand;
  /// The pointer while a polygonal lasso waits for its next point: the end
  /// of the rubber band.
  std::optional<QPointF> cursor;
};

} // namespace velmora
