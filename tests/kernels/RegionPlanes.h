// RegionPlanes: small RGBA planes of graph regions built in code for the
// kernel-family tests.
#pragma once

#include "kernels/deep/HalfFloat.h"
#include "kernels/library/KernelRegion.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::test {

using Colour = std::array<float, 4>;

/// A region's pixels as four values of T each, rows packed.
template <typename T> struct OwnedPlane {
  KernelRegion region;
  std::vector<T> values;

  OwnedPlane(KernelRegion r, T fill = T())
      : region(r), values(std::size_t(r.width * r.height * 4), fill) {}

  RegionPlane<const T> in() const {
    return {values.data(), std::size_t(region.width) * 4 * sizeof(T), region};
  }
  RegionPlane<T> out() {
    return {values.data(), std::size_t(region.width) * 4 * sizeof(T), region};
  }

  /// The pixel whose centre is at working-space column x, upward row y.
  T* at(std::int64_t x, std::int64_t y) {
    return values.data() +
           4 * std::size_t((region.maxY() - 1 - y) * region.width + (x - region.minX));
  }
  const T* at(std::int64_t x, std::int64_t y) const {
    return const_cast<OwnedPlane*>(this)->at(x, y);
  }
};

inline float valueOf(float v) {
  return v;
}
inline float valueOf(std::uint16_t v) {
  return halfToFloat(v);
}
template <typename T> T stored(float v) {
  if constexpr (std::is_same_v<T, float>)
    return v;
  else
    return floatToHalf(v);
}

/// A plane whose pixel at working-space (x, y) is `colour(x, y)`.
template <typename T>
OwnedPlane<T> planeOf(KernelRegion region,
                      const std::function<Colour(std::int64_t, std::int64_t)>& colour) {
  OwnedPlane<T> plane(region);
  for (std::int64_t y = region.minY; y < region.maxY(); ++y)
    for (std::int64_t x = region.minX; x < region.maxX(); ++x) {
      const Colour c = colour(x, y);
      for (int k = 0; k < 4; ++k)
        plane.at(x, y)[k] = stored<T>(c[std::size_t(k)]);
    }
  return plane;
}

/// A premultiplied test colour that varies from pixel to pixel, with fully
/// transparent and fully opaque pixels among the others.
inline Colour mixedColour(std::int64_t x, std::int64_t y) {
  const auto h = std::uint32_t(x * 73856093 ^ y * 19349663);
  const float alpha = (h % 5 == 0) ? 0.0f : (h % 5 == 1) ? 1.0f : float(h % 97) / 96.0f;
  return {alpha * float(h % 13) / 12.0f, alpha * float((h >> 4) % 11) / 10.0f,
          alpha * float((h >> 8) % 7) / 6.0f, alpha};
}

} // namespace velmora::test
