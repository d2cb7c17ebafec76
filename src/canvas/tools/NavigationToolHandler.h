// NavigationToolHandler: the canvas handling of the zoom and hand tools.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"

class QMouseEvent;
class QWheelEvent;

namespace velmora {

/// The zoom tool on the canvas, a click that zooms by 2 (by ½ with Alt)
/// about the press or a horizontal scrub that zooms continuously, and the
/// cursors of the zoom and hand tools; with them the navigation every tool
/// has: the wheel, the trackpad's magnify gesture and the middle button's
/// pan and zoom scrub. The hand's pan, which Space also gives every tool,
/// is the pointer's own.
class NavigationToolHandler final : public CanvasToolHandler {
public:
  explicit NavigationToolHandler(CanvasPointer& pointer);
  ~NavigationToolHandler() override;

  void press(const Sample& sample, QPointF v, QPointF d) override;
  bool drag(const Sample& sample, QPointF v) override;
  /// A click that never left the dead zone zooms about the press; a scrub
  /// keeps the zoom it reached.
  void release(const Sample& sample) override;
  void abandon() override;
  bool hasGesture() const override;
  /// The open hand, or the magnifier showing the way the zoom goes.
  std::optional<QCursor> cursor(const std::optional<QPointF>& at,
                                Qt::KeyboardModifiers held) const override;

  const std::optional<CanvasPointer::ZoomDrag>& zoomDrag() const { return zoomDrag_; }

  /// The wheel, never passed on: with Ctrl or Alt it zooms about the
  /// pointer, otherwise it pans (sideways with Shift).
  void wheel(QWheelEvent* event);
  /// The trackpad's magnify gesture: zooms about the fingers.
  void magnify(double magnification, QPointF at);
  /// A middle-button press: with Ctrl or Meta it starts a zoom scrub,
  /// otherwise a pan.
  void middlePress(QMouseEvent* event);
  /// One move of the middle button's pan or zoom scrub.
  void middleDrag(QPointF at);

private:
  void scrubZoom(QPointF v);
  /// Scrolling and magnifying are dropped while a drag maps the pointer
  /// through the viewport (a guide drag) or a stroke runs.
  bool navigationBlocked() const;

  std::optional<CanvasPointer::ZoomDrag> zoomDrag_;
};

} // namespace velmora
