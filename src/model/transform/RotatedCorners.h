// rotatedCorners: the corners of a rectangle turned about its centre.
#pragma once

#include <QPointF>
#include <QRectF>

#include <array>

namespace velmora {

/// The four corners of `rect` (document pixels) turned clockwise on screen by
/// `rotation` degrees (taken modulo 360) about its centre, in the order
/// top-left, top-right, bottom-right, bottom-left of the unturned rectangle.
std::array<QPointF, 4> rotatedCorners(const QRectF& rect, double rotation);

/// The smallest axis-aligned rectangle holding the points.
QRectF boundingBox(const std::array<QPointF, 4>& points);

} // namespace velmora
