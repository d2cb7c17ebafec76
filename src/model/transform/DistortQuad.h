// DistortQuad: the geometry of perspective distortion: quads, their tests and the square-to-quad
// map.
#pragma once

#include "model/transform/LayerTransform.h"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <array>
#include <span>

namespace velmora {

/// Four document points in the order of the rectangle they came from:
/// top-left, top-right, bottom-right, bottom-left.
using DistortQuad = std::array<QPointF, 4>;

/// Exactly four points, every coordinate finite and within ±1,000,000, and
/// both halves along the diagonal p0–p2 with an area (|cross| > 0.01). A
/// concave quad passes.
bool isValidDistortQuad(std::span<const QPointF> points);

/// A valid quad whose four turns all have the same sign and |turn| > 0.01;
/// either winding passes.
bool isConvexDistortQuad(std::span<const QPointF> points);

/// The quad corners on which the image's top-left, top-right, bottom-right
/// and bottom-left pixels land when its placement is flipped as given.
DistortQuad imageOrderedCorners(const DistortQuad& quad, bool flipX, bool flipY);

/// The projective map of the unit square onto a quad: (u, v) goes to
/// ((a·u + b·v + c) / w, (d·u + e·v + f) / w) with w = g·u + h·v + 1, taking
/// (0, 0) to p0, (1, 0) to p1, (1, 1) to p2 and (0, 1) to p3.
struct SquareToQuadMap {
  double a = 1, b = 0, c = 0, d = 0, e = 1, f = 0, g = 0, h = 0;
  QPointF operator()(double u, double v) const;
  QPointF operator()(QPointF unit) const { return (*this)(unit.x(), unit.y()); }
};

/// The map of the unit square onto `quad`; affine for a parallelogram (and
/// when the perspective terms cannot be solved).
SquareToQuadMap squareToQuadMap(const DistortQuad& quad);

/// The quad an inner rectangle takes when the unit square of the outer one
/// (as placed, its flips ignored) is mapped onto `quad`.
DistortQuad mappedQuadCorners(const LayerTransform& inner, const LayerTransform& outer,
                              const DistortQuad& quad);

/// `path` carried into the quad: each point goes through `inversePlacement`
/// (document to the pixels the path outlines), is divided by the pixel size
/// to the unit square, mirrored along a flipped axis and mapped by `map`.
/// Control points are mapped like end points; subpaths stay closed.
QPainterPath distortedPath(const QPainterPath& path, const QTransform& inversePlacement,
                           double pixelWidth, double pixelHeight, bool flipX, bool flipY,
                           const SquareToQuadMap& map);

} // namespace velmora
