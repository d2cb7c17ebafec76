// MaskContours: the outlines of a byte mask's regions as closed polygons along pixel edges.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

/// A pixel corner: 0 ≤ x ≤ width, 0 ≤ y ≤ height, y growing with the row.
struct ContourPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ContourPoint&) const = default;
};

/// The loops of a mask: `loopLengths[i]` points of `points` per loop, the
/// loops one after another in the order they were found.
struct MaskContours {
  std::vector<ContourPoint> points;
  std::vector<std::int32_t> loopLengths;
};

/// The most boundary edges an outline may have.
inline constexpr std::int64_t maskContourEdgeLimit = 8'000'000;

/// Traces the boundaries of the inside pixels (any non-zero byte) of a width
/// × height mask, row stride = width: one closed loop per outer boundary and
/// one per hole, with a point at every corner only. The inside lies to the
/// right of each edge (y downwards), so outer boundaries run clockwise on
/// screen and holes the other way; regions touching only at a corner get
/// separate loops. Iterative, on the calling thread. A mask without pixels
/// gives no loop. Throws KernelError::invalidInput for a negative size, a
/// side above 2147483646 or a missing mask, KernelError::tooDetailed when the
/// boundary has more than maskContourEdgeLimit edges (found while counting,
/// before any loop is traced; counting stops at the first row past the
/// limit) and KernelError::outOfMemory when memory runs out.
MaskContours traceMaskContours(const std::uint8_t* mask, int width, int height);

} // namespace velmora
