// CanvasToolHandler: what one family of tools does with the canvas's pointer.
#pragma once

#include "canvas/CanvasPointer.h"

#include <QCursor>
#include <QPointF>
#include <QUuid>

#include <optional>

namespace velmora {

struct CanvasDocument;
class CanvasView;
class EditorSession;

/// The presses, drags, releases, hovers and cursor of one family of tools on
/// the canvas. The canvas's pointer (CanvasPointer) decides which family a
/// press goes to, after an open panel's sampling and the filter handles had
/// their turn, and keeps the route; the family records the one gesture the
/// drag continues and the release finishes. Every family is asked on a
/// release, Escape or a lost keyboard focus, so none keeps a gesture past
/// it. Main thread only; owned by the pointer.
class CanvasToolHandler {
public:
  using Sample = CanvasPointer::Sample;

  explicit CanvasToolHandler(CanvasPointer& pointer);
  virtual ~CanvasToolHandler();
  CanvasToolHandler(const CanvasToolHandler&) = delete;
  CanvasToolHandler& operator=(const CanvasToolHandler&) = delete;

  /// A press of one of the family's tools at view point `v`, document point
  /// `d`: sets the route and records the gesture.
  virtual void press(const Sample& sample, QPointF v, QPointF d) = 0;
  /// One move of the drag the family's press began, at view point `v`;
  /// false when the family has no drag of its own to continue, which leaves
  /// the pointer to follow the brush outline and the pan.
  virtual bool drag(const Sample& sample, QPointF v) = 0;
  /// Finishes the family's gesture; nothing when it has none.
  virtual void release(const Sample& sample) = 0;
  /// Drops the family's gesture without finishing it, while the pointer
  /// still says whether the button is down.
  virtual void abandon() = 0;
  /// Some record of the family's gesture is left.
  virtual bool hasGesture() const = 0;
  /// Held keys changed while the button is down.
  virtual void modifiersChanged(Qt::KeyboardModifiers modifiers);
  /// The pointer rests at view point `at` between presses, with no Space
  /// held and nothing being sampled.
  virtual void hover(QPointF at, Qt::KeyboardModifiers modifiers);
  /// The cursor of the family's tool with the pointer at `at` (none outside
  /// the view) and `held` keys; none leaves it to the tool's plain cursor.
  virtual std::optional<QCursor> cursor(const std::optional<QPointF>& at,
                                        Qt::KeyboardModifiers held) const;

protected:
  static bool isFinite(QPointF point);
  /// The topmost layer that is visible (with every enclosing folder), still
  /// editable text and whose turned rectangle holds the document point `d`.
  static std::optional<QUuid> editableTextAt(const CanvasDocument& document, QPointF d);
  /// The view point `v` in document pixels; none without a document.
  std::optional<QPointF> documentPoint(QPointF v) const { return pointer_.documentPoint(v); }
  /// The document point a corner placed by the pointer at `d` goes to, for
  /// the marquee and the shape tool alike: snapped to the guides, the grid
  /// and the edges within 10 view points, unless Meta is held, which hides
  /// the snap lines and leaves `d` as it is.
  QPointF snappedDocumentPoint(QPointF d, Qt::KeyboardModifiers modifiers);
  void lockCursor(const QCursor& cursor) { pointer_.lockCursor(cursor); }
  void releaseDragCursor() { pointer_.releaseDragCursor(); }
  void setRoute(PointerRoute route) { pointer_.lastRoute_ = route; }
  PointerRoute lastRoute() const { return pointer_.lastRoute_; }
  bool isDown() const { return pointer_.down_; }

  CanvasPointer& pointer_;
  CanvasView& view_;
  EditorSession& session_;
};

} // namespace velmora
