// SelectionGrid: the grid of 1/4096 pixel that selection outlines are snapped to.
#pragma once

#include <cmath>
#include <cstdint>

namespace velmora {

/// Grid units a pixel.
inline constexpr double selectionGridScale = 4096;

/// The bound on grid coordinates (about 2.4 × 10^11 pixels): differences of
/// coordinates within it fit in 64 bits.
inline constexpr double selectionGridLimit = 1e15;

/// `pixels` in grid units, rounded half away from zero; not bounded.
inline double toSelectionGrid(double pixels) {
  return std::round(pixels * selectionGridScale);
}

/// A grid coordinate in pixels.
inline double fromSelectionGrid(std::int64_t units) {
  return double(units) / selectionGridScale;
}

} // namespace velmora
