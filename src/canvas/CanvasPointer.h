// CanvasPointer: the canvas's one road for presses, drags and releases of the primary button or
// the pen tip.
#pragma once

#include "model/transform/CropDrag.h"
#include "model/transform/TransformDrag.h"

#include <QCursor>
#include <QPointF>

#include <memory>
#include <optional>

class QTimer;

namespace velmora {

class CanvasToolHandler;
class CanvasView;
class EditorSession;
class FilterHandleToolHandler;
class NavigationToolHandler;
class PaintToolHandler;
class SamplingToolHandler;
class SelectionToolHandler;
class TransformToolHandler;
class TypeShapeToolHandler;
enum class NavigationTool;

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
/// finishes; each family of tools keeps its gestures in its own handler
/// (canvas/tools/), which the press of one of its tools goes to. A release,
/// Escape, the canvas losing the keyboard focus or being hidden, and the
/// view's end clear every record, stop the autoscroll timer and unlock the
/// cursor. Everything goes through the session's operations. Cases whose tool
/// works in the session's later features record nothing and change nothing
/// until then: sampling, strokes, shape and text drafts, the selection tools'
/// drafts, object selection and pixel moves, guides, crop and transform drags. Main thread only.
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
  const std::optional<GradientHandle>& gradientDrag() const;
  /// A press this close to a handle (view points) drags it.
  static constexpr double gradientHandleReach = 10;

  /// The point of a pending filter a drag moves.
  enum class FilterHandle { progressiveStart, progressiveEnd, rgbSplitCenter, volumetricLight };
  /// The filter point being dragged; none outside such a drag.
  const std::optional<FilterHandle>& filterHandleDrag() const;

  const std::optional<ZoomDrag>& zoomDrag() const;
  /// The move tool's drag of the transform box, a handle or the knob.
  const std::optional<TransformDrag>& transformDrag() const;
  /// The drag's first move copies the layers (Alt was held at the press).
  bool duplicatesTransformOnDrag() const;
  /// Ends a transform drag for Escape or Return, which then cancel or commit
  /// the transform itself.
  void endTransformDrag();
  /// The view point of the pan's last event.
  const std::optional<QPointF>& lastDragPoint() const { return lastDragPoint_; }
  /// The cursor held for the drag; the canvas shows it until the drag ends.
  const std::optional<QCursor>& dragCursor() const { return dragCursor_; }
  /// The crop tool's drag of its rectangle.
  const std::optional<CropDrag>& cropDrag() const;
  /// A guide grabbed on the canvas with the move tool is being dragged.
  bool dragsGuide() const;
  /// Held keys changed during a drag: a crop drag and a marquee being
  /// drawn take them at once, at the pointer where it is.
  void modifiersChanged(Qt::KeyboardModifiers modifiers);
  /// The autoscroll timer runs (1/60 s) while a marquee or a drag of the
  /// selection's outline rests in an edge band.
  bool autoscrolls() const;
  QTimer* autoscrollTimer() const;

  /// The handler of the family `tool` belongs to; none for the tools with
  /// no canvas handling of their own (the eyedropper, idle).
  CanvasToolHandler* handlerFor(NavigationTool tool) const;
  SelectionToolHandler& selectionTools() const { return *selection_; }
  PaintToolHandler& paintTools() const { return *paint_; }
  TransformToolHandler& transformTools() const { return *transform_; }
  FilterHandleToolHandler& filterHandles() const { return *filterHandles_; }
  NavigationToolHandler& navigationTools() const { return *navigation_; }
  SamplingToolHandler& samplingTools() const { return *sampling_; }

private:
  friend class CanvasToolHandler;

  /// The view point `v` in document pixels; none without a document.
  std::optional<QPointF> documentPoint(QPointF v) const;
  /// The press of the current tool, given to its family's handler.
  void pressTool(const Sample& sample, QPointF v, QPointF d);
  void pan(QPointF v);
  void lockCursor(const QCursor& cursor);
  void releaseDragCursor();

  CanvasView& view_;
  EditorSession& session_;
  bool down_ = false;
  PointerRoute lastRoute_ = PointerRoute::none;
  std::optional<double> lastPressure_;
  std::optional<QPointF> lastDragPoint_;
  std::optional<QCursor> dragCursor_;
  /// The handler of the tool family the last press went to; none when the
  /// press went elsewhere.
  CanvasToolHandler* active_ = nullptr;
  const std::unique_ptr<SelectionToolHandler> selection_;
  const std::unique_ptr<PaintToolHandler> paint_;
  const std::unique_ptr<TransformToolHandler> transform_;
  const std::unique_ptr<TypeShapeToolHandler> typeShape_;
  const std::unique_ptr<NavigationToolHandler> navigation_;
  const std::unique_ptr<FilterHandleToolHandler> filterHandles_;
  const std::unique_ptr<SamplingToolHandler> sampling_;
};

} // namespace velmora
