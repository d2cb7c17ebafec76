/*
 * Describes where a layer lies: an unturned box, a rotation in degrees about its centre, and two
 * flips. Points, hit tests and matrices take their sines from one helper that is exact at quarter
 * turns. One function turns a placement into a matrix and another reads a placement back from one;
 * together they let a layer follow the change of another box. Reading from JSON checks the kinds
 * of values but not their ranges, so validity is a separate call.
 */
#include "model/transform/LayerTransform.h"

#include "model/transform/TurnAngle.h"
#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <cmath>
#include <numbers>

namespace velmora {

double normalizedDegrees(double degrees) {
  // The remainder keeps the sign of its input, so −90 stays −90 here and becomes 270 below.
  double r = std::fmod(degrees, 360.0);
  if (r < 0)
    r += 360.0;
  // −0 and a remainder that rounds up to 360 are both no turn.
  return r == 0 || r == 360.0 ? 0.0 : r;
}

bool isQuarterTurn(double degrees) {
  const double r = normalizedDegrees(degrees);
  return r == 0 || r == 90 || r == 180 || r == 270;
}

TurnSinCos turnSinCos(double degrees) {
  const double r = normalizedDegrees(degrees);
  // The four exact cases matter because the cosine of a rounded π/2 is not quite 0, and that trace
  // would tilt a quarter turn slightly off the pixel grid.
  if (r == 0)
    return {0, 1};
  if (r == 90)
    return {1, 0};
  if (r == 180)
    return {0, -1};
  if (r == 270)
    return {-1, 0};
  const double theta = r * std::numbers::pi / 180.0;
  return {std::sin(theta), std::cos(theta)};
}

bool LayerTransform::isSamePlacement(const LayerTransform& other) const {
  // The copy takes over this sampling, so placements that differ only in sampling compare as the
  // same.
  LayerTransform same = other;
  same.sampling = sampling;
  return *this == same;
}

bool LayerTransform::isValid() const {
  const double x = origin.x(), y = origin.y(), w = size.width(), h = size.height();
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) ||
      !std::isfinite(rotation))
    return false;
  // Rotation only has to be finite: whole turns such as 720 are valid and kept.
  return w >= 1 && w <= 300'000 && h >= 1 && h <= 300'000 && std::abs(x) <= 1'000'000 &&
         std::abs(y) <= 1'000'000;
}

QPointF LayerTransform::center() const {
  return {origin.x() + size.width() / 2, origin.y() + size.height() / 2};
}

QPointF LayerTransform::unitPoint(double u, double v) const {
  const auto [s, c] = turnSinCos(rotation);
  // The offset from the centre is taken along the box's own axes, then turned. A 100 by 50 box at
  // (0, 0) turned by 90 puts unit point (0, 0) at (75, −25). Flips play no part.
  const double dx = (u - 0.5) * size.width();
  const double dy = (v - 0.5) * size.height();
  const QPointF mid = center();
  return {mid.x() + dx * c - dy * s, mid.y() + dx * s + dy * c};
}

bool LayerTransform::contains(QPointF point) const {
  const auto [s, c] = turnSinCos(rotation);
  const QPointF mid = center();
  const double a = point.x() - mid.x();
  const double b = point.y() - mid.y();
  // Turns the point back into the box's axes and compares it with the half sides; a point exactly
  // on an edge counts as inside.
  return size.width() / 2 >= std::abs(a * c + b * s) &&
         size.height() / 2 >= std::abs(b * c - a * s);
}

LayerTransform LayerTransform::fromUnitAffine(const QTransform& m,
                                              const LayerTransform& reference) {
  // QTransform maps (x, y) to (m11 x + m21 y + dx, m12 x + m22 y + dy).
  const double a = m.m11(), b = m.m12(), c = m.m21(), d = m.m22();
  // A mirrored x axis points the opposite way, which would read as half a turn. With `flipX`, a =
  // −2 and b = 0 give angle 0 instead of 180.
  const double f = reference.flipX ? -1.0 : 1.0;
  const double angle = std::atan2(b * f, a * f);
  const double width = std::hypot(a, b);
  // The part of the y axis at right angles to the turned x axis. Any shear is dropped, since a
  // placement cannot hold it, and a negative value means a vertical flip: unturned, c = 3 and d =
  // −5 give height 5, flipped.
  const double k = d * std::cos(angle) - c * std::sin(angle);
  const double height = std::abs(k);
  const QPointF mid = m.map(QPointF(0.5, 0.5));

  const double degrees = angle * 180.0 / std::numbers::pi;
  LayerTransform result;
  result.origin = {mid.x() - width / 2, mid.y() - height / 2};
  result.size = {width, height};
  // Adds the whole turns that bring the angle closest to the reference, so the rotation does not
  // jump: −170 with a reference of 190 becomes 190.
  result.rotation = degrees + std::round((reference.rotation - degrees) / 360.0) * 360.0;
  result.flipX = reference.flipX;
  result.flipY = k < 0;
  result.sampling = reference.sampling;
  return result;
}

LayerTransform LayerTransform::relativeAffine(const LayerTransform& from,
                                              const LayerTransform& to) const {
  // Returning early keeps the values exact, with no rounding from a trip through matrices.
  if (from == to)
    return *this;
  const bool shapeChanged =
      from.size.width() != to.size.width() || from.size.height() != to.size.height() ||
      from.rotation != to.rotation || from.flipX != to.flipX || from.flipY != to.flipY;
  if (shapeChanged) {
    const QTransform self = layerPlacementTransform(*this, 1, 1);
    // `from` needs sides other than 0, as Qt returns the identity for a matrix that cannot be
    // inverted.
    const QTransform inverseFrom = layerPlacementTransform(from, 1, 1).inverted();
    const QTransform toUnit = layerPlacementTransform(to, 1, 1);
    // QTransform composes left to right: p * self * inverseFrom * toUnit.
    return fromUnitAffine(self * inverseFrom * toUnit, *this);
  }
  // Only the origin differs here, so a plain shift leaves size and rotation untouched.
  LayerTransform moved = *this;
  moved.origin += to.origin - from.origin;
  return moved;
}

QJsonObject LayerTransform::toJson() const {
  QJsonObject object;
  object.insert(QStringLiteral("origin"), QJsonArray{origin.x(), origin.y()});
  object.insert(QStringLiteral("size"), QJsonArray{size.width(), size.height()});
  object.insert(QStringLiteral("rotation"), rotation);
  object.insert(QStringLiteral("flipX"), flipX);
  object.insert(QStringLiteral("flipY"), flipY);
  object.insert(QStringLiteral("sampling"), layerSamplingTitle(sampling));
  return object;
}

static std::array<double, 2> requirePair(const QJsonObject& object, QLatin1StringView key) {
  const QJsonArray array = requireArray(object, key);
  if (array.size() != 2 || !array[0].isDouble() || !array[1].isDouble())
    throw DecodingError(QStringLiteral("key \"%1\": not a pair of numbers").arg(key).toStdString());
  return {array[0].toDouble(), array[1].toDouble()};
}

LayerTransform LayerTransform::fromJson(const QJsonObject& object) {
  LayerTransform t;
  const auto origin = requirePair(object, QLatin1StringView("origin"));
  const auto size = requirePair(object, QLatin1StringView("size"));
  t.origin = {origin[0], origin[1]};
  t.size = {size[0], size[1]};
  t.rotation = requireDouble(object, QLatin1StringView("rotation"));
  t.flipX = requireBool(object, QLatin1StringView("flipX"));
  t.flipY = requireBool(object, QLatin1StringView("flipY"));
  const auto sampling =
      layerSamplingFromTitle(requireString(object, QLatin1StringView("sampling")));
  if (!sampling)
    throw DecodingError("key \"sampling\": unknown title");
  t.sampling = *sampling;
  return t;
}

QTransform layerPlacementTransform(const LayerTransform& p, double pixelWidth, double pixelHeight) {
  // The pixel sizes are divisors and must not be 0.
  const double sx = (p.flipX ? -1.0 : 1.0) * p.size.width() / pixelWidth;
  const double sy = (p.flipY ? -1.0 : 1.0) * p.size.height() / pixelHeight;
  const QPointF mid = p.center();
  // A quarter turn, either way round, maps whole pixels onto whole pixels.
  const auto [s, c] = turnSinCos(p.rotation);
  // Qt's `translate` and `scale` act before what the matrix already holds, so points meet these
  // steps from the last to the first: pixel centre to 0, scale and flip, turn, move to the box's
  // centre. For 100 pixels shown 200 wide around x = 100, unturned, pixel edge 0 goes to −50, −100
  // and then 0.
  QTransform t;
  t.translate(mid.x(), mid.y());
  t = QTransform(c, s, -s, c, 0, 0) * t;
  t.scale(sx, sy);
  t.translate(-pixelWidth / 2, -pixelHeight / 2);
  return t;
}

} // namespace velmora
