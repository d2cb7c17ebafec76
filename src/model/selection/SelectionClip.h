// SelectionClip: a selection rasterised for pixel work.
#pragma once

#include <QImage>
#include <QRect>

#include <optional>

namespace velmora {

/// The part of the canvas a selection touches and how much of each pixel of it
/// is selected. `rect` is integral and inside the canvas; `coverage` is an
/// 8-bit grey image (Format_Grayscale8) exactly `rect`'s size, row 0 at its top
/// edge, 255 fully selected and 0 not selected. Pixels outside `rect` are not
/// selected. Without `coverage` the selection selects no pixel of the canvas
/// and `rect` is all zero.
struct SelectionClip {
  QRect rect;
  std::optional<QImage> coverage;
};

} // namespace velmora
