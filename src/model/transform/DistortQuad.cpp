/*
 * Builds the projective map from the unit square to four corner points and carries rectangles and
 * outlines through it. Corners run round the quad from the top left, and the map's coefficients
 * and the turn test both rely on that order. The convexity test begins with the validity test, so
 * it indexes corners only once four are known. Building a map does not test the quad; that is a
 * separate call.
 */
#include "model/transform/DistortQuad.h"

#include "model/transform/RotatedCorners.h"

#include <cmath>

namespace velmora {

static double cross(QPointF a, QPointF b) {
  return a.x() * b.y() - a.y() * b.x();
}

bool isValidDistortQuad(std::span<const QPointF> p) {
  if (p.size() != 4)
    return false;
  for (const QPointF& point : p)
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || std::abs(point.x()) > 1e6 ||
        std::abs(point.y()) > 1e6)
      return false;
  // Each cross product is twice the area of one triangle beside the diagonal. Taking its absolute
  // value is what lets either winding, and a concave quad, through.
  return std::abs(cross(p[1] - p[0], p[2] - p[0])) > 0.01 &&
         std::abs(cross(p[2] - p[0], p[3] - p[0])) > 0.01;
}

bool isConvexDistortQuad(std::span<const QPointF> p) {
  if (!isValidDistortQuad(p))
    return false;
  int positive = 0;
  for (size_t i = 0; i < 4; ++i) {
    const double turn = cross(p[(i + 1) % 4] - p[i], p[(i + 2) % 4] - p[(i + 1) % 4]);
    if (std::abs(turn) <= 0.01)
      return false;
    // Counts the turns of one sign. The unit square in corner order gives 4, the reverse winding
    // 0; a bow tie gives 2 and a concave quad 1 or 3.
    positive += turn > 0;
  }
  return positive == 0 || positive == 4;
}

DistortQuad imageOrderedCorners(const DistortQuad& quad, bool flipX, bool flipY) {
  // Quad index of (row, column) of the corner grid.
  const auto at = [&](int row, int column) {
    // The bottom row reads 3, 2 because the corners run round the quad, not row by row. With only
    // `flipX` set, the result is corners 1, 0, 3, 2.
    static constexpr int index[2][2] = {{0, 1}, {3, 2}};
    return quad[size_t(index[row][column])];
  };
  const int row = flipY ? 1 : 0, column = flipX ? 1 : 0;
  return {at(row, column), at(row, 1 - column), at(1 - row, 1 - column), at(1 - row, column)};
}

QPointF SquareToQuadMap::operator()(double u, double v) const {
  const double w = g * u + h * v + 1;
  return {(a * u + b * v + c) / w, (d * u + e * v + f) / w};
}

SquareToQuadMap squareToQuadMap(const DistortQuad& q) {
  const double x0 = q[0].x(), y0 = q[0].y(), x1 = q[1].x(), y1 = q[1].y();
  const double x2 = q[2].x(), y2 = q[2].y(), x3 = q[3].x(), y3 = q[3].y();
  // Both sums are 0 for a parallelogram: (0,0), (2,0), (3,1), (1,1) gives 0 − 2 + 3 − 1 = 0 in x.
  // Then `g` and `h` stay 0 and w is 1 everywhere.
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  SquareToQuadMap m;
  m.g = m.h = 0;
  if (std::abs(sx) > 1e-9 || std::abs(sy) > 1e-9) {
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (std::abs(den) > 1e-12) {
      // Cramer's rule for g·dx1 + h·dx2 = sx and g·dy1 + h·dy2 = sy, the condition that (1, 1)
      // lands on p2. When `den` is too small the other three corners are still met, but (1, 1)
      // lands on p1 + p3 − p0.
      m.g = (sx * dy2 - dx2 * sy) / den;
      m.h = (dx1 * sy - sx * dy1) / den;
    }
  }
  m.a = x1 - x0 + m.g * x1;
  m.b = x3 - x0 + m.h * x3;
  m.c = x0;
  m.d = y1 - y0 + m.g * y1;
  m.e = y3 - y0 + m.h * y3;
  m.f = y0;
  return m;
}

DistortQuad mappedQuadCorners(const LayerTransform& inner, const LayerTransform& outer,
                              const DistortQuad& quad) {
  LayerTransform unflipped = outer;
  unflipped.flipX = unflipped.flipY = false;
  // A pixel size of 1 by 1 makes the unit square the source of the placement, so its inverse gives
  // the (u, v) that the map expects.
  const QTransform unitToOuter = layerPlacementTransform(unflipped, 1, 1);
  const QTransform toUnit = unitToOuter.inverted();
  const SquareToQuadMap map = squareToQuadMap(quad);
  const DistortQuad corners = rotatedCorners(QRectF(inner.origin, inner.size), inner.rotation);
  DistortQuad result;
  for (size_t i = 0; i < 4; ++i)
    result[i] = map(toUnit.map(corners[i]));
  return result;
}

QPainterPath distortedPath(const QPainterPath& path, const QTransform& inversePlacement,
                           double pixelWidth, double pixelHeight, bool flipX, bool flipY,
                           const SquareToQuadMap& map) {
  const auto carry = [&](QPointF point) {
    const QPointF pixel = inversePlacement.map(point);
    double u = pixel.x() / pixelWidth, v = pixel.y() / pixelHeight;
    if (flipX)
      u = 1 - u;
    if (flipY)
      v = 1 - v;
    return map(u, v);
  };
  QPainterPath result;
  result.setFillRule(path.fillRule());
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element element = path.elementAt(i);
    switch (element.type) {
    case QPainterPath::MoveToElement:
      result.moveTo(carry(element));
      break;
    case QPainterPath::LineToElement:
      result.lineTo(carry(element));
      break;
    case QPainterPath::CurveToElement:
      if (i + 2 < path.elementCount()) {
        // Qt stores a cubic as one CurveTo element and two data elements: two control points, then
        // the end point. All three are used here, so the index skips the data elements.
        result.cubicTo(carry(element), carry(path.elementAt(i + 1)), carry(path.elementAt(i + 2)));
        i += 2;
      }
      break;
    case QPainterPath::CurveToDataElement:
      break;
    }
  }
  return result;
}

} // namespace velmora
