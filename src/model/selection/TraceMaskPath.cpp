/*
 * Traces a byte mask with the contour kernel and rebuilds the loops as closed subpaths. contoursOf
 * runs the kernel and translates its errors, so that callers of traceMaskPath meet
 * MagicWandFailure for a kernel error or an allocation failure alike.
 */
#include "model/selection/TraceMaskPath.h"

#include "kernels/KernelError.h"
#include "kernels/retouch/MaskContours.h"
#include "model/selection/MagicWandFailure.h"

#include <new>

namespace velmora {

static MaskContours contoursOf(std::span<const std::uint8_t> mask, int width, int height) {
  try {
    return traceMaskContours(mask.data(), width, height);
  } catch (const KernelError& error) {
    // Only this case keeps its meaning; every other kernel error is reported as a memory failure.
    if (error.errorCase() == KernelError::Case::tooDetailed)
      throw MagicWandFailure::tooDetailed();
    throw MagicWandFailure::memory();
  } catch (const std::bad_alloc&) {
    throw MagicWandFailure::memory();
  }
}

std::optional<QPainterPath> traceMaskPath(std::span<const std::uint8_t> mask, int width,
                                          int height) {
  // The signs are tested first because a negative side would turn huge in the cast, and the
  // product is taken in std::size_t so that it cannot overflow int.
  if (width <= 0 || height <= 0 ||
      mask.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return std::nullopt;
  const MaskContours contours = contoursOf(mask, width, height);
  if (contours.loopLengths.empty())
    return std::nullopt;
  try {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Index of the current loop's first point. Loops lie back to back in `points`: lengths 4 and 6
    // occupy 0 … 3 and 4 … 9, so `at` must advance by each full length.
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
  } catch (const std::bad_alloc&) {
    throw MagicWandFailure::memory();
  }
}

} // namespace velmora
