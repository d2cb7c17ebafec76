// PaintToolHandler: the canvas handling of the painting tools and the gradient.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"

class QMouseEvent;

namespace velmora {

/// The painting tools on the canvas (brush and eraser, mask brush, spot
/// healing, clone stamp, blur and the other tools that paint with a brush
/// tip) and the gradient tool: a stroke from press to release, with
/// Shift's straight line on from the last stroke and its one-axis drag,
/// the clone stamp's Alt-press that sets its source, the gradient's new
/// line or the drag of a pending gradient's handle, and the brush outline
/// that follows the pointer.
class PaintToolHandler final : public CanvasToolHandler {
public:
  explicit PaintToolHandler(CanvasPointer& pointer);
  ~PaintToolHandler() override;

  void press(const Sample& sample, QPointF v, QPointF d) override;
  bool drag(const Sample& sample, QPointF v) override;
  void release(const Sample& sample) override;
  void abandon() override;
  bool hasGesture() const override;
  /// The clone stamp's tip shows its source instead of the pointer.
  std::optional<QCursor> cursor(const std::optional<QPointF>& at,
                                Qt::KeyboardModifiers held) const override;

  /// The handle of a pending gradient being dragged; none outside a gradient drag.
  const std::optional<CanvasPointer::GradientHandle>& gradientDrag() const { return gradientDrag_; }
  /// Recomputes the brush outline, the clone-source preview and the
  /// clone-source mark from the session and the pointer.
  void updateBrushCursor();
  /// A secondary-button press with a painting tool (and no stroke, no
  /// Space) starts resizing the brush tip, or with Shift changing its
  /// hardness; false when the press is not the tip's.
  bool pressBrushTip(QMouseEvent* event);
  /// One move of the tip's drag: horizontal travel alone counts.
  void dragBrushTip(QMouseEvent* event);

private:
  /// The gradient tool's press: a handle of the pending gradient within
  /// reach (the end handle first), else a new gradient at `d`.
  void pressGradient(QPointF v, QPointF d);
  /// The point a brush drag to `d` feeds the stroke: with `shift` the
  /// stroke keeps to one axis through where Shift took hold, chosen once
  /// the pointer is 3 pixels away from it.
  QPointF axisLockedStrokePoint(QPointF d, bool shift);

  std::optional<CanvasPointer::GradientHandle> gradientDrag_;
  /// The Shift axis lock of a brush drag: the point the stroke keeps one
  /// coordinate of, the axis once chosen (true: horizontal), and the last
  /// point fed to the stroke.
  std::optional<QPointF> brushAxisAnchor_;
  std::optional<bool> brushAxisHorizontal_;
  std::optional<QPointF> brushLastPixel_;
};

} // namespace velmora
