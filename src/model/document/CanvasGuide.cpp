/*
 * Converts a guide to and from its JSON form, where the axis is a word and reading rejects what it
 * cannot match.
 */
#include "model/document/CanvasGuide.h"

#include "platform/JsonCoding.h"

namespace velmora {

using namespace Qt::StringLiterals;

QJsonObject CanvasGuide::toJson() const {
  return {{u"id"_s, uuidText(id)},
          {u"axis"_s, axis == Axis::horizontal ? u"horizontal"_s : u"vertical"_s},
          {u"position"_s, position}};
}

CanvasGuide CanvasGuide::fromJson(const QJsonObject& object) {
  CanvasGuide guide;
  guide.id = requireUuid(object, "id"_L1);
  const QString axis = requireString(object, "axis"_L1);
  // The match is exact and case-sensitive: "Horizontal" throws instead of falling back to the
  // default axis.
  if (axis == "horizontal"_L1)
    guide.axis = Axis::horizontal;
  else if (axis == "vertical"_L1)
    guide.axis = Axis::vertical;
  else
    throw DecodingError("key \"axis\": unknown axis");
  guide.position = requireDouble(object, "position"_L1);
  return guide;
}

} // namespace velmora
