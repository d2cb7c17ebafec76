// PSDPathClipping: the part of a vector path that can show on the canvas, cut before it is drawn.
#pragma once

#include <QPainterPath>
#include <QRectF>

namespace velmora {

/// The rasteriser walks every edge of a path whole in each band of rows it
/// draws, however little of the edge lies on the image: a knot millions of
/// pixels off the canvas costs seconds. These cut a path to what can show on
/// a canvas, so that the cut path draws on the canvas exactly what the whole
/// path draws, and the edges left reach at most a few pen widths beyond it.
/// A path that stays near the canvas comes back unchanged. Pure functions,
/// any thread.
class PSDPathClipping {
public:
  /// How far beyond its line a stroke of `pen` reaches, its antialiased edge
  /// and miter joins (at most `miterLimit` pen widths long) included.
  static double strokeReach(double pen, double miterLimit);

  /// The parts of `path` whose stroke, reaching `reach` beyond them, can
  /// meet `canvas`. Unchanged when the path lies within `canvas` grown by
  /// twice `reach`; else each subpath is cut where it leaves that area, and
  /// the parts beyond it are left out, their caps and joins off the canvas.
  /// A closed subpath cut keeps the join at its start.
  static QPainterPath strokedPart(const QPainterPath& path, const QRectF& canvas, double reach);

  /// `path` as filled (any fill rule, each subpath closed). Unchanged when
  /// the path lies within `canvas` grown by its own width and height on each
  /// side; else every point of it beyond `canvas` grown by 2 pixels moves to
  /// the nearest point of that rectangle, which keeps the winding number of
  /// every point inside it, and so the fill on the canvas.
  static QPainterPath filledPart(const QPainterPath& path, const QRectF& canvas);
};

} // namespace velmora
