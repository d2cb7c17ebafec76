/*
 * Removes edges that straight-sided subpaths trace in opposite directions, so that regions sharing
 * a border join into one outline. SubpathReader snaps straight subpaths to an integer grid and
 * sets curved ones aside; splitAtVertices cuts edges where another corner lies on them, so that
 * shared stretches become equal edges; normalizedSelectionPath then cancels opposite pairs and
 * chains the rest into closed loops. The input comes back untouched when a straight subpath's
 * point falls off the grid, no straight points exist or nothing cancels.
 */
#include "model/selection/NormalizedSelectionPath.h"

#include "model/selection/SelectionGrid.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace velmora {

namespace {

/// A point of the 1/4096-pixel grid, ordered by x, then y.
struct GridPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const GridPoint& a, const GridPoint& b) {
    return a.x == b.x && a.y == b.y;
  }
  friend bool operator<(const GridPoint& a, const GridPoint& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  }
};

// QHash finds this by argument-dependent lookup; it has to stay consistent with ==, so that equal
// points hash alike.
size_t qHash(const GridPoint& p, size_t seed = 0) {
  return qHashMulti(seed, p.x, p.y);
}

// A directed edge: a to b and b to a are different values, which is what lets opposite pairs be
// found and cancelled.
struct GridEdge {
  GridPoint from;
  GridPoint to;

  friend bool operator==(const GridEdge& a, const GridEdge& b) {
    return a.from == b.from && a.to == b.to;
  }
  friend bool operator<(const GridEdge& a, const GridEdge& b) {
    return a.from == b.from ? a.to < b.to : a.from < b.from;
  }
};

size_t qHash(const GridEdge& e, size_t seed = 0) {
  return qHashMulti(seed, e.from.x, e.from.y, e.to.x, e.to.y);
}

/// Products of coordinate differences are taken in 128 bits: differences of
/// coordinates below 10^15 fit in 64 bits, their products do not.
using Wide = __int128;

/// The grid point of a pixel coordinate pair, rounded half away from zero;
/// false when it is not finite or lies beyond the limit.
bool toGrid(double x, double y, GridPoint& out) {
  const double gx = toSelectionGrid(x);
  const double gy = toSelectionGrid(y);
  // The negated form refuses NaN as well. The test has to precede the casts, since converting a
  // double outside the 64-bit range is undefined.
  if (!(std::fabs(gx) < selectionGridLimit) || !(std::fabs(gy) < selectionGridLimit))
    return false;
  out = {std::int64_t(gx), std::int64_t(gy)};
  return true;
}

/// Reads the path's subpaths: curved ones go to `kept` unchanged, straight
/// ones become closed polygons of grid edges.
struct SubpathReader {
  QPainterPath kept;
  std::vector<GridEdge> edges;
  long long pointCount = 0;
  bool abandoned = false;

  void read(const QPainterPath& path) {
    int start = 0;
    const int count = path.elementCount();
    // Each move ends the subpath before it; the i > start test keeps the path's opening move from
    // ending an empty run.
    for (int i = 0; i < count; ++i)
      if (path.elementAt(i).type == QPainterPath::MoveToElement && i > start) {
        finish(path, start, i);
        start = i;
      }
    if (count > start)
      finish(path, start, count);
  }

private:
  void finish(const QPainterPath& path, int first, int end) {
    bool curved = false;
    for (int i = first; i < end; ++i)
      curved = curved || path.elementAt(i).type == QPainterPath::CurveToElement;
    if (curved) {
      keepCurved(path, first, end);
      return;
    }
    std::vector<GridPoint> points;
    points.reserve(size_t(end - first));
    for (int i = first; i < end; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      GridPoint p;
      if (!toGrid(e.x, e.y, p)) {
        // One point off the grid gives up the whole path: the caller then returns the original and
        // ignores whatever edges were collected.
        abandoned = true;
        return;
      }
      points.push_back(p);
    }
    pointCount += static_cast<long long>(points.size());
    for (size_t j = 0; j < points.size(); ++j) {
      const GridPoint& a = points[j];
      // The modulo joins the last point to the first, which closes open subpaths. When the path
      // already repeats its first point, this edge has zero length and the test below drops it.
      const GridPoint& b = points[(j + 1) % points.size()];
      if (!(a == b))
        edges.push_back({a, b});
    }
  }

  void keepCurved(const QPainterPath& path, int first, int end) {
    for (int i = first; i < end; ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      switch (e.type) {
      case QPainterPath::MoveToElement:
        kept.moveTo(e.x, e.y);
        break;
      case QPainterPath::LineToElement:
        kept.lineTo(e.x, e.y);
        break;
      case QPainterPath::CurveToElement: {
        const QPainterPath::Element c2 = path.elementAt(i + 1);
        const QPainterPath::Element to = path.elementAt(i + 2);
        kept.cubicTo(e.x, e.y, c2.x, c2.y, to.x, to.y);
        // A cubic takes three elements, so two are skipped here and the loop's own increment
        // passes the third.
        i += 2;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
      }
    }
  }
};

/// The edges with every vertex of `vertices` that lies inside one inserted
/// into it, keeping each edge's direction.
std::vector<GridEdge> splitAtVertices(const std::vector<GridEdge>& edges) {
  std::vector<GridPoint> vertices;
  vertices.reserve(edges.size() * 2);
  for (const GridEdge& e : edges) {
    vertices.push_back(e.from);
    vertices.push_back(e.to);
  }
  std::sort(vertices.begin(), vertices.end());
  vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());

  std::vector<GridEdge> split;
  split.reserve(edges.size());
  std::vector<std::pair<Wide, GridPoint>> inside;
  for (const GridEdge& e : edges) {
    const GridPoint a = e.from;
    const GridPoint b = e.to;
    const Wide dx = Wide(b.x) - a.x;
    const Wide dy = Wide(b.y) - a.y;
    const Wide length = dx * dx + dy * dy;
    const std::int64_t minX = std::min(a.x, b.x);
    const std::int64_t maxX = std::max(a.x, b.x);
    const std::int64_t minY = std::min(a.y, b.y);
    const std::int64_t maxY = std::max(a.y, b.y);
    inside.clear();
    // The vertices are sorted by x first, so the scan can start at the edge's smallest x and stop
    // after its largest.
    auto it = std::lower_bound(vertices.begin(), vertices.end(), minX,
                               [](const GridPoint& p, std::int64_t x) { return p.x < x; });
    for (; it != vertices.end() && it->x <= maxX; ++it) {
      const GridPoint p = *it;
      if (p == a || p == b || p.y < minY || p.y > maxY)
        continue;
      const Wide px = Wide(p.x) - a.x;
      const Wide py = Wide(p.y) - a.y;
      // A zero cross product puts the vertex on the edge's line. The arithmetic is in exact
      // integers, so no tolerance is involved.
      if (dx * py - dy * px != 0)
        continue;
      // t grows along the edge from 0 at its start to length, which holds the squared length, at
      // its end. For the edge (0, 0) to (4, 0) length is 16 and the vertex (1, 0) gives t = 4, so
      // the edge is cut into (0, 0) to (1, 0) and (1, 0) to (4, 0).
      const Wide t = px * dx + py * dy;
      if (t > 0 && t < length)
        inside.push_back({t, p});
    }
    if (inside.empty()) {
      split.push_back(e);
      continue;
    }
    std::sort(inside.begin(), inside.end(),
              [](const auto& l, const auto& r) { return l.first < r.first; });
    GridPoint from = a;
    for (const auto& [t, p] : inside) {
      split.push_back({from, p});
      from = p;
    }
    split.push_back({from, b});
  }
  return split;
}

} // namespace

QPainterPath normalizedSelectionPath(const QPainterPath& path) {
  SubpathReader reader;
  reader.read(path);
  if (reader.abandoned || reader.pointCount < 1)
    return path;

  const std::vector<GridEdge> edges = splitAtVertices(reader.edges);
  QHash<GridEdge, int> counts;
  counts.reserve(qsizetype(edges.size()));
  bool cancelled = false;
  for (const GridEdge& e : edges) {
    // Two squares side by side with the same winding run along their shared side in opposite
    // directions, so both copies vanish and the outer boundary remains. Edges repeated in the same
    // direction are counted instead, which keeps a doubled winding.
    auto reverse = counts.find({e.to, e.from});
    if (reverse != counts.end() && reverse.value() >= 1) {
      --reverse.value();
      cancelled = true;
      continue;
    }
    ++counts[e];
  }
  // Returning the original here also spares its points from being rounded to the grid.
  if (!cancelled)
    return path;

  // The loops are traced from the edges left in sorted order, never in the
  // hash's order, so the result depends on those edges alone: not on the
  // hash seed nor on the order the subpaths came in.
  std::vector<GridEdge> left;
  left.reserve(edges.size());
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    left.insert(left.end(), size_t(it.value()), it.key());
  std::sort(left.begin(), left.end());

  QHash<GridPoint, std::vector<GridPoint>> outgoing;
  outgoing.reserve(qsizetype(left.size()));
  std::vector<GridPoint> starts;
  for (const GridEdge& e : left) {
    // left is sorted by starting point, so equal starts are adjacent and comparing with the last
    // one is enough to avoid duplicates.
    if (starts.empty() || !(starts.back() == e.from))
      starts.push_back(e.from);
    outgoing[e.from].push_back(e.to);
  }

  QPainterPath result = reader.kept;
  // The path of curved subpaths still has QPainterPath's default odd-even rule, so the winding
  // rule must be set here.
  result.setFillRule(Qt::WindingFill);
  std::vector<GridPoint> loop;
  for (const GridPoint& s : starts) {
    // The iterator stays valid throughout the tracing, which shortens the lists but adds or
    // removes no key.
    const auto startList = outgoing.find(s);
    while (!startList->empty()) {
      GridPoint next = startList->back();
      startList->pop_back();
      loop.assign(1, s);
      GridPoint current = next;
      // The polygons are closed and each cancelled pair takes one incoming and one outgoing edge
      // from both its ends, so every vertex has as many edges in as out. A walk that has left s
      // can therefore go on until it returns there. Each edge is popped as it is used, so none is
      // drawn twice.
      while (!(current == s)) {
        const auto list = outgoing.find(current);
        if (list == outgoing.end() || list->empty())
          break;
        next = list->back();
        list->pop_back();
        loop.push_back(current);
        current = next;
      }
      // Fewer than three points enclose no area, so such a loop is not drawn.
      if (loop.size() <= 2)
        continue;
      result.moveTo(fromSelectionGrid(loop[0].x), fromSelectionGrid(loop[0].y));
      for (size_t k = 1; k < loop.size(); ++k)
        result.lineTo(fromSelectionGrid(loop[k].x), fromSelectionGrid(loop[k].y));
      result.closeSubpath();
    }
  }
  return result;
}

} // namespace velmora
