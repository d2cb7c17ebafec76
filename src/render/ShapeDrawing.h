// ShapeDrawing: the outlines of rectangle, ellipse and line shapes, drawn into a drawing context.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QColor;

namespace velmora {

class DrawingContext;

/// The outline of a rectangle or ellipse shape over `rect`, to be filled by
/// the winding rule: an ellipse for ShapeKind::ellipse, else a rectangle
/// whose corner radius is clamped to half of each side (0 or less: square
/// corners). `smoothing` turns round corners into continuous ones, whose
/// curvature grows gradually from the straight sides.
QPainterPath shapePath(bool smoothing, ShapeKind kind, const QRectF& rect, double cornerRadius);

/// The area a line shape covers from `start` to `end` at `width`, with the
/// style's dashes (multiples of the width) and the cap at each dash's ends
/// (a square cap reaches half the width beyond the end). Empty for a width
/// that is not positive and finite or points that are not finite.
QPainterPath shapeLinePath(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end,
                           double width);

/// Strokes the line `shapeLinePath` describes into `context` with `color`.
void drawShapeLine(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end, double width,
                   const QColor& color, DrawingContext& context);

} // namespace velmora
