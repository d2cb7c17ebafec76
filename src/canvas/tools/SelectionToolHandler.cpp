#include "canvas/tools/SelectionToolHandler.h"

#include "canvas/AutoscrollVelocity.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/core/EditorSession.h"
#include "session/selection/LassoDraft.h"
#include "session/selection/PixelMoveController.h"
#include "session/selection/SelectionController.h"
#include "session/selection/SelectionEditController.h"
#include "session/selection/SmartSelectionController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace velmora {

/// The autoscroll's tick: 60 a second.
static constexpr int autoscrollInterval = 1000 / 60;
/// A polygonal lasso closes on a click this near its first corner, in view points.
static constexpr double polygonCloseDistance = 8;

static bool isMarquee(const std::optional<LassoDraft>& draft) {
  return draft && (draft->kind == LassoKind::rectangle || draft->kind == LassoKind::ellipse);
}

SelectionToolHandler::SelectionToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

SelectionToolHandler::~SelectionToolHandler() {
  delete autoscroll_;
}

std::optional<SelectionMode>
SelectionToolHandler::heldSelectionModeOf(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::AltModifier)
    return SelectionMode::subtract;
  if (modifiers & Qt::ShiftModifier)
    return SelectionMode::add;
  return std::nullopt;
}

void SelectionToolHandler::press(const Sample& sample, QPointF v, QPointF d) {
  setRoute(PointerRoute::selection);
  pressSelectionTool(sample, v, d);
  view_.resetCursor();
}

bool SelectionToolHandler::drag(const Sample& sample, QPointF v) {
  return dragSelection(sample, v);
}

void SelectionToolHandler::release(const Sample& sample) {
  if (lastRoute() == PointerRoute::selection && !pointer_.lastDragPoint())
    releaseSelection(sample);
}

bool SelectionToolHandler::hasGesture() const {
  return autoscroll_ || selectionMoveStart_ || pixelMoveStart_ || marqueePointer_;
}

void SelectionToolHandler::modifiersChanged(Qt::KeyboardModifiers modifiers) {
  // A marquee being drawn squares (or stops squaring) without a pointer move.
  if (marqueePointer_ && !pointer_.lastDragPoint() &&
      isMarquee(session_.selectionEdits().lassoDraft()) && modifiers != dragModifiers_) {
    dragMarquee(*marqueePointer_, modifiers);
    view_.refreshFromSession();
  }
}

void SelectionToolHandler::pressSelectionTool(const Sample& sample, QPointF v, QPointF d) {
  SelectionController& selection = session_.selection();
  SelectionEditController& edits = session_.selectionEdits();
  const NavigationTool tool = session_.toolSettings().tool();
  const bool shift = sample.modifiers & Qt::ShiftModifier;
  const bool option = sample.modifiers & Qt::AltModifier;
  const SelectionMode mode = selection.selectionModeForClick(shift, option);
  // A polygonal lasso takes one corner a click; a click near its first
  // corner, once it has three, or a double click closes it.
  if (const std::optional<LassoDraft>& draft = edits.lassoDraft();
      draft && draft->kind == LassoKind::polygonal) {
    const std::optional<CanvasDocument>& document = session_.document();
    const QPointF first = session_.viewport().viewport().viewPoint(
        draft->points.constFirst(), document->width, document->height);
    const QPointF gap = v - first;
    if (draft->points.size() >= 3 && std::hypot(gap.x(), gap.y()) <= polygonCloseDistance) {
      selection.commitLassoDraft();
    } else {
      selection.addLassoPoint(d);
      if (sample.clickCount >= 2)
        selection.commitLassoDraft();
    }
    view_.refreshFromSession();
    return;
  }
  // A Ctrl-press inside the selection drags its pixels (with Alt too, a
  // copy of them); outside it, it starts a new selection like any press.
  if ((sample.modifiers & Qt::ControlModifier) && selection.selectionContains(d)) {
    if (session_.pixelMoves().beginPixelMove(option))
      pixelMoveStart_ = d;
    else
      QApplication::beep();
    view_.refreshFromSession();
    return;
  }
  // A plain press inside the selection drags its outline; when the outline
  // cannot move, the press starts a new selection instead.
  if (!shift && !option && mode == SelectionMode::replace && selection.selectionContains(d) &&
      selection.beginSelectionMove()) {
    selectionMoveStart_ = d;
    return;
  }
  // A wand click selects by colour, or in object mode the object under it.
  if (tool == NavigationTool::wand) {
    if (session_.toolSettings().wandMode() == WandMode::wand)
      session_.smartSelection().magicWand(d, mode);
    else
      session_.smartSelection().objectSelection(d, mode);
    return;
  }
  // A marquee's corners snap like every point the pointer places.
  const bool marquee = tool == NavigationTool::marquee;
  marqueeMove_.reset();
  selection.beginLassoDraft(mode, marquee ? snappedDocumentPoint(d, sample.modifiers) : d);
  if (isMarquee(edits.lassoDraft())) {
    marqueePointer_ = d;
    dragModifiers_ = sample.modifiers;
    marqueeSquareArmed_ = !shift;
  }
  view_.refreshFromSession();
}

void SelectionToolHandler::dragMarquee(QPointF d, Qt::KeyboardModifiers modifiers) {
  const bool shift = modifiers & Qt::ShiftModifier;
  if (!shift)
    marqueeSquareArmed_ = true;
  dragModifiers_ = modifiers;
  SelectionController& selection = session_.selection();
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (view_.spaceHeld_ && draft && draft->anchor && !draft->points.isEmpty()) {
    // With Space the whole marquee moves by whole pixels and keeps its size.
    if (!marqueeMove_) {
      const QRectF box = QPolygonF(draft->points).boundingRect();
      const QPointF anchor = *draft->anchor;
      const QPointF far(anchor.x() == box.left() ? box.right() : box.left(),
                        anchor.y() == box.top() ? box.bottom() : box.top());
      marqueeMove_ = MarqueeMove{marqueePointer_.value_or(d), anchor, far - anchor};
    }
    session_.transform().snapGuides = {};
    const QPointF moved = d + marqueeMove_->anchor - marqueeMove_->pointer;
    const QPointF anchor(std::round(moved.x()), std::round(moved.y()));
    selection.moveMarqueeAnchor(anchor);
    selection.updateMarqueeDraft(false, anchor + marqueeMove_->extent);
    marqueePointer_ = d;
    return;
  }
  // Letting Space go resizes again from the moved anchor.
  marqueeMove_.reset();
  selection.updateMarqueeDraft(shift && marqueeSquareArmed_, snappedDocumentPoint(d, modifiers));
  marqueePointer_ = d;
}

void SelectionToolHandler::dragSelectionMove(QPointF v, Qt::KeyboardModifiers modifiers) {
  const std::optional<QPointF> d = documentPoint(v);
  if (!selectionMoveStart_ || !d || !isFinite(*d))
    return;
  dragModifiers_ = modifiers;
  // The offset is from where the drag began, never summed up; with Shift
  // along one axis, which alone may snap. Meta keeps it from snapping.
  QPointF offset = *d - *selectionMoveStart_;
  bool snapsX = true, snapsY = true;
  if (modifiers & Qt::ShiftModifier) {
    if (std::fabs(offset.y()) <= std::fabs(offset.x())) {
      offset.setY(0);
      snapsY = false;
    } else {
      offset.setX(0);
      snapsX = false;
    }
  }
  GuideController& guides = GuideController::of(session_);
  if (modifiers & Qt::MetaModifier)
    session_.transform().snapGuides = {};
  else
    offset = guides.snapSelectionMove(offset, snapsX, snapsY,
                                      guides.tolerance(GuideController::snapPoints));
  session_.selection().moveSelection(offset.x(), offset.y());
}

bool SelectionToolHandler::dragSelection(const Sample& sample, QPointF v) {
  if (lastRoute() != PointerRoute::selection || pointer_.lastDragPoint())
    return false;
  const std::optional<QPointF> d = documentPoint(v);
  if (!d || !isFinite(*d))
    return true;
  SelectionController& selection = session_.selection();
  if (pixelMoveStart_) {
    // With Shift only the longer leg of the offset counts.
    QPointF offset = *d - *pixelMoveStart_;
    if (sample.modifiers & Qt::ShiftModifier) {
      if (std::fabs(offset.x()) >= std::fabs(offset.y()))
        offset.setY(0);
      else
        offset.setX(0);
    }
    session_.pixelMoves().setPixelMoveOffset(offset.x(), offset.y());
    view_.refreshFromSession();
    return true;
  }
  if (selectionMoveStart_) {
    // Near the view's edge the view scrolls and the outline travels on.
    dragSelectionMove(v, sample.modifiers);
    updateAutoscroll(v);
    view_.refreshFromSession();
    return true;
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (!draft)
    return false;
  if (isMarquee(draft)) {
    dragMarquee(*d, sample.modifiers);
    updateAutoscroll(v);
  } else if (draft->kind == LassoKind::freehand) {
    selection.addLassoPoint(*d);
  } else {
    // The rubber band from the last corner follows the pointer.
    LassoDraft moved = *draft;
    moved.cursor = *d;
    session_.selectionEdits().setLassoDraft(std::move(moved));
  }
  view_.refreshFromSession();
  return true;
}

void SelectionToolHandler::releaseSelection(const Sample& sample) {
  SelectionController& selection = session_.selection();
  if (pixelMoveStart_) {
    pixelMoveStart_.reset();
    QPointer<CanvasView> view(&view_);
    session_.pixelMoves().commitPixelMove([view] {
      if (view)
        view->refreshFromSession();
    });
    return;
  }
  if (selectionMoveStart_) {
    const QPointF start = *selectionMoveStart_;
    selectionMoveStart_.reset();
    const std::optional<CanvasDocument>& document = session_.document();
    const bool unchanged =
        document && document->selection == session_.selectionEdits().selectionMoveOrigin;
    selection.endSelectionMove();
    // A click that moved nothing: the wand selects anew at the point (the
    // object under it in object mode), the marquee and lasso deselect.
    if (unchanged) {
      if (session_.toolSettings().tool() != NavigationTool::wand)
        selection.deselect();
      else if (session_.toolSettings().wandMode() == WandMode::wand)
        session_.smartSelection().magicWand(start, SelectionMode::replace);
      else
        session_.smartSelection().objectSelection(start, SelectionMode::replace);
    }
    view_.refreshFromSession();
    return;
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (!draft || draft->kind == LassoKind::polygonal) {
    marqueePointer_.reset();
    marqueeMove_.reset();
    return;
  }
  const std::optional<QPointF> d = documentPoint(sample.position);
  if (isMarquee(draft)) {
    if (d && isFinite(*d) && !view_.spaceHeld_)
      dragMarquee(*d, sample.modifiers);
  } else if (d && isFinite(*d)) {
    selection.addLassoPoint(*d);
  }
  marqueePointer_.reset();
  marqueeMove_.reset();
  selection.commitLassoDraft();
  view_.refreshFromSession();
}

void SelectionToolHandler::abandon() {
  // An outline being dragged stays where it is; a marquee or freehand
  // outline being drawn is dropped.
  if (selectionMoveStart_) {
    selectionMoveStart_.reset();
    session_.selection().endSelectionMove();
  }
  // Pixels being dragged go back where they were.
  if (pixelMoveStart_) {
    pixelMoveStart_.reset();
    session_.pixelMoves().cancelPixelMove();
  }
  const std::optional<LassoDraft>& draft = session_.selectionEdits().lassoDraft();
  if (marqueePointer_ || (isDown() && lastRoute() == PointerRoute::selection && draft &&
                          draft->kind == LassoKind::freehand))
    session_.selection().cancelLassoDraft();
  marqueePointer_.reset();
  marqueeMove_.reset();
  stopAutoscroll();
}

void SelectionToolHandler::hover(QPointF at, Qt::KeyboardModifiers modifiers) {
  session_.toolSettings().setHeldSelectionMode(heldSelectionModeOf(modifiers));
  // A polygonal lasso's rubber band follows the pointer between clicks.
  SelectionEditController& edits = session_.selectionEdits();
  const std::optional<CanvasDocument>& document = session_.document();
  if (document && edits.lassoDraft() && edits.lassoDraft()->kind == LassoKind::polygonal) {
    LassoDraft draft = *edits.lassoDraft();
    draft.cursor =
        session_.viewport().viewport().documentPoint(at, document->width, document->height);
    edits.setLassoDraft(std::move(draft));
  }
}

std::optional<QCursor> SelectionToolHandler::cursor(const std::optional<QPointF>&,
                                                    Qt::KeyboardModifiers) const {
  return selectionToolCursor(QGuiApplication::keyboardModifiers());
}

QCursor SelectionToolHandler::selectionToolCursor(Qt::KeyboardModifiers modifiers) const {
  const ToolSettingsController& tools = session_.toolSettings();
  const double ratio = view_.devicePixelRatioF();
  SelectionMode mode = tools.heldSelectionMode().value_or(tools.selectionModeChoice());
  if (modifiers & Qt::ShiftModifier)
    mode = SelectionMode::add;
  else if (modifiers & Qt::AltModifier)
    mode = SelectionMode::subtract;
  // Over the selection a press moves its outline, or with Ctrl its pixels
  // (Ctrl-Alt a copy of them).
  const bool command = modifiers & Qt::ControlModifier;
  const std::optional<CanvasDocument>& document = session_.document();
  if ((command || mode == SelectionMode::replace) && document && document->selection &&
      view_.brushPointer_ && !session_.selectionEdits().lassoDraft()) {
    const QPointF at = session_.viewport().viewport().documentPoint(
        *view_.brushPointer_, document->width, document->height);
    if (document->selection->path.contains(at)) {
      if (!command)
        return CanvasCursors::moveSelection(ratio);
      return modifiers & Qt::AltModifier ? CanvasCursors::duplicate(ratio)
                                         : CanvasCursors::movePixels(ratio);
    }
  }
  switch (tools.tool()) {
  case NavigationTool::marquee:
    return CanvasCursors::selection(tools.marqueeKind() == LassoKind::ellipse
                                        ? SelectionIcon::ellipseMarquee
                                        : SelectionIcon::rectangleMarquee,
                                    mode, ratio);
  case NavigationTool::lasso:
    return CanvasCursors::selection(tools.lassoKind() == LassoKind::polygonal
                                        ? SelectionIcon::polygonalLasso
                                        : SelectionIcon::freehandLasso,
                                    mode, ratio);
  default:
    return tools.wandMode() == WandMode::object
               ? CanvasCursors::selection(SelectionIcon::objectSelection, mode, ratio)
               : CanvasCursors::wand(mode, ratio);
  }
}

bool SelectionToolHandler::autoscrolls() const {
  return autoscroll_ && autoscroll_->isActive();
}

void SelectionToolHandler::updateAutoscroll(QPointF v) {
  autoscrollPoint_ = v;
  if (autoscrollVelocity(QRectF(view_.rect()), v).isNull()) {
    stopAutoscroll();
    return;
  }
  if (autoscroll_)
    return;
  autoscroll_ = new QTimer(&view_);
  autoscroll_->setTimerType(Qt::PreciseTimer);
  autoscroll_->setInterval(autoscrollInterval);
  QObject::connect(autoscroll_, &QTimer::timeout, &view_, [this] { autoscrollTick(); });
  autoscroll_->start();
}

void SelectionToolHandler::stopAutoscroll() {
  if (autoscroll_) {
    autoscroll_->stop();
    // The tick itself may stop the timer.
    autoscroll_->deleteLater();
    autoscroll_ = nullptr;
  }
  autoscrollPoint_.reset();
}

void SelectionToolHandler::autoscrollTick() {
  const bool marquee = isMarquee(session_.selectionEdits().lassoDraft());
  if (!autoscrollPoint_ || !session_.document() || (!marquee && !selectionMoveStart_)) {
    stopAutoscroll();
    return;
  }
  const QPointF velocity = autoscrollVelocity(QRectF(view_.rect()), *autoscrollPoint_);
  if (velocity.isNull()) {
    stopAutoscroll();
    return;
  }
  view_.panBy(velocity);
  // The marquee grows, or the outline travels, to the resting pointer, with
  // the keys held now: no event says which.
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (selectionMoveStart_)
    dragSelectionMove(*autoscrollPoint_, held);
  else if (const std::optional<QPointF> d = documentPoint(*autoscrollPoint_); d && isFinite(*d))
    dragMarquee(*d, held);
  view_.refreshFromSession();
}

} // namespace velmora
