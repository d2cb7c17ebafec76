// CanvasGuide: a ruler guide across the canvas.
#pragma once

#include <QJsonObject>
#include <QUuid>

namespace velmora {

struct CanvasGuide {
  enum class Axis { horizontal, vertical };

  QUuid id;
  Axis axis = Axis::horizontal;
  /// Document pixels: a y for a horizontal guide, an x for a vertical one.
  double position = 0;

  friend bool operator==(const CanvasGuide&, const CanvasGuide&) = default;

  /// The stored form: "id" (upper-case identifier text), "axis" ("horizontal"
  /// or "vertical") and "position".
  QJsonObject toJson() const;
  /// Requires the three keys; throws DecodingError for a missing key, a wrong
  /// type, an identifier that is not one or another axis text. Other keys are
  /// ignored.
  static CanvasGuide fromJson(const QJsonObject& object);
};

} // namespace velmora
