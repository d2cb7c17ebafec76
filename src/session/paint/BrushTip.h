// BrushTip: the part of the brush settings that each group of painting tools keeps.
#pragma once

namespace velmora {

/// A tip parked while another group of painting tools is active.
struct BrushTip {
  double diameter = 40;
  double hardness = 0;
  double opacity = 1;

  friend bool operator==(const BrushTip&, const BrushTip&) = default;
};

} // namespace velmora
