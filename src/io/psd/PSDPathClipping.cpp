#include "io/psd/PSDPathClipping.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

namespace {

/// How many times a curve is halved at most while it is cut: far below a
/// pixel for any path a file can hold.
constexpr int deepestClipSplit = 48;

/// One segment of a subpath: a straight line, or a cubic curve.
struct ClipSegment {
  QPointF from, c1, c2, to;
  bool curve = false;
};

/// The subpaths of a path: each its start, its segments and whether it ends
/// where it starts.
struct ClipSubpath {
  QPointF start;
  std::vector<ClipSegment> segments;
};

std::vector<ClipSubpath> clipSubpathsOf(const QPainterPath& path) {
  std::vector<ClipSubpath> subpaths;
  QPointF at;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QPointF point(e.x, e.y);
    if (e.isMoveTo() || subpaths.empty()) {
      subpaths.push_back({point, {}});
      at = point;
      if (e.isMoveTo())
        continue;
    }
    if (e.isCurveTo() && i + 2 < path.elementCount()) {
      const QPainterPath::Element second = path.elementAt(i + 1);
      const QPainterPath::Element end = path.elementAt(i + 2);
      const QPointF to(end.x, end.y);
      subpaths.back().segments.push_back({at, point, QPointF(second.x, second.y), to, true});
      at = to;
      i += 2;
      continue;
    }
    subpaths.back().segments.push_back({at, at, point, point, false});
    at = point;
  }
  return subpaths;
}

/// The box of a segment's points (its control points bound a curve); unlike
/// QRectF, a box of no width or height still counts.
struct ClipBox {
  double left, top, right, bottom;
};

ClipBox clipBoxOf(const ClipSegment& s) {
  ClipBox box{s.from.x(), s.from.y(), s.from.x(), s.from.y()};
  for (const QPointF& p : {s.c1, s.c2, s.to}) {
    box.left = std::min(box.left, p.x());
    box.right = std::max(box.right, p.x());
    box.top = std::min(box.top, p.y());
    box.bottom = std::max(box.bottom, p.y());
  }
  return box;
}

ClipBox clipBoxOf(const QRectF& r) {
  return {r.left(), r.top(), r.right(), r.bottom()};
}

bool clipBoxWithin(const ClipBox& inner, const ClipBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

bool clipBoxesMeet(const ClipBox& a, const ClipBox& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

ClipBox grownClipBox(const ClipBox& box, double x, double y) {
  return {box.left - x, box.top - y, box.right + x, box.bottom + y};
}

/// Whether every segment of `subpath` lies within `box`.
bool clipSubpathWithin(const ClipSubpath& subpath, const ClipBox& box) {
  if (!clipBoxWithin({subpath.start.x(), subpath.start.y(), subpath.start.x(), subpath.start.y()},
                     box))
    return false;
  return std::all_of(subpath.segments.begin(), subpath.segments.end(),
                     [&](const ClipSegment& s) { return clipBoxWithin(clipBoxOf(s), box); });
}

void appendClipSegment(QPainterPath& out, const ClipSegment& s) {
  if (s.curve)
    out.cubicTo(s.c1, s.c2, s.to);
  else
    out.lineTo(s.to);
}

/// The two halves of a curve, split at its middle parameter.
std::pair<ClipSegment, ClipSegment> halvedClipCurve(const ClipSegment& s) {
  const QPointF a = (s.from + s.c1) / 2, b = (s.c1 + s.c2) / 2, c = (s.c2 + s.to) / 2;
  const QPointF ab = (a + b) / 2, bc = (b + c) / 2;
  const QPointF middle = (ab + bc) / 2;
  return {{s.from, a, ab, middle, true}, {middle, bc, c, s.to, true}};
}

/// The line from `s.from` to `s.to` at parameter `t`.
QPointF clipLinePoint(const ClipSegment& s, double t) {
  if (t <= 0)
    return s.from;
  if (t >= 1)
    return s.to;
  return s.from + (s.to - s.from) * t;
}

/// The parameters between which the line of `s` lies within `box`
/// (Liang–Barsky); none when it misses the box.
std::optional<std::pair<double, double>> clipLineWithin(const ClipSegment& s, const ClipBox& box) {
  double t0 = 0, t1 = 1;
  const double dx = s.to.x() - s.from.x();
  const double dy = s.to.y() - s.from.y();
  const auto edge = [&](double p, double q) {
    if (p == 0)
      return q >= 0;
    const double t = q / p;
    if (p < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    return t0 <= t1;
  };
  if (edge(-dx, s.from.x() - box.left) && edge(dx, box.right - s.from.x()) &&
      edge(-dy, s.from.y() - box.top) && edge(dy, box.bottom - s.from.y()))
    return std::pair(t0, t1);
  return std::nullopt;
}

/// A piece of a subpath as cut for a stroke: drawn, or left out.
struct StrokePiece {
  ClipSegment segment;
  bool kept;
};

/// Cuts `s` into pieces kept (within `far`, or small and meeting `near`)
/// and pieces left out (missing `near`).
void cutForStroke(const ClipSegment& s, const ClipBox& near, const ClipBox& far, int depth,
                  std::vector<StrokePiece>& pieces) {
  if (!s.curve) {
    const std::optional<std::pair<double, double>> within = clipLineWithin(s, far);
    if (!within) {
      pieces.push_back({s, false});
      return;
    }
    const QPointF a = clipLinePoint(s, within->first);
    const QPointF b = clipLinePoint(s, within->second);
    if (within->first > 0)
      pieces.push_back({{s.from, s.from, a, a, false}, false});
    pieces.push_back({{a, a, b, b, false}, true});
    if (within->second < 1)
      pieces.push_back({{b, b, s.to, s.to, false}, false});
    return;
  }
  const ClipBox box = clipBoxOf(s);
  if (!clipBoxesMeet(box, near)) {
    pieces.push_back({s, false});
    return;
  }
  if (depth == 0 || clipBoxWithin(box, far)) {
    pieces.push_back({s, true});
    return;
  }
  const auto [first, second] = halvedClipCurve(s);
  cutForStroke(first, near, far, depth - 1, pieces);
  cutForStroke(second, near, far, depth - 1, pieces);
}

/// Which of the three bands of `low` … `high` the span `a` … `b` lies in
/// (0 before, 1 within, 2 after), or -1 when it crosses a bound.
int clipBandOf(double a, double b, double low, double high) {
  if (b <= low)
    return 0;
  if (a >= high)
    return 2;
  if (a >= low && b <= high)
    return 1;
  return -1;
}

QPointF clampedToClipBox(QPointF p, const ClipBox& box) {
  return QPointF(std::clamp(p.x(), box.left, box.right), std::clamp(p.y(), box.top, box.bottom));
}

/// Appends `s` with every point moved to the nearest point of `box`: a
/// part within one of the nine regions the box's edges make moves by one
/// affine map there, so its control points move with it; a part outside
/// the box then lies along an edge or on a corner, where a line does as well.
void appendClampedForFill(QPainterPath& out, const ClipSegment& s, const ClipBox& box, int depth) {
  if (!s.curve) {
    std::vector<double> cuts{0, 1};
    const auto crossing = [&](double from, double to, double at) {
      if ((from < at && to > at) || (from > at && to < at))
        cuts.push_back((at - from) / (to - from));
    };
    crossing(s.from.x(), s.to.x(), box.left);
    crossing(s.from.x(), s.to.x(), box.right);
    crossing(s.from.y(), s.to.y(), box.top);
    crossing(s.from.y(), s.to.y(), box.bottom);
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t i = 1; i < cuts.size(); ++i) {
      const QPointF to = clampedToClipBox(clipLinePoint(s, cuts[i]), box);
      if (to != out.currentPosition())
        out.lineTo(to);
    }
    return;
  }
  const ClipBox hull = clipBoxOf(s);
  const int column = clipBandOf(hull.left, hull.right, box.left, box.right);
  const int row = clipBandOf(hull.top, hull.bottom, box.top, box.bottom);
  if (column == 1 && row == 1) {
    out.cubicTo(s.c1, s.c2, s.to);
    return;
  }
  if (column >= 0 && row >= 0) {
    const QPointF to = clampedToClipBox(s.to, box);
    if (to != out.currentPosition())
      out.lineTo(to);
    return;
  }
  if (depth == 0) {
    out.cubicTo(clampedToClipBox(s.c1, box), clampedToClipBox(s.c2, box),
                clampedToClipBox(s.to, box));
    return;
  }
  const auto [first, second] = halvedClipCurve(s);
  appendClampedForFill(out, first, box, depth - 1);
  appendClampedForFill(out, second, box, depth - 1);
}

} // namespace

double PSDPathClipping::strokeReach(double pen, double miterLimit) {
  return pen * (std::max(miterLimit, 1.0) + 1) / 2 + 2;
}

QPainterPath PSDPathClipping::strokedPart(const QPainterPath& path, const QRectF& canvas,
                                          double reach) {
  const ClipBox near = grownClipBox(clipBoxOf(canvas), reach, reach);
  const ClipBox far = grownClipBox(near, reach, reach);
  if (!std::isfinite(reach) || clipBoxWithin(clipBoxOf(path.controlPointRect()), far))
    return path;
  QPainterPath cut;
  cut.setFillRule(path.fillRule());
  for (const ClipSubpath& subpath : clipSubpathsOf(path)) {
    if (clipSubpathWithin(subpath, far)) {
      cut.moveTo(subpath.start);
      for (const ClipSegment& s : subpath.segments)
        appendClipSegment(cut, s);
      continue;
    }
    std::vector<StrokePiece> pieces;
    for (const ClipSegment& s : subpath.segments)
      cutForStroke(s, near, far, deepestClipSplit, pieces);
    // A closed subpath cut somewhere starts after its first cut, so that
    // its start keeps its join.
    const bool closed = !subpath.segments.empty() && subpath.segments.back().to == subpath.start;
    const auto firstLeftOut =
        std::find_if(pieces.begin(), pieces.end(), [](const StrokePiece& p) { return !p.kept; });
    if (closed && firstLeftOut != pieces.end())
      std::rotate(pieces.begin(), firstLeftOut, pieces.end());
    bool drawing = false;
    for (const StrokePiece& piece : pieces) {
      if (!piece.kept) {
        drawing = false;
        continue;
      }
      if (!drawing)
        cut.moveTo(piece.segment.from);
      drawing = true;
      appendClipSegment(cut, piece.segment);
    }
  }
  return cut;
}

QPainterPath PSDPathClipping::filledPart(const QPainterPath& path, const QRectF& canvas) {
  const ClipBox whole = clipBoxOf(canvas);
  const ClipBox near =
      grownClipBox(whole, std::max(canvas.width(), 1.0), std::max(canvas.height(), 1.0));
  if (clipBoxWithin(clipBoxOf(path.controlPointRect()), near))
    return path;
  const ClipBox box = grownClipBox(whole, 2, 2);
  QPainterPath cut;
  cut.setFillRule(path.fillRule());
  for (const ClipSubpath& subpath : clipSubpathsOf(path)) {
    cut.moveTo(clampedToClipBox(subpath.start, box));
    for (const ClipSegment& s : subpath.segments)
      appendClampedForFill(cut, s, box, deepestClipSplit);
    // The fill closes the subpath with a line, which moves as well.
    if (const QPointF end = subpath.segments.empty() ? subpath.start : subpath.segments.back().to;
        end != subpath.start)
      appendClampedForFill(cut, {end, end, subpath.start, subpath.start, false}, box, 0);
    cut.closeSubpath();
  }
  return cut;
}

} // namespace velmora
