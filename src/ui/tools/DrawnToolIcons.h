// DrawnToolIcons: the tool icons the program draws itself instead of taking a symbol.
#pragma once

#include <QColor>
#include <QRectF>

#include <array>

class QPainter;

namespace velmora {

/// Each painter draws its icon in `ink` into `frame` (the tool rail gives an
/// 18 × 18-point frame) and leaves the painter's state as it found it.

/// The polygonal lasso: a six-sided outline with a knotted rope, on an
/// 18-unit grid of frame width ÷ 18 in both directions, stroked 1.4 units
/// with round caps and joins.
void paintPolygonalLassoToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink);

/// Object selection: four corner marks stroked 1.6 units and a filled
/// pointer arrow, on the same 18-unit grid.
void paintObjectSelectionToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink);

/// The clone stamp: a knob, a stem, a body and a base plate filled as one
/// shape, stretched to the frame.
void paintCloneStampToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink);

/// The gradient tool: a ramp dithered to one bit (gradientIconPattern) in a
/// rounded outline, inside the frame inset by 1 point.
void paintGradientToolIcon(QPainter& painter, const QRectF& frame, const QColor& ink);

/// 16 rows of 16 cells: a left-to-right ramp of c ÷ 15 dithered to one bit
/// with Floyd–Steinberg error diffusion; a cell is set at 0.5 or above. Made
/// on first use and kept.
using GradientIconPattern = std::array<std::array<bool, 16>, 16>;
const GradientIconPattern& gradientIconPattern();

} // namespace velmora
