// LayoutGrid: the geometry of the layout grid.
#pragma once

#include <QList>

#include <cmath>

namespace velmora {

struct LayoutGrid {
  /// Pixels between gridlines.
  int spacing = 64;
  /// Subdivisions between gridlines.
  int subdivisions = 8;

  friend bool operator==(const LayoutGrid&, const LayoutGrid&) = default;

  /// The positions of every grid line along a side of `extent` pixels: the
  /// multiples of spacing ÷ subdivisions from 0 to the extent, each rounded
  /// to a whole pixel (halves away from zero); empty for a negative extent or
  /// a step that is not positive.
  static QList<double> linePositions(int spacing, int subdivisions, double extent) {
    if (!(extent >= 0) || spacing <= 0 || subdivisions <= 0)
      return {};
    const double step = static_cast<double>(spacing) / subdivisions;
    const double count = std::floor(extent / step + 0.001);
    QList<double> positions;
    for (double i = 0; i <= count; ++i)
      positions.append(std::round(step * i));
    return positions;
  }
};

} // namespace velmora
