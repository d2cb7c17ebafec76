/*
 * Builds shape outlines as painter paths and fills line shapes into a context. Unusable geometry
 * gives an empty path instead of an error, and drawShapeLine then draws nothing. The paths carry
 * the winding fill rule, so a caller can fill them as they are.
 */
#include "render/ShapeDrawing.h"

#include "render/DrawingContext.h"

#include <QColor>
#include <QList>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace velmora {

/// How far along each side a continuous corner of radius r begins, in r.
static constexpr double continuousReach = 1.528;
/// Where a continuous corner's control points lie, as a share of its reach
/// from the corner point.
static constexpr double continuousControl = 0.35;

static bool isFinitePoint(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

/// A rectangle whose corners start `reach` from each corner point and bend
/// through control points `control` from it.
static QPainterPath cornerPath(const QRectF& r, double reach, double control) {
  // Runs from the top edge through the right, bottom and left sides, with one cubic curve per
  // corner. `reach` must not exceed half the shorter side, or the straight pieces would run
  // backwards; shapePath keeps to this.
  QPainterPath path;
  path.moveTo(r.left() + reach, r.top());
  path.lineTo(r.right() - reach, r.top());
  path.cubicTo(r.right() - control, r.top(), r.right(), r.top() + control, r.right(),
               r.top() + reach);
  path.lineTo(r.right(), r.bottom() - reach);
  path.cubicTo(r.right(), r.bottom() - control, r.right() - control, r.bottom(), r.right() - reach,
               r.bottom());
  path.lineTo(r.left() + reach, r.bottom());
  path.cubicTo(r.left() + control, r.bottom(), r.left(), r.bottom() - control, r.left(),
               r.bottom() - reach);
  path.lineTo(r.left(), r.top() + reach);
  path.cubicTo(r.left(), r.top() + control, r.left() + control, r.top(), r.left() + reach, r.top());
  path.closeSubpath();
  return path;
}

QPainterPath shapePath(bool smoothing, ShapeKind kind, const QRectF& rect, double cornerRadius) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  // A rectangle dragged up or to the left has negative sizes, which normalizing turns positive
  // before the empty test.
  const QRectF r = rect.normalized();
  if (r.isEmpty() || !isFinitePoint(r.topLeft()) || !isFinitePoint(r.bottomRight()))
    return path;
  if (kind == ShapeKind::ellipse) {
    path.addEllipse(r);
    return path;
  }
  const double half = std::min(r.width(), r.height()) / 2;
  const double radius = std::isfinite(cornerRadius) ? std::clamp(cornerRadius, 0.0, half) : 0.0;
  if (radius <= 0) {
    path.addRect(r);
    return path;
  }
  if (!smoothing) {
    path.addRoundedRect(r, radius, radius);
    return path;
  }
  // A radius of 10 on a large rectangle gives a reach of 15.28 and control points 5.348 from the
  // corner. On a 100 × 40 rectangle with radius 20, the reach is held at 20 instead of 30.56, so
  // curves on the short sides meet without overlapping.
  const double reach = std::min(radius * continuousReach, half);
  path = cornerPath(r, reach, reach * continuousControl);
  // The assignment above replaced the whole path, its fill rule included, so the rule has to be
  // set again.
  path.setFillRule(Qt::WindingFill);
  return path;
}

QPainterPath shapeLinePath(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end,
                           double width) {
  // Written as a negated comparison so that a NaN width is rejected as well.
  if (!(width > 0) || !std::isfinite(width) || !isFinitePoint(start) || !isFinitePoint(end))
    return {};
  QPainterPath line;
  line.moveTo(start);
  line.lineTo(end);
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(cap == ShapeLineCap::round ? Qt::RoundCap : Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  // Dash lengths count line widths, as the stroker measures them.
  switch (style) {
  case ShapeLineStyle::solid:
    break;
  case ShapeLineStyle::dotted:
    stroker.setDashPattern(QList<qreal>{1, 1});
    break;
  case ShapeLineStyle::dashed:
    // At width 4 this is 12 on and 8 off. The caps then add 2 at both ends of a dash, so dashes
    // look 16 long with gaps of 4.
    stroker.setDashPattern(QList<qreal>{3, 2});
    break;
  case ShapeLineStyle::longDash:
    stroker.setDashPattern(QList<qreal>{7, 2});
    break;
  }
  QPainterPath area = stroker.createStroke(line);
  area.setFillRule(Qt::WindingFill);
  return area;
}

void drawShapeLine(ShapeLineStyle style, ShapeLineCap cap, QPointF start, QPointF end, double width,
                   const QColor& color, DrawingContext& context) {
  const QPainterPath area = shapeLinePath(style, cap, start, end, width);
  if (!area.isEmpty())
    context.fillPath(area, color);
}

} // namespace velmora
