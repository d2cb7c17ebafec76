/*
 * Computes the union, intersection and difference of two filled outlines with the Clipper library,
 * which works on integer coordinates. gridPolygons flattens a path and rounds it to grid units,
 * and combine runs the operation and scales the solution back to pixels. The public operations
 * differ only in the clip type they pass. A process-wide flag can force their runs to fail.
 */
#include "model/selection/SelectionRegion.h"

#include "model/export/ExportError.h"
#include "model/selection/SelectionGrid.h"

#include <clipper.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velmora {

namespace {

// Atomic so that one thread may set it while another runs an operation. Relaxed order is enough,
// as no other data is published through it.
std::atomic<bool> runsFailForTesting{false};

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. A NaN would pass through the clamp, so callers must filter it out first. 1.5 pixels
// become 6144 units.
ClipperLib::cInt toGrid(double v) {
  return ClipperLib::cInt(std::clamp(toSelectionGrid(v), -selectionGridLimit, selectionGridLimit));
}

/// Every subpath of `path`, curves flattened, as a closed polygon on the grid.
ClipperLib::Paths gridPolygons(const QPainterPath& path) {
  ClipperLib::Paths polygons;
  for (const QPolygonF& subpath : path.toSubpathPolygons()) {
    ClipperLib::Path polygon;
    polygon.reserve(size_t(subpath.size()));
    for (const QPointF& p : subpath)
      if (std::isfinite(p.x()) && std::isfinite(p.y()))
        polygon.push_back({toGrid(p.x()), toGrid(p.y())});
    // Counted after the filter above, which may have shortened the polygon; fewer than 3 points
    // enclose no area.
    if (polygon.size() >= 3)
      polygons.push_back(std::move(polygon));
  }
  return polygons;
}

QPainterPath combine(const QPainterPath& a, const QPainterPath& b, ClipperLib::ClipType type) {
  ClipperLib::Clipper clipper;
  // The roles matter for the difference, which is subject minus clip, so `a` must stay the
  // subject.
  clipper.AddPaths(gridPolygons(a), ClipperLib::ptSubject, true);
  clipper.AddPaths(gridPolygons(b), ClipperLib::ptClip, true);
  ClipperLib::Paths solution;
  // A run that fails leaves a partial or empty solution: report it rather
  // than hand back a region that silently lost its area.
  const bool succeeded =
      !runsFailForTesting.load(std::memory_order_relaxed) &&
      clipper.Execute(type, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  if (!succeeded)
    throw ExportError::render();

  QPainterPath result;
  // Painter paths default to the odd-even rule; the solution was computed for non-zero filling.
  result.setFillRule(Qt::WindingFill);
  for (const ClipperLib::Path& polygon : solution) {
    if (polygon.size() < 3)
      continue;
    result.moveTo(fromSelectionGrid(polygon[0].X), fromSelectionGrid(polygon[0].Y));
    for (size_t i = 1; i < polygon.size(); ++i)
      result.lineTo(fromSelectionGrid(polygon[i].X), fromSelectionGrid(polygon[i].Y));
    result.closeSubpath();
  }
  return result;
}

} // namespace

QPainterPath uniteSelectionPaths(const QPainterPath& a, const QPainterPath& b) {
  return combine(a, b, ClipperLib::ctUnion);
}

QPainterPath intersectSelectionPaths(const QPainterPath& a, const QPainterPath& b) {
  return combine(a, b, ClipperLib::ctIntersection);
}

QPainterPath subtractSelectionPaths(const QPainterPath& a, const QPainterPath& b) {
  return combine(a, b, ClipperLib::ctDifference);
}

void failSelectionBooleansForTesting(bool fail) {
  runsFailForTesting.store(fail, std::memory_order_relaxed);
}

} // namespace velmora
