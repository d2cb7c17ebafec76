/*
 * Works out what a pointer drag makes of a placement or a distort quad. `resize` and
 * `draggedCorners` both start from the state saved when the drag began and apply the whole travel
 * since then, so repeated calls do not add up errors and releasing a modifier key undoes its
 * effect.
 */
#include "model/transform/TransformDrag.h"

#include "model/transform/TurnAngle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

/// The pointer's travel; with Shift only along the dominant axis (a tie
/// moves horizontally).
static QPointF travel(QPointF start, QPointF pointer, bool shift) {
  const QPointF delta = pointer - start;
  if (!shift)
    return delta;
  if (std::abs(delta.y()) <= std::abs(delta.x()))
    return {delta.x(), 0};
  return {0, delta.y()};
}

// `handle` indexes the unit point table unchecked, so the caller must keep it within 0 to 7.
static LayerTransform resizedByHandle(const LayerTransform& p, int handle, bool proportional,
                                      bool fromCentre, QPointF travelled) {
  const auto [s, c] = turnSinCos(p.rotation);
  const double w = p.size.width(), h = p.size.height();
  const auto [ux, uy] = transformHandleUnitPoints[handle];
  // The anchor stays put: the point opposite the handle, or the centre. About the centre the
  // pointer spans only half the size, hence the factor 2.
  const double ax = fromCentre ? 0.5 : 1 - ux;
  const double ay = fromCentre ? 0.5 : 1 - uy;
  const double m = fromCentre ? 2 : 1;

  const QPointF anchor = p.unitPoint(ax, ay);
  const QPointF e = p.unitPoint(ux, uy) + travelled - anchor;
  // Turns the anchor-to-handle vector back into the rectangle's own axes.
  const double lx = m * (c * e.x() + s * e.y());
  const double ly = m * (c * e.y() - s * e.x());
  // Negative once the handle passes the anchor: dragging the right edge of an unturned, 100 wide
  // box 150 to the left gives −50, so width 50 and a toggled flipX.
  const double signedW = ux == 0.5 ? w : (2 * ux - 1) * lx;
  const double signedH = uy == 0.5 ? h : (2 * uy - 1) * ly;

  // `!(x >= 1)` also catches NaN.
  double nw = std::abs(signedW), nh = std::abs(signedH);
  if (!(nw >= 1))
    nw = 1;
  if (!(nh >= 1))
    nh = 1;
  if (proportional) {
    double g;
    if (ux == 0.5)
      g = nh / h;
    else if (uy == 0.5)
      g = nw / w;
    else
      g = std::max(1 / std::min(w, h), (w * signedW + h * signedH) / (w * w + h * h));
    nw = w * g;
    nh = h * g;
  }

  LayerTransform result = p;
  if (signedW < 0)
    result.flipX = !result.flipX;
  if (signedH < 0)
    result.flipY = !result.flipY;
  // Steps from the anchor to the new centre, mirrored if the handle crossed over, then turned into
  // document axes.
  const double zx = (signedW < 0 ? -1 : 1) * (0.5 - ax) * nw;
  const double zy = (signedH < 0 ? -1 : 1) * (0.5 - ay) * nh;
  const QPointF centre = anchor + QPointF(zx * c - zy * s, zx * s + zy * c);
  result.origin = centre - QPointF(nw / 2, nh / 2);
  result.size = {nw, nh};
  return result;
}

LayerTransform TransformDrag::resize(bool ratioLocked, bool shift, bool option,
                                     QPointF pointer) const {
  LayerTransform result = original;
  switch (mode.kind) {
  case Mode::Kind::resize:
    if (mode.handle < 0 || mode.handle > 7)
      return original;
    result = resizedByHandle(original, mode.handle, ratioLocked != shift, option, pointer - start);
    break;
  case Mode::Kind::move:
    result.origin += travel(start, pointer, shift);
    break;
  case Mode::Kind::rotate: {
    const QPointF c = original.center();
    // The difference may jump by a full turn, which is harmless: from 170 to −170 degrees gives
    // −340, the same turn as 20.
    const double turned = std::atan2(pointer.y() - c.y(), pointer.x() - c.x()) -
                          std::atan2(start.y() - c.y(), start.x() - c.x());
    result.rotation = original.rotation + turned * 180 / std::numbers::pi;
    // Snaps the final angle, not the amount turned: 52 becomes 45.
    if (shift)
      result.rotation = std::round(result.rotation / 15) * 15;
    break;
  }
  case Mode::Kind::distort:
    return original;
  }
  return result.isValid() ? result : original;
}

std::optional<std::array<QPointF, 4>> TransformDrag::draggedCorners(bool shift,
                                                                    QPointF pointer) const {
  if (!originalCorners)
    return std::nullopt;
  const QPointF delta = travel(start, pointer, shift);
  std::array<QPointF, 4> corners = *originalCorners;
  switch (mode.kind) {
  case Mode::Kind::distort: {
    const int k = mode.handle;
    if (k < 0 || k > 7)
      return corners;
    if (k % 2 == 0) {
      corners[k / 2] += delta;
    } else {
      // Edge handle 7 moves corners 3 and 0, hence the wrap.
      corners[(k - 1) / 2] += delta;
      corners[((k - 1) / 2 + 1) % 4] += delta;
    }
    return corners;
  }
  case Mode::Kind::move:
    for (QPointF& corner : corners)
      corner += delta;
    return corners;
  case Mode::Kind::resize:
  case Mode::Kind::rotate:
    break;
  }
  return std::nullopt;
}

} // namespace velmora
