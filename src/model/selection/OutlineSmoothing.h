// OutlineSmoothing: traced pixel-edge outlines simplified and rounded.
#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

namespace velmora {

/// Every closed polygon of `path` (moves start one, lines add their point,
/// curves their end point, polygons of fewer than 3 points are dropped)
/// simplified at tolerance 1.6 and corner-cut in 3 passes, each added as a
/// closed subpath. The new path keeps `path`'s fill rule.
QPainterPath smoothOutlinePath(const QPainterPath& path);

/// The closed polygon reduced by Douglas–Peucker at `tolerance`, starting
/// from its leftmost (then topmost) point; a repeated last point is dropped
/// first. Polygons of fewer than 4 points, and reductions that would leave
/// fewer than 3, come back as given (without the repeated point).
QList<QPointF> simplifyClosedPolygon(QList<QPointF> points, double tolerance);

/// Chaikin's corner cutting of a closed polygon, `passes` times: every edge
/// P→Q gives 0.75 P + 0.25 Q and 0.25 P + 0.75 Q. A repeated last point is
/// dropped first; fewer than 3 points come back as they are.
QList<QPointF> cutCorners(QList<QPointF> points, int passes);

} // namespace velmora
