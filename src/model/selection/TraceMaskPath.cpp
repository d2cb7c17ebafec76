#include "model/selection/TraceMaskPath.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/MaskContours.h"

#include <new>

namespace velmora {

std::optional<QPainterPath> traceMaskPath(const std::uint8_t* mask, int width, int height) {
  try {
    const MaskContours contours = traceMaskContours(mask, width, height);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    std::size_t at = 0;
    for (const std::int32_t length : contours.loopLengths) {
      if (length <= 0)
        continue;
      const ContourPoint& first = contours.points[at];
      path.moveTo(first.x, first.y);
      for (std::int32_t i = 1; i < length; ++i) {
        const ContourPoint& point = contours.points[at + static_cast<std::size_t>(i)];
        path.lineTo(point.x, point.y);
      }
      path.closeSubpath();
      at += static_cast<std::size_t>(length);
    }
    return path;
  } catch (const KernelError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

} // namespace velmora
