/*
 * Compares shape styles, checks their values and converts them to and from JSON. fromJson rejects
 * missing keys and unknown enumeration texts but does not check ranges, so a decoded style still
 * has to pass isValid before it is drawn. toJson and fromJson must agree on key names and on the
 * order of a point's coordinates.
 */
#include "model/shapes/LayerShapeStyle.h"

#include "platform/JsonCoding.h"

#include <QJsonArray>

#include <cmath>

namespace velmora {

static bool samePoint(const std::optional<QPointF>& a, const std::optional<QPointF>& b) {
  if (a.has_value() != b.has_value())
    return false;
  // Presence is equal by now, so testing `a` covers both.
  return !a || (a->x() == b->x() && a->y() == b->y());
}

// Written out by hand, so a new field must be added here too, or styles differing only in it would
// compare equal. A style holding a NaN does not equal itself.
bool operator==(const LayerShapeStyle& a, const LayerShapeStyle& b) {
  return a.kind == b.kind && a.red == b.red && a.green == b.green && a.blue == b.blue &&
         a.cornerRadius == b.cornerRadius && a.smoothing == b.smoothing &&
         a.lineWidth == b.lineWidth && samePoint(a.start, b.start) && samePoint(a.end, b.end) &&
         a.lineStyle == b.lineStyle && a.lineCap == b.lineCap;
}

// A NaN fails both comparisons and is rejected without a separate test.
static bool isUnit(double value) {
  return value >= 0 && value <= 1;
}

static bool isFinitePoint(const std::optional<QPointF>& p) {
  return !p || (std::isfinite(p->x()) && std::isfinite(p->y()));
}

// Absent optionals pass, and line-only fields are not tested against `kind`: a rectangle carrying
// a finite line width is still valid.
bool LayerShapeStyle::isValid() const {
  return isUnit(red) && isUnit(green) && isUnit(blue) && std::isfinite(cornerRadius) &&
         (!lineWidth || (std::isfinite(*lineWidth) && *lineWidth >= 0)) && isFinitePoint(start) &&
         isFinitePoint(end);
}

using namespace Qt::StringLiterals;

static QJsonArray pointJson(const QPointF& p) {
  return {p.x(), p.y()};
}

// Reads x from the first number and y from the second, the order pointJson writes.
static std::optional<QPointF> optionalPoint(const QJsonObject& object, QLatin1StringView key) {
  if (const auto pair = optionalNumberPair(object, key))
    return QPointF((*pair)[0], (*pair)[1]);
  return std::nullopt;
}

QJsonObject LayerShapeStyle::toJson() const {
  QJsonObject object{{u"kind"_s, rawValue(kind)},
                     {u"red"_s, red},
                     {u"green"_s, green},
                     {u"blue"_s, blue},
                     {u"cornerRadius"_s, cornerRadius}};
  // Tests presence, not the value: a stored false is written as false and so stays distinct from
  // an absent setting after a round trip.
  if (smoothing)
    object.insert(u"smoothing"_s, *smoothing);
  if (lineWidth)
    object.insert(u"lineWidth"_s, *lineWidth);
  if (start)
    object.insert(u"start"_s, pointJson(*start));
  if (end)
    object.insert(u"end"_s, pointJson(*end));
  if (lineStyle)
    object.insert(u"lineStyle"_s, rawValue(*lineStyle));
  if (lineCap)
    object.insert(u"lineCap"_s, rawValue(*lineCap));
  return object;
}

LayerShapeStyle LayerShapeStyle::fromJson(const QJsonObject& object) {
  LayerShapeStyle style;
  const auto kindValue = shapeKindFromRawValue(requireString(object, "kind"_L1));
  if (!kindValue)
    throw DecodingError("key \"kind\": unknown shape kind");
  style.kind = *kindValue;
  style.red = requireDouble(object, "red"_L1);
  style.green = requireDouble(object, "green"_L1);
  style.blue = requireDouble(object, "blue"_L1);
  style.cornerRadius = requireDouble(object, "cornerRadius"_L1);
  // Absent keys stay absent instead of taking a default, so writing the style again adds no keys.
  style.smoothing = optionalBool(object, "smoothing"_L1);
  style.lineWidth = optionalDouble(object, "lineWidth"_L1);
  style.start = optionalPoint(object, "start"_L1);
  style.end = optionalPoint(object, "end"_L1);
  // The lookup gives nothing for an unknown text, which would look the same as an absent key,
  // hence the throw. The match is exact: "Long Dash" is accepted, "long dash" is not.
  if (const auto text = optionalString(object, "lineStyle"_L1)) {
    style.lineStyle = shapeLineStyleFromRawValue(*text);
    if (!style.lineStyle)
      throw DecodingError("key \"lineStyle\": unknown line style");
  }
  if (const auto text = optionalString(object, "lineCap"_L1)) {
    style.lineCap = shapeLineCapFromRawValue(*text);
    if (!style.lineCap)
      throw DecodingError("key \"lineCap\": unknown line cap");
  }
  return style;
}

} // namespace velmora
