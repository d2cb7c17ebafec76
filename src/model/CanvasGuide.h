// CanvasGuide: a ruler guide across the canvas.
#pragma once

#include <QUuid>

namespace velmora {

struct CanvasGuide {
  enum class Axis { horizontal, vertical };

  QUuid id;
  Axis axis = Axis::horizontal;
  /// Document pixels: a y for a horizontal guide, an x for a vertical one.
  double position = 0;

  friend bool operator==(const CanvasGuide&, const CanvasGuide&) = default;
};

} // namespace velmora
