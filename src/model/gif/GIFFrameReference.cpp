/*
 * Converts a play-order entry to and from JSON; fromJson fills the struct by position, so its
 * arguments must follow the field order.
 */
#include "model/gif/GIFFrameReference.h"

#include "platform/JsonCoding.h"

namespace velmora {

QJsonObject GIFFrameReference::toJson() const {
  return {{"index", index}, {"sourceIndex", sourceIndex}};
}

GIFFrameReference GIFFrameReference::fromJson(const QJsonObject& object) {
  return {requireInt(object, QLatin1StringView("index")),
          requireInt(object, QLatin1StringView("sourceIndex"))};
}

} // namespace velmora
