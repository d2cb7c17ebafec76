// LassoDraft: the lasso or marquee outline being drawn.
#pragma once

#include "session/selection/LassoKind.h"
#include "session/selection/SelectionMode.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace velmora {

/// The outline drawn so far, in document pixels. No equality: every
/// assignment of a draft notifies.
struct LassoDraft {
  /// Never empty while the draft exists. A marquee holds its start point
  /// alone, then the four corners of its box from the top-left clockwise.
  QList<QPointF> points;
  /// The outline's shape: a marquee's rectangle or ellipse (four corners of
  /// its box) or a lasso's polyline.
  LassoKind kind = LassoKind::freehand;
  /// The pointer while a polygonal lasso waits for its next point: the end
  /// of the rubber band.
  std::optional<QPointF> cursor;
  /// How the outline combines with the selection, fixed when it starts.
  SelectionMode mode = SelectionMode::replace;
  /// A marquee's fixed corner in whole pixels; none for a lasso.
  std::optional<QPointF> anchor;
};

} // namespace velmora
