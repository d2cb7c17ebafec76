// ShapeDraft: the shape being dragged out on the canvas.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"

#include <QPointF>
#include <QRectF>

#include <cmath>
#include <optional>
#include <utility>

namespace velmora {

/// The shape's kind and rectangle in document pixels with the style it will
/// be drawn in. A line runs from `anchor` (where the drag began) to `end`.
struct ShapeDraft {
  ShapeKind kind = ShapeKind::rectangle;
  QRectF rect;
  double cornerRadius = 0;
  bool smoothing = false;
  ShapeLineStyle lineStyle = ShapeLineStyle::solid;
  ShapeLineCap lineCap = ShapeLineCap::square;
  QPointF anchor;
  /// Where a line ends; absent until the drag has moved.
  std::optional<QPointF> end;

  /// A line draft's start and end for drawing at `lineWidth`: both moved by
  /// the fraction of half the width, so that an odd width's edges fall on
  /// pixel edges. Absent for other kinds and for a line without an end.
  std::optional<std::pair<QPointF, QPointF>> line(double lineWidth) const {
    if (kind != ShapeKind::line || !end)
      return std::nullopt;
    const double f = lineWidth / 2 - std::floor(lineWidth / 2);
    const QPointF shift(std::isfinite(f) ? f : 0, std::isfinite(f) ? f : 0);
    return std::pair{anchor + shift, *end + shift};
  }

  friend bool operator==(const ShapeDraft&, const ShapeDraft&) = default;
};

} // namespace velmora
