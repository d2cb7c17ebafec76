// TypeShapeToolHandler: the canvas handling of the type and shape tools.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"

namespace velmora {

/// The type tool and the shape tool on the canvas: a type-tool press that
/// commits an open text, opens the text layer under it for typing or
/// starts the rubber band of a new text (a point text for a click, a text
/// box for a drag), and a shape drawn from press to release, with Shift
/// and Alt keeping its proportions or centring it.
class TypeShapeToolHandler final : public CanvasToolHandler {
public:
  explicit TypeShapeToolHandler(CanvasPointer& pointer);
  ~TypeShapeToolHandler() override;

  void press(const Sample& sample, QPointF v, QPointF d) override;
  bool drag(const Sample& sample, QPointF v) override;
  void release(const Sample& sample) override;
  /// A shape being dragged out is dropped, and a text's rubber band goes.
  void abandon() override;
  /// The rubber band is the view's to draw and outlives no gesture.
  bool hasGesture() const override;

private:
  /// A type-tool press: commits an open draft, opens the text layer under
  /// the press or starts the rubber band of a new text.
  void pressTypeTool(QPointF v, QPointF d);
};

} // namespace velmora
