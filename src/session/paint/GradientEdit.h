// GradientEdit: the gradient dragged onto a layer or its mask and not yet applied.
#pragma once

#include "model/tools/GradientSettings.h"

#include <QColor>
#include <QPointF>

#include <array>
#include <memory>
#include <optional>

namespace velmora {

class BrushStroke;

/// A pending gradient: the raster of its target (the active layer's pixels
/// or its mask), the two handles in document pixels, the gradient the user
/// should see (`fill`) and the one the raster's tiles hold (`filled`). The
/// raster is brought up to date only by `render`, so any number of changes
/// between two refreshes cost one drawing. Main thread only.
class GradientEdit {
public:
  /// One gradient as drawn: equal fills draw the same pixels.
  struct Fill {
    GradientSettings::Shape shape = GradientSettings::Shape::linear;
    QPointF start;
    QPointF end;
    /// Straight colours, the first at `start`; a mask reads red and alpha.
    std::array<QColor, 2> colors;
    /// Clamped to 0 … 1 only when drawn.
    double opacity = 1;

    friend bool operator==(const Fill&, const Fill&) = default;
  };

  /// An edit without a raster, which draws and applies nothing.
  GradientEdit() = default;
  GradientEdit(std::shared_ptr<BrushStroke> raster, QPointF point)
      : raster(std::move(raster)), start(point), end(point) {}

  /// The raster of the target; the edit owns it.
  std::shared_ptr<BrushStroke> raster;
  QPointF start;
  QPointF end;
  std::optional<Fill> fill;
  std::optional<Fill> filled;

  /// Whether the raster lags behind `fill`.
  bool needsRender() const { return fill && fill != filled; }
  /// Draws `fill` into the raster (the region fill over the tiles' bases)
  /// when it differs from `filled`, then records it as filled. A failure
  /// leaves `filled` as it was, so the next call tries again, and passes
  /// the error on (ExportError::render, or the raster's size error).
  void render();
};

} // namespace velmora
