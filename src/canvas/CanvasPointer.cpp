/*
 * Gives each primary-button or pen gesture to one owner at the press, which the following drags go
 * to first. A press tries a pending filter's own tools, then sampling, then filter handles, then
 * the current tool's handler; Space skips all of these and pans, and the hand tool pans when none
 * of the first three takes the press. The handlers hold the records of their gestures, while this
 * class holds the button state, the pan's last point, the cursor lock and the route that lets a
 * release end early. A gesture ends through release, which finishes it, or abandon, which drops
 * it.
 */
#include "canvas/CanvasPointer.h"

#include "canvas/CanvasView.h"
#include "canvas/tools/FilterHandleToolHandler.h"
#include "canvas/tools/NavigationToolHandler.h"
#include "canvas/tools/PaintToolHandler.h"
#include "canvas/tools/SamplingToolHandler.h"
#include "canvas/tools/SelectionToolHandler.h"
#include "canvas/tools/TransformToolHandler.h"
#include "canvas/tools/TypeShapeToolHandler.h"
#include "model/document/CanvasDocument.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/effects/EffectsController.h"
#include "session/import/ImportController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <cmath>
#include <initializer_list>

namespace velmora {

static bool isFinite(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

// The handlers receive this object while it is still being built, in the order the members are
// declared: the view, session and gesture fields are ready by then, but a handler's constructor
// must not use handlers declared after it.
CanvasPointer::CanvasPointer(CanvasView& view)
    : view_(view), session_(view.session()),
      selection_(std::make_unique<SelectionToolHandler>(*this)),
      paint_(std::make_unique<PaintToolHandler>(*this)),
      transform_(std::make_unique<TransformToolHandler>(*this)),
      typeShape_(std::make_unique<TypeShapeToolHandler>(*this)),
      navigation_(std::make_unique<NavigationToolHandler>(*this)),
      filterHandles_(std::make_unique<FilterHandleToolHandler>(*this)),
      sampling_(std::make_unique<SamplingToolHandler>(*this)) {}

// Defined here because the header only forward-declares the handlers, and unique_ptr needs their
// complete types to delete them.
CanvasPointer::~CanvasPointer() = default;

// The selection and brush families are recognised by predicates, the rest by name. A tool outside
// every family yields null, which pressTool records as an idle press.
CanvasToolHandler* CanvasPointer::handlerFor(NavigationTool tool) const {
  if (isSelectionTool(tool))
    return selection_.get();
  if (isBrushTool(tool) || tool == NavigationTool::gradient)
    return paint_.get();
  if (tool == NavigationTool::move || tool == NavigationTool::crop)
    return transform_.get();
  if (tool == NavigationTool::type || tool == NavigationTool::shape)
    return typeShape_.get();
  if (tool == NavigationTool::hand || tool == NavigationTool::zoom)
    return navigation_.get();
  return nullptr;
}

bool CanvasPointer::hasGesture() const {
  if (lastDragPoint_ || dragCursor_)
    return true;
  for (const CanvasToolHandler* handler : std::initializer_list<const CanvasToolHandler*>{
           selection_.get(), paint_.get(), transform_.get(), typeShape_.get(), navigation_.get(),
           filterHandles_.get(), sampling_.get()})
    if (handler->hasGesture())
      return true;
  return false;
}

bool CanvasPointer::autoscrolls() const {
  return selection_->autoscrolls();
}

QTimer* CanvasPointer::autoscrollTimer() const {
  return selection_->autoscrollTimer();
}

const std::optional<CanvasPointer::GradientHandle>& CanvasPointer::gradientDrag() const {
  return paint_->gradientDrag();
}

const std::optional<CanvasPointer::FilterHandle>& CanvasPointer::filterHandleDrag() const {
  return filterHandles_->filterHandleDrag();
}

const std::optional<CanvasPointer::ZoomDrag>& CanvasPointer::zoomDrag() const {
  return navigation_->zoomDrag();
}

const std::optional<TransformDrag>& CanvasPointer::transformDrag() const {
  return transform_->transformDrag();
}

bool CanvasPointer::duplicatesTransformOnDrag() const {
  return transform_->duplicatesTransformOnDrag();
}

void CanvasPointer::endTransformDrag() {
  transform_->endTransformDrag();
}

const std::optional<CropDrag>& CanvasPointer::cropDrag() const {
  return transform_->cropDrag();
}

bool CanvasPointer::dragsGuide() const {
  return transform_->dragsGuide();
}

std::optional<QPointF> CanvasPointer::documentPoint(QPointF v) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  return session_.viewport().viewport().documentPoint(v, document->width, document->height);
}

void CanvasPointer::press(const Sample& sample) {
  // Set before any refusal below, so a refused press still counts as down until its release. With
  // no handler and no pan point from this press, its drags then only move the brush cursor.
  down_ = true;
  lastRoute_ = PointerRoute::none;
  // A release leaves the old handler in place, so each press must clear it or its drags could go
  // to the previous gesture's owner.
  active_ = nullptr;
  lastPressure_ = sample.pressure;
  // A press on the canvas deselects a layer-effect row, even when it is then refused.
  session_.effects().setEffectSelection(std::nullopt);
  view_.optionHeld_ = sample.modifiers & Qt::AltModifier;
  view_.setFocus(Qt::MouseFocusReason);
  if (!session_.document() || session_.busyState().isProjectBusy() ||
      session_.imports().isImporting())
    return;
  const QPointF v = sample.position;
  const std::optional<QPointF> d = documentPoint(v);
  // Both points are checked, since a finite view point can still map to a document point that is
  // not finite.
  if (!isFinite(v) || !d || !isFinite(*d))
    return;
  const bool space = view_.spaceHeld_;
  const ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();

  // A pending filter's sampling modes and handles take the press first; they
  // come with the filter engine and its dialogs.
  if (!space && filterHandles_->pressCameraRaw(*d)) {
    active_ = filterHandles_.get();
    return;
  }
  if (!space && sampling_->pressSampling(sample, v, *d)) {
    active_ = sampling_.get();
    return;
  }
  // An open progressive blur takes the press for its line, a radial RGB
  // split for its centre and a volumetric light for its point, whatever
  // tool is chosen, the hand and the zoom too; Space still pans.
  if (!space && filterHandles_->pressFilterHandles(v, *d)) {
    lastRoute_ = PointerRoute::filter;
    active_ = filterHandles_.get();
    return;
  }
  // The zoom tool goes through its handler like the others, but the hand tool falls through to the
  // pan below, although handlerFor knows a handler for it.
  if (!space && tool != NavigationTool::hand) {
    pressTool(sample, v, *d);
    return;
  }
  lastRoute_ = PointerRoute::pan;
  // Setting this point is what starts a pan: without it, pan() ignores every drag.
  lastDragPoint_ = v;
  lockCursor(QCursor(Qt::ClosedHandCursor));
}

void CanvasPointer::pressTool(const Sample& sample, QPointF v, QPointF d) {
  CanvasToolHandler* handler = handlerFor(session_.toolSettings().tool());
  if (!handler) {
    lastRoute_ = PointerRoute::idle;
    return;
  }
  active_ = handler;
  handler->press(sample, v, d);
}

void CanvasPointer::modifiersChanged(Qt::KeyboardModifiers modifiers) {
  if (!down_)
    return;
  transform_->modifiersChanged(modifiers);
  selection_->modifiersChanged(modifiers);
}

void CanvasPointer::drag(const Sample& sample) {
  if (!down_)
    return;
  // A sample without pressure keeps the last known value; only a press can reset it to none.
  if (sample.pressure)
    lastPressure_ = sample.pressure;
  if (!session_.document())
    return;
  const QPointF v = sample.position;
  if (!isFinite(v))
    return;
  // The family the press went to continues its gesture.
  if (active_ && active_->drag(sample, v))
    return;
  // Reached when no handler took the press or the handler's drag returned false; the brush cursor
  // then follows the pointer, and a running pan moves on.
  view_.brushPointer_ = v;
  view_.updateBrushCursor();
  pan(v);
}

void CanvasPointer::pan(QPointF v) {
  if (!lastDragPoint_)
    return;
  // Each step moves by the distance since the last event: from (100, 80) to (106, 77) pans by (6,
  // -3). The point is then advanced so that no distance counts twice.
  view_.panBy(v - *lastDragPoint_);
  lastDragPoint_ = v;
  view_.redrawRulers();
}

void CanvasPointer::release(const Sample& sample) {
  if (!down_)
    return;
  down_ = false;
  // Stopped before the early returns below, so that no route leaves the timer running after the
  // button is up.
  selection_->stopAutoscroll();
  filterHandles_->release(sample);
  // These routes end with the filter handler's release: the other handlers are not called, and the
  // snap guides and cursor stay as they are.
  if (lastRoute_ == PointerRoute::cameraRaw || lastRoute_ == PointerRoute::filter)
    return;
  // A zoom scrub or a sampling gesture is finished by its own handler alone, skipping the common
  // ending below.
  if (navigation_->zoomDrag()) {
    navigation_->release(sample);
    return;
  }
  if (sampling_->hasGesture()) {
    sampling_->release(sample);
    return;
  }
  // Each family finishes the gesture its press began.
  paint_->release(sample);
  typeShape_->release(sample);
  selection_->release(sample);
  transform_->release(sample);
  // The lines a drag snapped to go with it.
  session_.transform().snapGuides = {};
  lastDragPoint_.reset();
  releaseDragCursor();
  // Also runs when no cursor was locked, in which case releaseDragCursor has returned without
  // resetting anything.
  view_.resetCursor();
}

bool CanvasPointer::abandon() {
  // Read before anything is dropped, as the calls below clear what it looks at. A press that was
  // refused still counts through `down_`.
  const bool had = down_ || hasGesture();
  // Each family drops its gesture while the button still counts as down.
  paint_->abandon();
  selection_->abandon();
  transform_->abandon();
  typeShape_->abandon();
  navigation_->abandon();
  filterHandles_->abandon();
  sampling_->abandon();
  down_ = false;
  lastDragPoint_.reset();
  if (dragCursor_) {
    dragCursor_.reset();
    view_.resetCursor();
  }
  return had;
}

// The cursor is both recorded and shown at once; the record is what hasGesture and dragCursor
// report until release or abandon clears it.
void CanvasPointer::lockCursor(const QCursor& cursor) {
  dragCursor_ = cursor;
  view_.setCursor(cursor);
}

void CanvasPointer::releaseDragCursor() {
  // Crop, guide and transform drags, when they run, keep the lock.
  if (!dragCursor_)
    return;
  dragCursor_.reset();
  view_.resetCursor();
}

} // namespace velmora
