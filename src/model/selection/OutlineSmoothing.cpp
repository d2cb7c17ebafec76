/*
 * Rounds a traced outline in stages. smoothOutlinePath splits the path into polygons; each goes
 * through simplifyClosedPolygon, which removes points lying close to a straight run, and then
 * through cutCorners, which rounds the corners left. Simplifying has to come first, or each small
 * step of a pixel edge would be kept and rounded on its own. Between stages a polygon is held
 * without a repeated last point, and closing it is left to the drawing step.
 */
#include "model/selection/OutlineSmoothing.h"

#include <cmath>

namespace velmora {

namespace {

void dropRepeatedEnd(QList<QPointF>& points) {
  if (points.size() > 1 && points.back() == points.front())
    points.removeLast();
}

/// Douglas–Peucker over points[s … e] appended to `out` without point e.
void reduce(const QList<QPointF>& points, qsizetype s, qsizetype e, double tolerance,
            QList<QPointF>& out) {
  // Only the start of a span is written. Its end is written as the start of the next span, so a
  // split point does not appear twice.
  if (e <= s + 1) {
    out.append(points[s]);
    return;
  }
  const QPointF a = points[s], b = points[e];
  const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
  double largest = -1;
  qsizetype at = s + 1;
  for (qsizetype i = s + 1; i < e; ++i) {
    const QPointF p = points[i];
    // The first call gets a ring whose two ends coincide, so there is no line to measure from; the
    // distance to that point is used and the ring splits at its farthest vertex. Otherwise it is
    // the distance to the line: for a = (0, 0), b = (4, 0) and p = (2, 1) it is |−4| / 4 = 1.
    const double d = length == 0 ? std::hypot(p.x() - a.x(), p.y() - a.y())
                                 : std::abs((b.y() - a.y()) * p.x() - (b.x() - a.x()) * p.y() +
                                            b.x() * a.y() - b.y() * a.x()) /
                                       length;
    if (d > largest) {
      largest = d;
      at = i;
    }
  }
  // The negated test also stops the recursion for a tolerance that is NaN. Distances that are NaN
  // never replace `largest`, which then stays at −1 and ends here too.
  if (!(largest > tolerance)) {
    out.append(a);
    return;
  }
  reduce(points, s, at, tolerance, out);
  reduce(points, at, e, tolerance, out);
}

} // namespace

QList<QPointF> simplifyClosedPolygon(QList<QPointF> points, double tolerance) {
  dropRepeatedEnd(points);
  if (points.size() < 4)
    return points;
  // The start point survives at any tolerance, so it must be a real corner: an extreme point is
  // one, while an arbitrary start could keep a point in the middle of a straight edge.
  qsizetype start = 0;
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF p = points[i], best = points[start];
    if (p.x() < best.x() || (p.x() == best.x() && p.y() < best.y()))
      start = i;
  }
  QList<QPointF> open;
  open.reserve(points.size() + 1);
  for (qsizetype i = 0; i < points.size(); ++i)
    open.append(points[(start + i) % points.size()]);
  // Repeating the start at the end lets the closing edge be simplified like the others.
  open.append(open.front());
  QList<QPointF> reduced;
  reduce(open, 0, open.size() - 1, tolerance, reduced);
  reduced.append(open.back());
  if (reduced.size() > 1 && reduced.back() == reduced.front())
    reduced.removeLast();
  // A single pixel's square shows the need: its farthest corner is 1.41 from the start, under a
  // tolerance of 1.6, so only one point is left and the four original ones are returned.
  return reduced.size() < 3 ? points : reduced;
}

QList<QPointF> cutCorners(QList<QPointF> points, int passes) {
  dropRepeatedEnd(points);
  if (points.size() < 3)
    return points;
  // Each pass doubles the points, so 3 passes turn 4 corners into 32. The edge (0, 0) → (4, 0)
  // gives (1, 0) and (3, 0); the index wraps to include the closing edge.
  for (int pass = 0; pass < passes; ++pass) {
    QList<QPointF> next;
    next.reserve(points.size() * 2);
    for (qsizetype j = 0; j < points.size(); ++j) {
      const QPointF p = points[j], q = points[(j + 1) % points.size()];
      next.append(0.75 * p + 0.25 * q);
      next.append(0.25 * p + 0.75 * q);
    }
    points = std::move(next);
  }
  return points;
}

QPainterPath smoothOutlinePath(const QPainterPath& path) {
  QList<QList<QPointF>> polygons;
  QList<QPointF> current;
  // Qt closes a subpath with a line back to its start: that point is not
  // one of the polygon's own.
  const auto finish = [&] {
    dropRepeatedEnd(current);
    if (current.size() >= 3)
      polygons.append(current);
    current.clear();
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    switch (element.type) {
    case QPainterPath::MoveToElement:
      finish();
      current.append(element);
      break;
    case QPainterPath::LineToElement:
      current.append(element);
      break;
    case QPainterPath::CurveToElement:
      // The two data elements that follow hold the second control point
      // and the end point.
      if (i + 2 < path.elementCount()) {
        // The control points are dropped, so a curve becomes a straight edge to its end point.
        current.append(path.elementAt(i + 2));
        i += 2;
      }
      break;
    case QPainterPath::CurveToDataElement:
      break;
    }
  }
  // No move follows the last subpath, so it has to be finished here.
  finish();
  QPainterPath smoothed;
  smoothed.setFillRule(path.fillRule());
  for (const QList<QPointF>& polygon : polygons) {
    const QList<QPointF> points = cutCorners(simplifyClosedPolygon(polygon, 1.6), 3);
    if (points.isEmpty())
      continue;
    smoothed.moveTo(points.front());
    for (qsizetype i = 1; i < points.size(); ++i)
      smoothed.lineTo(points[i]);
    smoothed.closeSubpath();
  }
  return smoothed;
}

} // namespace velmora
