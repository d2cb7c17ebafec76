// LayerShapeStyle: the stored description a shape layer's pixels are drawn from.
#pragma once

#include "model/shapes/ShapeKind.h"
#include "model/shapes/ShapeLineCap.h"
#include "model/shapes/ShapeLineStyle.h"

#include <QJsonObject>
#include <QPointF>

#include <optional>

namespace velmora {

/// A rectangle (optionally with rounded or smoothed corners), an ellipse or a
/// straight line, in one opaque sRGB colour. The line-only fields are present
/// only for lines; a style read from a file may carry any subset of them.
///
/// Equality compares every field exactly (not Qt's fuzzy point comparison);
/// an absent optional equals only an absent one.
struct LayerShapeStyle {
  ShapeKind kind = ShapeKind::rectangle;
  double red = 0; // 0 … 1
  double green = 0;
  double blue = 0;
  double cornerRadius = 0; // pixels; 0 for ellipses and lines
  /// Smoothed (continuous) rectangle corners; absent means off.
  std::optional<bool> smoothing;
  /// Stroke width of a line, pixels.
  std::optional<double> lineWidth;
  /// A line's end points as fractions of the layer bitmap's width and height,
  /// (0, 0) at the top-left corner.
  std::optional<QPointF> start;
  std::optional<QPointF> end;
  /// Absent means solid.
  std::optional<ShapeLineStyle> lineStyle;
  /// Absent means round.
  std::optional<ShapeLineCap> lineCap;

  friend bool operator==(const LayerShapeStyle& a, const LayerShapeStyle& b);

  /// Whether the style can be drawn as stored: the colour channels within
  /// 0 … 1, the corner radius finite, a line width finite and not negative,
  /// the end points finite. A style read from a file that fails is dropped
  /// and its layer kept as plain pixels.
  bool isValid() const;

  /// The stored form: keys named after the fields; "kind", "red", "green",
  /// "blue" and "cornerRadius" always, the others only when present. Points
  /// are [x, y]; enumerations their stored texts.
  QJsonObject toJson() const;
  /// Requires the five always-written keys; throws DecodingError for a
  /// missing one, a wrong type or an unknown enumeration text.
  static LayerShapeStyle fromJson(const QJsonObject& object);
};

} // namespace velmora
