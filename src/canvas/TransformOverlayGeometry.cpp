/*
 * Builds eight handle points in view coordinates, from a turned box or from four free corners, and
 * then answers pointer questions from those points. Both builders append corners at even indices
 * and edge middles at odd ones, and hit testing and arrow directions rely on that order. A
 * geometry without exactly eight handles, such as a default one, hits nothing and gets direction
 * 0.
 */
#include "canvas/TransformOverlayGeometry.h"

#include "model/transform/TurnAngle.h"

#include <QCursor>

#include <cmath>
#include <numbers>

namespace velmora {

bool operator==(const TransformOverlayGeometry& a, const TransformOverlayGeometry& b) {
  // QPointF's own == allows a small tolerance, so the coordinates are compared directly to notice
  // even the slightest move.
  const auto same = [](QPointF p, QPointF q) { return p.x() == q.x() && p.y() == q.y(); };
  if (a.handles.size() != b.handles.size() || a.showsRotation != b.showsRotation ||
      !same(a.rotationHandle, b.rotationHandle))
    return false;
  for (qsizetype i = 0; i < a.handles.size(); ++i)
    if (!same(a.handles[i], b.handles[i]))
      return false;
  return true;
}

TransformOverlayGeometry TransformOverlayGeometry::box(const LayerTransform& box,
                                                       const QTransform& documentToView) {
  const auto [s, c] = turnSinCos(box.rotation);
  const QPointF centre = box.origin + QPointF(box.size.width(), box.size.height()) / 2;
  TransformOverlayGeometry geometry;
  for (const auto& [u, v] : transformHandleUnitPoints) {
    const double dx = (u - 0.5) * box.size.width();
    const double dy = (v - 0.5) * box.size.height();
    geometry.handles.append(documentToView.map(centre + QPointF(dx * c - dy * s, dx * s + dy * c)));
  }
  // Added after mapping, so the distance does not scale with the zoom. Without a turn, s = 0 and c
  // = 1 put the knob 28 points straight up; at 90°, s = 1 and c = 0 put it 28 to the right, where
  // the top edge then lies.
  geometry.rotationHandle =
      geometry.handles[1] + QPointF(rotationKnobDistance * s, -rotationKnobDistance * c);
  geometry.showsRotation = true;
  return geometry;
}

TransformOverlayGeometry TransformOverlayGeometry::corners(const std::array<QPointF, 4>& corners,
                                                           const QTransform& documentToView) {
  TransformOverlayGeometry geometry;
  for (int i = 0; i < 4; ++i) {
    const QPointF corner = documentToView.map(corners[i]);
    const QPointF next = documentToView.map(corners[(i + 1) % 4]);
    geometry.handles.append(corner);
    geometry.handles.append((corner + next) / 2);
  }
  return geometry;
}

static double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

/// The segment from `a` to `b` has a length and passes within the tolerance of `p`.
static bool nearEdge(QPointF p, QPointF a, QPointF b, double tolerance) {
  const QPointF d = b - a;
  // This is the squared length. For a = (0, 0), b = (100, 0) and p = (30, 6) it is 10000, so t =
  // 3000 / 10000 = 0.3 and the distance is 6.
  const double length = QPointF::dotProduct(d, d);
  // The negated test turns away NaN as well as coinciding ends, before the division.
  if (!(length > 0))
    return false;
  const double t = QPointF::dotProduct(p - a, d) / length;
  return t >= 0 && t <= 1 && distance(p, a + t * d) <= tolerance;
}

std::optional<TransformDrag::Mode> TransformOverlayGeometry::hitTest(QPointF point) const {
  if (handles.size() != 8)
    return std::nullopt;
  if (showsRotation && distance(point, rotationHandle) <= hitTolerance)
    return TransformDrag::Mode::rotate();
  for (int i = 0; i < 8; ++i)
    if (distance(point, handles[i]) <= hitTolerance)
      return TransformDrag::Mode::resize(i);
  // Each edge runs between two corners and resizes as its middle handle.
  for (int corner = 0; corner < 8; corner += 2)
    if (nearEdge(point, handles[corner], handles[(corner + 2) % 8], hitTolerance))
      return TransformDrag::Mode::resize(corner + 1);
  return std::nullopt;
}

int TransformOverlayGeometry::resizeDirection(int handle) const {
  if (handles.size() != 8 || handle < 0 || handle > 7)
    return 0;
  constexpr double quarter = std::numbers::pi / 4;
  // The arrows of an unturned box: diagonal at the corners, across at the edges.
  static constexpr double base[] = {quarter, 2 * quarter, 3 * quarter, 0,
                                    quarter, 2 * quarter, 3 * quarter, 0};
  const QPointF top = handles[2] - handles[0];
  const double edge = std::atan2(top.y(), top.x());
  // A box turned by 45° gives handle 1 (45 + 90) / 45 = 3. A top edge at -135° gives handle 3 the
  // value -3, which the return lifts to 1, the same arrow half a turn on.
  const double steps = std::round((edge + base[handle]) / quarter);
  if (!std::isfinite(steps))
    return 0;
  const int k = static_cast<int>(std::fmod(steps, 4));
  return k < 0 ? k + 4 : k;
}

QCursor TransformOverlayGeometry::resizeCursor(int handle) const {
  // Ordered by the numbers of resizeDirection, whose results stay within 0 to 3.
  static constexpr Qt::CursorShape arrows[] = {Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                                               Qt::SizeVerCursor, Qt::SizeBDiagCursor};
  return QCursor(arrows[resizeDirection(handle)]);
}

} // namespace velmora
