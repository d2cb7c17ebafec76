// Selection outlines built from point lists, and read back as loops, for tests.
#pragma once

#include <QPainterPath>
#include <QPointF>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace velmora::test {

using Loop = std::vector<QPointF>;

/// A closed polygon through `points`, winding fill.
inline QPainterPath polygonPath(std::initializer_list<Loop> loops) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const Loop& loop : loops) {
    path.moveTo(loop.front());
    for (size_t i = 1; i < loop.size(); ++i)
      path.lineTo(loop[i]);
    path.closeSubpath();
  }
  return path;
}

/// The rectangle (x, y, w, h) traced clockwise on screen (y downward).
inline Loop rectLoop(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

/// The rectangle (x, y, w, h) as a path.
inline QPainterPath rectPath(double x, double y, double w, double h) {
  return polygonPath({rectLoop(x, y, w, h)});
}

/// The same rectangle traced the other way round (a hole inside a clockwise loop).
inline Loop reversedRectLoop(double x, double y, double w, double h) {
  return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}};
}

/// The subpaths of a straight-edged path, each without the point that repeats
/// its start when it was closed; lone move-tos are left out.
inline std::vector<Loop> loopsOf(const QPainterPath& path) {
  std::vector<Loop> loops;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.type == QPainterPath::MoveToElement)
      loops.emplace_back();
    loops.back().push_back({e.x, e.y});
  }
  for (Loop& loop : loops)
    if (loop.size() > 1 && loop.back() == loop.front())
      loop.pop_back();
  // An empty path that was given a fill rule holds a lone move-to.
  std::erase_if(loops, [](const Loop& loop) { return loop.size() < 2; });
  return loops;
}

/// The area the path's loops enclose, holes (traced the other way) subtracted.
inline double enclosedArea(const QPainterPath& path) {
  double twice = 0;
  for (const Loop& loop : loopsOf(path))
    for (size_t i = 0; i < loop.size(); ++i) {
      const QPointF& a = loop[i];
      const QPointF& b = loop[(i + 1) % loop.size()];
      twice += a.x() * b.y() - b.x() * a.y();
    }
  return std::abs(twice) / 2;
}

} // namespace velmora::test
