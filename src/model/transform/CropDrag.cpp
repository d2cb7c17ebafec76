#include "model/transform/CropDrag.h"

#include "model/transform/CropRect.h"
#include "model/transform/LayerTransform.h"
#include "model/transform/TransformDrag.h"

#include <cmath>

namespace velmora {

QRectF CropDrag::rect(QPointF pointer, std::optional<double> ratio, bool fromCenter) const {
  QRectF result = original;
  switch (mode.kind) {
  case Mode::Kind::resize: {
    if (mode.handle < 0 || mode.handle > 7)
      break;
    LayerTransform box;
    box.origin = original.topLeft();
    box.size = original.size();
    const TransformDrag drag{box, start, TransformDrag::Mode::resize(mode.handle), std::nullopt};
    const LayerTransform resized = drag.resize(ratio.has_value(), false, fromCenter, pointer);
    result = QRectF(resized.origin, resized.size);
    break;
  }
  case Mode::Kind::move:
    result = original.translated(pointer - start);
    break;
  case Mode::Kind::create: {
    QPointF d = pointer - start;
    if (ratio) {
      // The side longer against the ratio decides the other.
      if (std::abs(d.y()) * *ratio < std::abs(d.x()))
        d.setY(std::copysign(std::abs(d.x()) / *ratio, d.y()));
      else
        d.setX(std::copysign(std::abs(d.y()) * *ratio, d.x()));
    }
    const double width = std::abs(d.x()), height = std::abs(d.y());
    result = fromCenter ? QRectF(start.x() - width, start.y() - height, 2 * width, 2 * height)
                        : QRectF(start, start + d);
    break;
  }
  }
  return wholePixelCropRect(result);
}

/// The line of `lines` nearest `value` within `tolerance`; the earlier of
/// two at the same distance.
static std::optional<double> nearestLine(double value, const QList<double>& lines,
                                         double tolerance) {
  std::optional<double> best;
  double bestDistance = 0;
  for (const double line : lines) {
    const double distance = std::abs(line - value);
    if (!(distance <= tolerance))
      continue;
    if (!best || distance < bestDistance) {
      best = line;
      bestDistance = distance;
    }
  }
  return best;
}

/// The shift that lands the nearer of two edges on its nearest line; the
/// low edge on a tie, 0 when neither has one.
static double edgeShift(double low, double high, const QList<double>& lines, double tolerance) {
  const std::optional<double> lowLine = nearestLine(low, lines, tolerance);
  const std::optional<double> highLine = nearestLine(high, lines, tolerance);
  if (lowLine && highLine)
    return std::abs(*highLine - high) < std::abs(*lowLine - low) ? *highLine - high
                                                                 : *lowLine - low;
  if (lowLine)
    return *lowLine - low;
  if (highLine)
    return *highLine - high;
  return 0;
}

/// One axis of a drawn or resized rectangle, [low, high]: the edge nearer
/// `pointer` moves to its nearest line when it stays on its side of the
/// other edge; with `centre`, the axis is then made symmetric about it.
static void snapAxis(double& low, double& high, const QList<double>& lines, double tolerance,
                     double pointer, std::optional<double> centre) {
  if (std::abs(pointer - low) <= std::abs(pointer - high)) {
    if (const std::optional<double> line = nearestLine(low, lines, tolerance); line && *line < high)
      low = *line;
  } else if (const std::optional<double> line = nearestLine(high, lines, tolerance);
             line && *line > low) {
    high = *line;
  }
  if (!centre)
    return;
  const double half = *centre <= pointer ? high - *centre : *centre - low;
  if (half >= 0.5) {
    low = *centre - half;
    high = *centre + half;
  }
}

QRectF CropDrag::snapped(const QRectF& rect, const CropSnap& snap, std::optional<double> ratio,
                         bool fromCenter, QPointF pointer) const {
  const double t = snap.tolerance;
  if (!(t > 0))
    return rect;
  if (mode.kind == Mode::Kind::move) {
    const double dx = edgeShift(rect.left(), rect.right(), snap.xs, t);
    const double dy = edgeShift(rect.top(), rect.bottom(), snap.ys, t);
    return rect.translated(dx, dy);
  }
  if (ratio)
    return rect;
  bool snapsX = true, snapsY = true;
  if (mode.kind == Mode::Kind::resize) {
    if (mode.handle < 0 || mode.handle > 7)
      return rect;
    const auto [ux, uy] = transformHandleUnitPoints[mode.handle];
    snapsX = ux != 0.5;
    snapsY = uy != 0.5;
  }
  const QPointF centre = mode.kind == Mode::Kind::create ? start : original.center();
  double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
  if (snapsX)
    snapAxis(left, right, snap.xs, t, pointer.x(),
             fromCenter ? std::optional(centre.x()) : std::nullopt);
  if (snapsY)
    snapAxis(top, bottom, snap.ys, t, pointer.y(),
             fromCenter ? std::optional(centre.y()) : std::nullopt);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

} // namespace velmora
