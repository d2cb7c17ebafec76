// LayoutGrid: the geometry of the layout grid.
#pragma once

namespace velmora {

struct LayoutGrid {
  /// Pixels between gridlines.
  int spacing = 64;
  /// Subdivisions between gridlines.
  int subdivisions = 8;

  friend bool operator==(const LayoutGrid&, const LayoutGrid&) = default;
};

} // namespace velmora
