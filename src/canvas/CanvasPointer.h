// CanvasPointer: the canvas's one road for presses, drags and releases of the primary button or
// the pen tip.
#pragma once

#include "model/transform/CropDrag.h"
#include "model/transform/TransformDrag.h"

#include <QCursor>
#include <QPointF>

#include <optional>

class QTimer;

namespace velmora {

class CanvasView;
class EditorSession;

/// Which case of the press took it, in the order the press tries them.
enum class PointerRoute {
  /// No press yet, or a press without a document, while the project is busy
  /// or importing, or at a point that is not finite.
  none,
  /// A filter's sampling or handle press.
  filter,
  /// An open Levels edit: its eyedropper, or the press ignored (any tool but
  /// the hand and zoom tools).
  levels,
  /// An open Color Range edit samples.
  colorRange,
  /// The eyedropper, the colour picker (or a painting tool with Alt) samples.
  colorSample,
  /// A Hue/Saturation sample mode samples.
  hueSample,
  /// On-image Hue/Saturation targeting.
  hueTarget,
  /// A Camera Raw Filter tool armed by its panel (eyedroppers, guides,
  /// targeted drags).
  cameraRaw,
  /// Alt with the clone stamp sets its source.
  cloneSource,
  brushStroke,
  selection,
  gradient,
  type,
  shape,
  crop,
  move,
  zoom,
  idle,
  /// Space held, or the hand tool.
  pan,
};

/// The press, drag and release of the primary mouse button or the pen tip
/// on the canvas, mouse and pen alike. A press decides what it means now
/// (an open panel's sampling, the eyedropper, the current tool, or a pan with
/// Space) and records the one gesture the drag continues and the release
/// finishes; a release, Escape, the canvas losing the keyboard focus or
/// being hidden, and the view's end clear every record, stop the autoscroll
/// timer and unlock the cursor. Everything goes through the session's
/// operations. Cases whose tool works in the session's later features
/// record nothing and change nothing until then: sampling, strokes,
/// shape and text drafts, the selection tools' drafts, object selection and
/// pixel moves, guides, crop and transform drags. Main thread only; owned by
/// its view.
class CanvasPointer {
public:
  /// One event of the pointer: where, with which keys, the pen's pressure
  /// (none for a mouse) and the number of clicks (2 for a double click).
  struct Sample {
    QPointF position;
    Qt::KeyboardModifiers modifiers;
    std::optional<double> pressure;
    int clickCount = 1;
  };

  /// A zoom-tool scrub: the press point, the zoom at the press, whether the
  /// pointer has left the 3-point dead zone, the last pointer x and the
  /// direction the cursor shows.
  struct ZoomDrag {
    QPointF start;
    double zoom = 1;
    bool moved = false;
    double lastX = 0;
    bool zoomingIn = true;
  };

  explicit CanvasPointer(CanvasView& view);
  ~CanvasPointer();
  CanvasPointer(const CanvasPointer&) = delete;
  CanvasPointer& operator=(const CanvasPointer&) = delete;

  void press(const Sample& sample);
  void drag(const Sample& sample);
  void release(const Sample& sample);
  /// Drops the gesture without finishing it: a zoom scrub keeps the zoom it
  /// reached, a pan the pan. True when there was anything to drop.
  bool abandon();

  /// The button or pen is down since a press on the canvas.
  bool isDown() const { return down_; }
  /// Some record, the cursor lock, a colour sample or the autoscroll timer is left.
  bool hasGesture() const;
  PointerRoute lastRoute() const { return lastRoute_; }
  /// The pen pressure of the last press or drag; none for a mouse.
  std::optional<double> lastPressure() const { return lastPressure_; }

  /// The handle of a pending gradient a drag moves.
  enum class GradientHandle { start, end };
  /// The handle being dragged; none outside a gradient drag.
  const std::optional<GradientHandle>& gradientDrag() const { return gradientDrag_; }
  /// A press this close to a handle (view points) drags it.
  static constexpr double gradientHandleReach = 10;

  /// The point of a pending filter a drag moves.
  enum class FilterHandle { progressiveStart, progressiveEnd, rgbSplitCenter, volumetricLight };
  /// The filter point being dragged; none outside such a drag.
  const std::optional<FilterHandle>& filterHandleDrag() const { return filterHandleDrag_; }

  const std::optional<ZoomDrag>& zoomDrag() const { return zoomDrag_; }
  /// The move tool's drag of the transform box, a handle or the knob.
  const std::optional<TransformDrag>& transformDrag() const { return transformDrag_; }
  /// The drag's first move copies the layers (Alt was held at the press).
  bool duplicatesTransformOnDrag() const { return duplicatesTransformOnDrag_; }
  /// Ends a transform drag for Escape or Return, which then cancel or commit
  /// the transform itself.
  void endTransformDrag();
  /// The view point of the pan's last event.
  const std::optional<QPointF>& lastDragPoint() const { return lastDragPoint_; }
  /// The cursor held for the drag; the canvas shows it until the drag ends.
  const std::optional<QCursor>& dragCursor() const { return dragCursor_; }
  /// The crop tool's drag of its rectangle.
  const std::optional<CropDrag>& cropDrag() const { return cropDrag_; }
  /// A guide grabbed on the canvas with the move tool is being dragged.
  bool dragsGuide() const { return dragsGuide_; }
  /// Held keys changed during a drag: a crop drag and a marquee being
  /// drawn take them at once, at the pointer where it is.
  void modifiersChanged(Qt::KeyboardModifiers modifiers);
  /// The autoscroll timer runs (1/60 s) while a marquee or a drag of the
  /// selection's outline rests in an edge band.
  bool autoscrolls() const;
  QTimer* autoscrollTimer() const { return autoscroll_; }

private:
  /// The view point `v` in document pixels; none without a document.
  std::optional<QPointF> documentPoint(QPointF v) const;
  void pressTool(const Sample& sample, QPointF v, QPointF d);
  /// The crop tool's press: a handle of the shown rectangle, inside it, or a new one.
  void pressCrop(const Sample& sample, QPointF d);
  /// One step of the crop drag at document point `d`.
  void dragCrop(QPointF d, Qt::KeyboardModifiers modifiers);
  /// A type-tool press: commits an open draft, opens the text layer under
  /// the press or starts the rubber band of a new text.
  void pressTypeTool(QPointF v, QPointF d);
  void pressMoveTool(const Sample& sample, QPointF d);
  /// Starts or continues the transform for a press of `mode` and records the drag.
  void startTransformDrag(const Sample& sample, QPointF d, TransformDrag::Mode mode);
  /// One move of a transform drag to document point `d`.
  void dragTransform(const Sample& sample, QPointF d);
  /// The gradient tool's press: a handle of the pending gradient within
  /// reach (the end handle first), else a new gradient at `d`.
  void pressGradient(QPointF v, QPointF d);
  /// An open progressive blur's press: its end, else its start handle
  /// within reach, else a new line at `d`; a radial RGB split's press moves
  /// its centre to `d`, a volumetric light's press its light. False when no
  /// such filter is open.
  bool pressFilterHandles(QPointF v, QPointF d);
  /// Moves the filter point being dragged to `d`; with `shift` a
  /// progressive blur's handle keeps to multiples of 45° about the other.
  void dragFilterHandle(QPointF d, bool shift);
  /// The point a brush drag to `d` feeds the stroke: with `shift` the
  /// stroke keeps to one axis through where Shift took hold, chosen once
  /// the pointer is 3 pixels away from it.
  QPointF axisLockedStrokePoint(QPointF d, bool shift);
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
  /// The document point a marquee's corner goes to for `d`: snapped to
  /// guides, the grid and edges unless Meta is held, which hides the snap lines.
  QPointF snappedMarqueePoint(QPointF d, Qt::KeyboardModifiers modifiers);
  void scrubZoom(QPointF v);
  void pan(QPointF v);
  void lockCursor(const QCursor& cursor);
  void releaseDragCursor();
  void updateAutoscroll(QPointF v);
  void stopAutoscroll();
  void autoscrollTick();

  CanvasView& view_;
  EditorSession& session_;
  bool down_ = false;
  PointerRoute lastRoute_ = PointerRoute::none;
  std::optional<double> lastPressure_;
  std::optional<ZoomDrag> zoomDrag_;
  std::optional<GradientHandle> gradientDrag_;
  std::optional<FilterHandle> filterHandleDrag_;
  std::optional<TransformDrag> transformDrag_;
  std::optional<CropDrag> cropDrag_;
  CropSnap cropSnap_;
  /// The crop drag's last pointer, in document pixels.
  QPointF cropPointer_;
  bool dragsGuide_ = false;
  bool duplicatesTransformOnDrag_ = false;
  std::optional<QPointF> lastDragPoint_;
  std::optional<QCursor> dragCursor_;
  QTimer* autoscroll_ = nullptr;
  std::optional<QPointF> autoscrollPoint_;
  /// Where a drag of the selection outline began, in document pixels.
  std::optional<QPointF> selectionMoveStart_;
  /// Where a drag of selected pixels (Ctrl with a selection tool) began.
  std::optional<QPointF> pixelMoveStart_;
  /// The view point where a targeted Hue/Saturation drag was pressed.
  std::optional<QPointF> hueTargetStart_;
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
  /// The Shift axis lock of a brush drag: the point the stroke keeps one
  /// coordinate of, the axis once chosen (true: horizontal), and the last
  /// point fed to the stroke.
  std::optional<QPointF> brushAxisAnchor_;
  std::optional<bool> brushAxisHorizontal_;
  std::optional<QPointF> brushLastPixel_;
  /// Shift squares the marquee: false while the Shift that chose to add,
  /// held since the press, has not been let go.
  bool marqueeSquareArmed_ = false;
};

} // namespace velmora
