// GuideDrag: the ruler guide being dragged out or moved.
#pragma once

#include "model/document/CanvasGuide.h"

#include <QUuid>

#include <optional>

namespace velmora {

/// The guide `id` on `axis` at `position` (document pixels); `isNew` for a
/// guide dragged out of a ruler, `original` the position it had before the
/// drag otherwise.
struct GuideDrag {
  QUuid id;
  CanvasGuide::Axis axis = CanvasGuide::Axis::horizontal;
  double position = 0;
  bool isNew = false;
  std::optional<double> original;

  friend bool operator==(const GuideDrag&, const GuideDrag&) = default;
};

} // namespace velmora
