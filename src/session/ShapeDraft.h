// ShapeDraft: the shape being dragged out on the canvas.
#pragma once

#include "model/ShapeKind.h"
#include "model/ShapeLineCap.h"
#include "model/ShapeLineStyle.h"

#include <QRectF>

namespace velmora {

/// The shape's kind and rectangle in document pixels with the style it will
/// be drawn in.
struct ShapeDraft {
  ShapeKind kind = ShapeKind::rectangle;
  QRectF rect;
  double cornerRadius = 0;
  bool smoothing = false;
  ShapeLineStyle lineStyle = ShapeLineStyle::solid;
  ShapeLineCap lineCap = ShapeLineCap::square;

  friend bool operator==(const ShapeDraft&, const ShapeDraft&) = default;
};

} // namespace velmora
