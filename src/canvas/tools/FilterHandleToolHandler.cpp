/*
 * Turns presses, moves and releases on the canvas into changes of the filter being edited. A press
 * goes either to the Camera Raw tools or to a handle; the pointer's route tells the two apart, and
 * filterHandleDrag_ remembers which handle is held. Later moves follow the route and shift that
 * handle. The points themselves live in the filter's settings, so each move reads them afresh and
 * writes back through FilterController.
 */
#include "canvas/tools/FilterHandleToolHandler.h"

#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "session/adjustments/AdjustmentEditController.h"
#include "session/adjustments/FilterController.h"
#include "session/adjustments/FilterEdit.h"
#include "session/core/EditorSession.h"
#include "session/paint/GradientController.h"
#include "session/view/ViewportController.h"

#include <cmath>

namespace velmora {

FilterHandleToolHandler::FilterHandleToolHandler(CanvasPointer& pointer)
    : CanvasToolHandler(pointer) {}

FilterHandleToolHandler::~FilterHandleToolHandler() = default;

bool FilterHandleToolHandler::pressCameraRaw(QPointF d) {
  const std::shared_ptr<FilterEdit>& filter = session_.adjustmentEdits().filterEdit();
  if (!filter || filter->kind != FilterKind::cameraRaw)
    return false;
  // Read before the press is passed on, so the choice below rests on what was armed when the
  // button went down, whatever the press changes.
  const bool eyedropper =
      filter->samplesWhiteBalance || filter->samplesPointColor || filter->samplesDefringe;
  if (!session_.filters().pressCameraRaw(d))
    return false;
  setRoute(PointerRoute::cameraRaw);
  // Release asks for the panel only on the filter route, so an eyedropper's press has to ask here.
  if (eyedropper)
    emit view_.panelWanted(CanvasPanel::filter);
  return true;
}

void FilterHandleToolHandler::press(const Sample&, QPointF v, QPointF d) {
  // The route is set only once a handle was taken, because drag claims every move on it.
  if (pressFilterHandles(v, d))
    setRoute(PointerRoute::filter);
}

bool FilterHandleToolHandler::pressFilterHandles(QPointF v, QPointF d) {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!edit || !document)
    return false;
  FilterController& filters = session_.filters();
  const FilterSettings& settings = edit->settings;
  if (edit->kind == FilterKind::progressiveBlur) {
    if (settings.progressiveStart && settings.progressiveEnd) {
      const CanvasViewport& viewport = session_.viewport().viewport();
      const auto near = [&](QPointF handle) {
        // Measured in view points, so the reach feels the same at any zoom: a handle shown at
        // (100, 100) is 5 away from a press at (103, 104).
        const QPointF at = viewport.viewPoint(handle, document->width, document->height);
        return std::hypot(at.x() - v.x(), at.y() - v.y()) <= CanvasPointer::gradientHandleReach;
      };
      // With both handles within reach, as after a click that left them on one point, the end wins
      // and the line can still be pulled out.
      if (near(*settings.progressiveEnd)) {
        filterHandleDrag_ = CanvasPointer::FilterHandle::progressiveEnd;
        return true;
      }
      if (near(*settings.progressiveStart)) {
        filterHandleDrag_ = CanvasPointer::FilterHandle::progressiveStart;
        return true;
      }
    }
    // A new line: both points at the press, the drag pulls the end out.
    filters.setProgressiveBlurHandles(d, d);
    filterHandleDrag_ = CanvasPointer::FilterHandle::progressiveEnd;
    return true;
  }
  // A split that isn't radial has no centre to place, so its press falls through and is refused.
  if (edit->kind == FilterKind::rgbSplit && settings.rgbSplitRadial) {
    filters.moveRGBSplitCenter(d);
    filterHandleDrag_ = CanvasPointer::FilterHandle::rgbSplitCenter;
    return true;
  }
  if (edit->kind == FilterKind::volumetricLight) {
    filters.moveVolumetricLight(d);
    filterHandleDrag_ = CanvasPointer::FilterHandle::volumetricLight;
    return true;
  }
  return false;
}

void FilterHandleToolHandler::dragFilterHandle(QPointF d, bool shift) {
  const std::shared_ptr<FilterEdit>& edit = session_.adjustmentEdits().filterEdit();
  // The edit is looked up again on every move; without one, or with no handle held, the move is
  // dropped.
  if (!edit || !filterHandleDrag_)
    return;
  const FilterSettings& settings = edit->settings;
  FilterController& filters = session_.filters();
  // With Shift the dragged end keeps to multiples of 45° about the other,
  // at the pointer's distance, when the other is placed.
  const auto constrained = [shift, d](const std::optional<QPointF>& other) {
    // With the other end at (0, 0), a pointer at (30, 40) is 50 away at about 53°, so the dragged
    // end goes to 45°, about (35.4, 35.4).
    return shift && other ? GradientController::snappedHandle(*other, d) : d;
  };
  switch (*filterHandleDrag_) {
  case CanvasPointer::FilterHandle::progressiveStart: {
    const QPointF start = constrained(settings.progressiveEnd);
    // Both points are set together, so a missing end takes the start's place and gives a line of
    // no length.
    filters.setProgressiveBlurHandles(start, settings.progressiveEnd.value_or(start));
    break;
  }
  case CanvasPointer::FilterHandle::progressiveEnd: {
    const QPointF end = constrained(settings.progressiveStart);
    filters.setProgressiveBlurHandles(settings.progressiveStart.value_or(end), end);
    break;
  }
  case CanvasPointer::FilterHandle::rgbSplitCenter:
    filters.moveRGBSplitCenter(d);
    break;
  case CanvasPointer::FilterHandle::volumetricLight:
    filters.moveVolumetricLight(d);
    break;
  }
}

bool FilterHandleToolHandler::drag(const Sample& sample, QPointF v) {
  if (lastRoute() == PointerRoute::cameraRaw) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.filters().dragCameraRaw(*d);
    // A point that can't be mapped or isn't finite moves nothing, yet the drag still counts as
    // taken, which keeps the pointer from following the brush outline or panning.
    return true;
  }
  if (lastRoute() == PointerRoute::filter) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      dragFilterHandle(*d, sample.modifiers & Qt::ShiftModifier);
    return true;
  }
  return false;
}

void FilterHandleToolHandler::release(const Sample&) {
  // A guide being drawn is finished and a targeted drag ends.
  session_.filters().releaseCameraRaw();
  filterHandleDrag_.reset();
  // The filter's dialog takes the keyboard back once its point is placed.
  if (lastRoute() == PointerRoute::filter)
    emit view_.panelWanted(CanvasPanel::filter);
}

void FilterHandleToolHandler::abandon() {
  // Only the hold on the handle is dropped; the points stay where the drag last put them.
  filterHandleDrag_.reset();
}

bool FilterHandleToolHandler::hasGesture() const {
  // A Camera Raw drag is known by its route alone and doesn't count here.
  return filterHandleDrag_.has_value();
}

void FilterHandleToolHandler::hover(QPointF at, Qt::KeyboardModifiers) {
  // The Camera Raw Filter's readout follows the pointer.
  const std::shared_ptr<FilterEdit>& filter = session_.adjustmentEdits().filterEdit();
  // The document's size is needed to map the view point, so without a document the readout is left
  // as it is.
  if (const std::optional<CanvasDocument>& document = session_.document();
      document && filter && filter->kind == FilterKind::cameraRaw)
    session_.filters().updateCameraRawReadout(
        session_.viewport().viewport().documentPoint(at, document->width, document->height));
}

} // namespace velmora
