// FilterHandleToolHandler: the on-canvas handles and tools of an open filter.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"

namespace velmora {

/// The points an open filter places on the picture, whatever tool is
/// chosen: a progressive blur's line (a new one, or a drag of either end,
/// with Shift at multiples of 45°), a radial RGB split's centre, a
/// volumetric light's light, and the Camera Raw Filter's armed tools
/// (eyedroppers, guides, targeted drags). The pointer asks for these
/// presses before the tool's own; the filter's dialog takes the keyboard
/// back afterwards.
class FilterHandleToolHandler final : public CanvasToolHandler {
public:
  explicit FilterHandleToolHandler(CanvasPointer& pointer);
  ~FilterHandleToolHandler() override;

  /// An open Camera Raw Filter's armed tool takes the press at `d`; false
  /// when no such filter is open or its tools refuse the press.
  bool pressCameraRaw(QPointF d);
  /// An open progressive blur's press: its end, else its start handle
  /// within reach, else a new line at `d`; a radial RGB split's press moves
  /// its centre to `d`, a volumetric light's press its light. False when no
  /// such filter is open.
  bool pressFilterHandles(QPointF v, QPointF d);
  /// The handles' press (pressFilterHandles).
  void press(const Sample& sample, QPointF v, QPointF d) override;
  bool drag(const Sample& sample, QPointF v) override;
  /// A guide being drawn is finished and a targeted drag ends; after a
  /// handle's press the filter's dialog takes the keyboard back.
  void release(const Sample& sample) override;
  void abandon() override;
  bool hasGesture() const override;
  /// The Camera Raw Filter's readout follows the pointer.
  void hover(QPointF at, Qt::KeyboardModifiers modifiers) override;

  const std::optional<CanvasPointer::FilterHandle>& filterHandleDrag() const {
    return filterHandleDrag_;
  }

private:
  /// Moves the filter point being dragged to `d`; with `shift` a
  /// progressive blur's handle keeps to multiples of 45° about the other.
  void dragFilterHandle(QPointF d, bool shift);

  std::optional<CanvasPointer::FilterHandle> filterHandleDrag_;
};

} // namespace velmora
