// ShapeLineStyle: the dash pattern of a line shape.
#pragma once

#include <QString>

#include <optional>

namespace velmora {

/// The dash pattern of a line shape. Dashes are multiples of the line width:
/// dotted 1 on 1 off, dashed 3 on 2 off, long dash 7 on 2 off.
enum class ShapeLineStyle { solid, dotted, dashed, longDash };

/// The stored text of `style`: "Solid", "Dotted", "Dashed" or "Long Dash".
inline QString rawValue(ShapeLineStyle style) {
  switch (style) {
  case ShapeLineStyle::solid:
    return QStringLiteral("Solid");
  case ShapeLineStyle::dotted:
    return QStringLiteral("Dotted");
  case ShapeLineStyle::dashed:
    return QStringLiteral("Dashed");
  case ShapeLineStyle::longDash:
    return QStringLiteral("Long Dash");
  }
  return {};
}

/// The style stored as exactly `raw`, or nothing.
inline std::optional<ShapeLineStyle> shapeLineStyleFromRawValue(const QString& raw) {
  for (ShapeLineStyle style : {ShapeLineStyle::solid, ShapeLineStyle::dotted,
                               ShapeLineStyle::dashed, ShapeLineStyle::longDash}) {
    if (rawValue(style) == raw)
      return style;
  }
  return std::nullopt;
}

} // namespace velmora
