// ShapeLineCap: the end caps of a line shape.
#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// The ends of a line shape.
enum class ShapeLineCap { square, round };

/// The stored text of `cap`: "Square" or "Round".
inline QString rawValue(ShapeLineCap cap) {
  return cap == ShapeLineCap::square ? QStringLiteral("Square") : QStringLiteral("Round");
}

/// The cap stored as exactly `raw`, or nothing.
inline std::optional<ShapeLineCap> shapeLineCapFromRawValue(const QString& raw) {
  for (ShapeLineCap cap : {ShapeLineCap::square, ShapeLineCap::round}) {
    if (rawValue(cap) == raw)
      return cap;
  }
  return std::nullopt;
}

} // namespace velmora
