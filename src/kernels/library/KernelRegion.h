// KernelRegion: regions and planes of the image-operation graph as the graph
// kernels see them.
#pragma once

#include "kernels/KernelError.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmora {

/// A rectangle of whole pixels in working space, y growing upwards. The plane
/// of a region has its row 0 at the region's top edge (maxY): texel (px, py)
/// of region R has its centre at working-space point
/// (R.minX + px + 0.5, R.maxY − py − 0.5).
struct KernelRegion {
  std::int64_t minX = 0;
  std::int64_t minY = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  std::int64_t maxX() const { return minX + width; }
  std::int64_t maxY() const { return minY + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  /// Whether every pixel of `other` lies in this region.
  bool contains(const KernelRegion& other) const {
    return other.minX >= minX && other.minY >= minY && other.maxX() <= maxX() &&
           other.maxY() <= maxY();
  }
  KernelRegion grownBy(std::int64_t margin) const {
    return {minX - margin, minY - margin, width + 2 * margin, height + 2 * margin};
  }
  bool operator==(const KernelRegion&) const = default;
};

/// Texel (px, py) of region `output` has the same centre as texel
/// (px + x, py + y) of region `input`.
struct TexelOffset {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

inline TexelOffset texelOffset(const KernelRegion& output, const KernelRegion& input) {
  return {output.minX - input.minX, input.maxY() - output.maxY()};
}

/// The RGBA pixels of a region: four values of type T a pixel (half-float
/// bits as std::uint16_t, float, or bytes), row 0 at the region's top, rows
/// `rowBytes` apart.
template <typename T> struct RegionPlane {
  T* pixels = nullptr;
  std::size_t rowBytes = 0;
  KernelRegion region;

  T* row(std::int64_t y) const {
    using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(pixels) + std::size_t(y) * rowBytes);
  }
};

/// Throws KernelError::invalidInput unless `plane` holds its region's pixels:
/// a region at most 2^30 pixels a side, memory for a non-empty one, and rows
/// wide enough for four values a pixel.
template <typename T> void checkRegionPlane(const RegionPlane<T>& plane) {
  constexpr std::int64_t largestSide = std::int64_t(1) << 30;
  const KernelRegion& r = plane.region;
  if (r.width < 0 || r.height < 0 || r.width > largestSide || r.height > largestSide)
    throw KernelError::invalidInput();
  if (r.isEmpty())
    return;
  if (plane.pixels == nullptr || plane.rowBytes < std::size_t(r.width) * 4 * sizeof(T))
    throw KernelError::invalidInput();
}

} // namespace velmora
