/*
 * Computes the corners of a turned rectangle and the upright box around four points.
 */
#include "model/transform/RotatedCorners.h"

#include "model/transform/TurnAngle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

std::array<QPointF, 4> rotatedCorners(const QRectF& rect, double rotation) {
  const TurnSinCos turn = turnSinCos(rotation);
  const double s = turn.sin, c = turn.cos;
  const QPointF mid = rect.center();
  const double hw = rect.width() / 2, hh = rect.height() / 2;
  // With y pointing down this turns clockwise on screen: at 90 degrees the offset (1, 0) becomes
  // (0, 1), so right turns into down.
  const auto turned = [&](double dx, double dy) {
    return QPointF(mid.x() + dx * c - dy * s, mid.y() + dx * s + dy * c);
  };
  return {turned(-hw, -hh), turned(hw, -hh), turned(hw, hh), turned(-hw, hh)};
}

QRectF boundingBox(const std::array<QPointF, 4>& points) {
  // Starting from the first point rather than 0 keeps the origin out of the box.
  double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

} // namespace velmora
