/*
 * Checks a frame geometry and converts it to and from JSON. Reading enforces the presence and
 * types of keys but leaves the ranges to isValid, so a decoded geometry needs that call before
 * use. Sampling travels as its title, which both directions take from the same pair of layer
 * sampling functions.
 */
#include "model/gif/GIFFrameGeometry.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImagePixelLimit.h"

#include "platform/JsonCoding.h"

#include <cmath>
#include <cstdint>

namespace velmora {

static bool isValidCoefficient(double value) {
  return std::isfinite(value) && std::abs(value) <= 1'000'000;
}

bool GIFFrameGeometry::isValid() const {
  if (width < 1 || width > documentSideLimit || height < 1 || height > documentSideLimit)
    return false;
  // Two allowed sides can still be too large together: 30000 × 30000 is 900,000,000 pixels.
  if (std::int64_t(width) * height > maxImagePixels)
    return false;
  for (double value : {a, b, c, d, tx, ty})
    if (!isValidCoefficient(value))
      return false;
  // A determinant near zero flattens the frame to a line or point; a=2, b=1, c=4, d=2 gives 0 and
  // is rejected.
  return std::abs(a * d - b * c) > 1e-15;
}

QJsonObject GIFFrameGeometry::toJson() const {
  return {
      {"width", width}, {"height", height}, {"a", a},
      {"b", b},         {"c", c},           {"d", d},
      {"tx", tx},       {"ty", ty},         {"sampling", layerSamplingTitle(sampling)},
  };
}

GIFFrameGeometry GIFFrameGeometry::fromJson(const QJsonObject& object) {
  GIFFrameGeometry geometry;
  geometry.width = requireInt(object, QLatin1StringView("width"));
  geometry.height = requireInt(object, QLatin1StringView("height"));
  geometry.a = requireDouble(object, QLatin1StringView("a"));
  geometry.b = requireDouble(object, QLatin1StringView("b"));
  geometry.c = requireDouble(object, QLatin1StringView("c"));
  geometry.d = requireDouble(object, QLatin1StringView("d"));
  geometry.tx = requireDouble(object, QLatin1StringView("tx"));
  geometry.ty = requireDouble(object, QLatin1StringView("ty"));
  // Without the key, the member's default stays in place.
  if (const auto title = optionalString(object, QLatin1StringView("sampling"))) {
    const auto sampling = layerSamplingFromTitle(*title);
    if (!sampling)
      throw DecodingError("key \"sampling\": unknown title");
    geometry.sampling = *sampling;
  }
  return geometry;
}

} // namespace velmora
