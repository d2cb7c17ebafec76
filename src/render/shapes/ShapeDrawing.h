// ShapeDrawing: the outlines of rectangle, ellipse and line shapes, drawn into a drawing context,
// and the bitmaps of shape layers.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"
#include "platform/PixelImage.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <variant>

class QColor;

namespace velmora {

class DrawingContext;

/// Shared rules: coordinates are pixels with y growing downwards; paths fill
/// by the non-zero winding rule; a rectangle that is empty or not finite
/// gives an empty path.

/// The outline of a rectangle or ellipse shape over `rect`: an ellipse for
/// ShapeKind::ellipse (radius and smoothing ignored), else a rectangle whose
/// corner radius is clamped to half of each side (0, less or NaN: square
/// corners). `smoothing` turns round corners into continuous ones
/// (`continuousCornerPath`).
QPainterPath shapePath(bool smoothing, ShapeKind kind, const QRectF& rect, double cornerRadius);

/// A rectangle with smoothed corners of `radius`: each corner leaves the
/// straight side on a cubic curve, turns through a circular arc of the
/// radius and joins the next side on the mirrored curve. The smoothing s is
/// min(width, height) / 2r − 1, at most 0.6; each corner begins r·(1 + s)
/// from its vertex. Without room for any smoothing (s ≤ 0) it is the
/// ordinary rounded rectangle.
QPainterPath continuousCornerPath(const QRectF& rect, double radius);

/// The area a line shape covers, in two parts that never overlap: `stroke`,
/// the stroked segments, and `dots`, the round dots of a round-capped dash
/// pattern (or of a round line of length 0).
struct ShapeLineArea {
  QPainterPath stroke;
  QPainterPath dots;

  bool isEmpty() const { return stroke.isEmpty() && dots.isEmpty(); }
  bool contains(QPointF point) const { return stroke.contains(point) || dots.contains(point); }
};

/// The line from `start` to `end` at `width` with the style's dashes (on and
/// off lengths in widths: dotted 1, 1; dashed 3, 2; long dash 7, 2).
/// Measured along an axis from w/2 before `start` to w/2 after `end`:
/// - square cap: the butt-capped line stretched by w/2 at both ends, its
///   dashes counted from the stretched start;
/// - round cap: each "on" interval [u, v] of the axis is a round-capped
///   segment covering exactly [u, v], or a dot of diameter w at its middle
///   when it is too short for one; a solid line of length 0 is a dot.
/// A zero-length line runs along x. Only the dashes that can reach `clip`,
/// when given, are built. Empty for a width that is not positive and finite
/// or points that are not finite.
ShapeLineArea shapeLinePath(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end,
                            double width, const std::optional<QRectF>& clip = std::nullopt);

/// Fills the line `shapeLinePath` describes into `context` with `color`:
/// the strokes, then the dots.
void drawShapeLine(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end, double width,
                   const QColor& color, DrawingContext& context);

/// How far the painted line can reach beyond the bounding box of its end
/// points: w/2, plus for a square cap on a line of some length the reach of
/// the cap's corners beyond that, rounded up (0 for an upright line).
double shapeLinePadding(ShapeLineCap cap, QPointF start, QPointF end, double width);

/// A filled rectangle or ellipse outline over the whole bitmap.
struct ShapeOutline {
  ShapeKind kind = ShapeKind::rectangle;
  double cornerRadius = 0;
  bool smoothing = false;
};

/// A line in the bitmap's pixel coordinates.
struct ShapeLine {
  ShapeLineStyle style = ShapeLineStyle::solid;
  ShapeLineCap cap = ShapeLineCap::round;
  QPointF start;
  QPointF end;
  double width = 1;
};

/// A new transparent 8-bit premultiplied sRGB bitmap of `width` × `height`
/// with `shape` drawn in the opaque colour (`red`, `green`, `blue`, each
/// clamped to 0 … 1, NaN as 0), antialiased. The one way a shape style
/// becomes pixels. Null when a side is below 1 or the bitmap cannot be made.
PixelImage renderShapeBitmap(int width, int height, double red, double green, double blue,
                             const std::variant<ShapeOutline, ShapeLine>& shape);

} // namespace velmora
