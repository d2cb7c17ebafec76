// GradientSettings: the options of the gradient tool.
#pragma once

namespace velmora {

struct GradientSettings {
  enum class Shape { linear, radial };
  enum class Style { foregroundToBackground, foregroundToTransparent };

  Shape shape = Shape::linear;
  Style style = Style::foregroundToTransparent;
  bool reversed = false;
  /// 0 … 1.
  double opacity = 1;

  friend bool operator==(const GradientSettings&, const GradientSettings&) = default;
};

} // namespace velmora
