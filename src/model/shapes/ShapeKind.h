// ShapeKind: what a shape layer draws.
#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// The outline of a shape layer, in the order the shape tool cycles through.
enum class ShapeKind { rectangle, ellipse, line };

/// The stored text of `kind`: "Rectangle", "Ellipse" or "Line".
inline QString rawValue(ShapeKind kind) {
  switch (kind) {
  case ShapeKind::rectangle:
    return QStringLiteral("Rectangle");
  case ShapeKind::ellipse:
    return QStringLiteral("Ellipse");
  case ShapeKind::line:
    return QStringLiteral("Line");
  }
  return {};
}

/// The kind stored as exactly `raw`, or nothing.
inline std::optional<ShapeKind> shapeKindFromRawValue(const QString& raw) {
  for (ShapeKind kind : {ShapeKind::rectangle, ShapeKind::ellipse, ShapeKind::line}) {
    if (rawValue(kind) == raw)
      return kind;
  }
  return std::nullopt;
}

} // namespace velmora
