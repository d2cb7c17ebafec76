// SelectionToolHandler: the canvas handling of the marquee, the lasso and the wand.
#pragma once

#include "canvas/tools/CanvasToolHandler.h"
#include "session/selection/SelectionMode.h"

class QTimer;

namespace velmora {

/// The selection tools on the canvas: a marquee or a lasso being drawn
/// (with the marquee's Space move and Shift square), a wand or object
/// selection click, a drag of the selection's outline or (with Ctrl) of its
/// pixels, the autoscroll near the view's edges, the held selection mode
/// while hovering, and the cursor that shows what a press would do.
class SelectionToolHandler final : public CanvasToolHandler {
public:
  explicit SelectionToolHandler(CanvasPointer& pointer);
  ~SelectionToolHandler() override;

  /// The selection mode held keys choose: subtract with Alt, add with Shift.
  static std::optional<SelectionMode> heldSelectionModeOf(Qt::KeyboardModifiers modifiers);

  void press(const Sample& sample, QPointF v, QPointF d) override;
  /// A drag of the selection tools: the outline moving, a marquee or a lasso
  /// being drawn. False when none of them runs.
  bool drag(const Sample& sample, QPointF v) override;
  void release(const Sample& sample) override;
  void abandon() override;
  bool hasGesture() const override;
  /// A marquee being drawn squares (or stops squaring) without a pointer move.
  void modifiersChanged(Qt::KeyboardModifiers modifiers) override;
  /// The held selection mode follows the keys, and a polygonal lasso's
  /// rubber band the pointer.
  void hover(QPointF at, Qt::KeyboardModifiers modifiers) override;
  std::optional<QCursor> cursor(const std::optional<QPointF>& at,
                                Qt::KeyboardModifiers held) const override;

  /// The autoscroll timer runs (1/60 s) while a marquee or a drag of the
  /// selection's outline rests in an edge band.
  bool autoscrolls() const;
  QTimer* autoscrollTimer() const { return autoscroll_; }
  void stopAutoscroll();

private:
  void pressSelectionTool(const Sample& sample, QPointF v, QPointF d);
  /// A drag of the selection tools: the outline moving, a marquee or a lasso
  /// being drawn. False when none of them runs.
  bool dragSelection(const Sample& sample, QPointF v);
  void releaseSelection(const Sample& sample);
  /// The marquee step at `d`: with Space held the whole marquee follows
  /// the pointer by whole pixels, keeping its size and snapping to
  /// nothing; otherwise its far corner goes to `d` (snapped unless Meta is
  /// held), squared while a Shift pressed during the drag is held.
  void dragMarquee(QPointF d, Qt::KeyboardModifiers modifiers);
  /// The step of a drag of the selection's outline to view point `v`.
  void dragSelectionMove(QPointF v, Qt::KeyboardModifiers modifiers);
  /// The cursor for `modifiers`: the move cursors over the selection, else
  /// the tool's with the selection mode the keys choose.
  QCursor selectionToolCursor(Qt::KeyboardModifiers modifiers) const;
  void updateAutoscroll(QPointF v);
  void autoscrollTick();

  QTimer* autoscroll_ = nullptr;
  std::optional<QPointF> autoscrollPoint_;
  /// Where a drag of the selection outline began, in document pixels.
  std::optional<QPointF> selectionMoveStart_;
  /// Where a drag of selected pixels (Ctrl with a selection tool) began.
  std::optional<QPointF> pixelMoveStart_;
  /// The marquee's far corner as last placed, in document pixels.
  std::optional<QPointF> marqueePointer_;
  /// A marquee moving with Space: the pointer and the anchor when the move
  /// began, and the extent from the anchor to the far corner.
  struct MarqueeMove {
    QPointF pointer;
    QPointF anchor;
    QPointF extent;
  };
  std::optional<MarqueeMove> marqueeMove_;
  /// The modifiers of the last marquee or outline drag step.
  Qt::KeyboardModifiers dragModifiers_;
  /// Shift squares the marquee: false while the Shift that chose to add,
  /// held since the press, has not been let go.
  bool marqueeSquareArmed_ = false;
};

} // namespace velmora
