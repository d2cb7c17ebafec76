#include "canvas/tools/PaintToolHandler.h"

#include "canvas/BrushCursorOverlay.h"
#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "model/tools/BrushSettings.h"
#include "render/paint/BrushStroke.h"
#include "session/core/BusyStateController.h"
#include "session/core/EditorSession.h"
#include "session/paint/GradientController.h"
#include "session/paint/GradientEdit.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/view/ViewportController.h"

#include <QMouseEvent>

#include <cmath>

namespace velmora {

PaintToolHandler::PaintToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

PaintToolHandler::~PaintToolHandler() = default;

void PaintToolHandler::press(const Sample& sample, QPointF v, QPointF d) {
  ToolSettingsController& tools = session_.toolSettings();
  const NavigationTool tool = tools.tool();
  if (tool == NavigationTool::gradient) {
    setRoute(PointerRoute::gradient);
    pressGradient(v, d);
    return;
  }
  PaintController& paint = session_.paint();
  if (tool == NavigationTool::cloneStamp && (sample.modifiers & Qt::AltModifier)) {
    setRoute(PointerRoute::cloneSource);
    paint.setCloneSource(d);
    view_.updateBrushCursor();
    return;
  }
  // Every painting tool's stroke starts here; Shift draws a straight line
  // on from where the last stroke on this target ended.
  setRoute(PointerRoute::brushStroke);
  view_.brushPointer_ = v;
  const std::optional<QPointF> lineStart =
      (sample.modifiers & Qt::ShiftModifier) ? paint.straightLineStart() : std::nullopt;
  if (lineStart) {
    paint.beginStroke(*lineStart, sample.pressure);
    paint.continueStroke(d, sample.pressure);
  } else {
    paint.beginStroke(d, sample.pressure);
  }
  // A Shift held from the press keeps the drag to one axis through it.
  brushAxisAnchor_ = (sample.modifiers & Qt::ShiftModifier) ? std::optional(d) : std::nullopt;
  brushAxisHorizontal_.reset();
  brushLastPixel_ = d;
  view_.refreshFromSession();
}

void PaintToolHandler::pressGradient(QPointF v, QPointF d) {
  GradientController& gradient = session_.gradient();
  const std::optional<CanvasDocument>& document = session_.document();
  if (const std::shared_ptr<GradientEdit>& edit = gradient.gradientEdit(); edit && document) {
    const CanvasViewport& viewport = session_.viewport().viewport();
    const auto near = [&](QPointF handle) {
      const QPointF at = viewport.viewPoint(handle, document->width, document->height);
      return std::hypot(at.x() - v.x(), at.y() - v.y()) <= CanvasPointer::gradientHandleReach;
    };
    if (near(edit->end)) {
      gradientDrag_ = CanvasPointer::GradientHandle::end;
      return;
    }
    if (near(edit->start)) {
      gradientDrag_ = CanvasPointer::GradientHandle::start;
      return;
    }
  }
  gradient.beginGradient(d);
  if (gradient.gradientEdit())
    gradientDrag_ = CanvasPointer::GradientHandle::end;
}

bool PaintToolHandler::drag(const Sample& sample, QPointF v) {
  if (gradientDrag_) {
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.gradient().moveHandle(*gradientDrag_ == CanvasPointer::GradientHandle::end, *d,
                                     sample.modifiers & Qt::ShiftModifier);
    return true;
  }
  view_.brushPointer_ = v;
  // While the project is busy the stroke takes no points: the pointer's
  // path meanwhile is left out, and the Shift axis lock stays as it was.
  if (lastRoute() == PointerRoute::brushStroke && !session_.busyState().isProjectBusy())
    if (const std::optional<QPointF> d = documentPoint(v); d && isFinite(*d))
      session_.paint().continueStroke(
          axisLockedStrokePoint(*d, sample.modifiers & Qt::ShiftModifier), sample.pressure);
  view_.updateBrushCursor();
  return true;
}

QPointF PaintToolHandler::axisLockedStrokePoint(QPointF d, bool shift) {
  // Within this many document pixels of where Shift took hold the axis is
  // not chosen yet and the stroke waits there.
  static constexpr double axisDeadZone = 3;
  if (!shift) {
    // Letting Shift go frees the stroke; pressing it again starts a new
    // axis at the last point fed.
    brushAxisAnchor_.reset();
    brushAxisHorizontal_.reset();
    brushLastPixel_ = d;
    return d;
  }
  if (!brushAxisAnchor_) {
    brushAxisAnchor_ = brushLastPixel_.value_or(d);
    brushAxisHorizontal_.reset();
  }
  const QPointF anchor = *brushAxisAnchor_;
  const QPointF away = d - anchor;
  QPointF point = d;
  if (!brushAxisHorizontal_) {
    if (std::hypot(away.x(), away.y()) < axisDeadZone)
      point = anchor;
    else // Equal legs go horizontally.
      brushAxisHorizontal_ = std::fabs(away.y()) <= std::fabs(away.x());
  }
  if (brushAxisHorizontal_)
    point = *brushAxisHorizontal_ ? QPointF(d.x(), anchor.y()) : QPointF(anchor.x(), d.y());
  brushLastPixel_ = point;
  return point;
}

void PaintToolHandler::release(const Sample& sample) {
  if (lastRoute() == PointerRoute::brushStroke) {
    // The release point is the stroke's last; a release while the project
    // is busy adds no point and leaves the stroke to end once it is free.
    PaintController& paint = session_.paint();
    if (!session_.busyState().isProjectBusy())
      if (const std::optional<QPointF> d = documentPoint(sample.position); d && isFinite(*d))
        paint.continueStroke(*d, std::nullopt);
    paint.endStroke();
  }
  if (gradientDrag_) {
    // A click without a drag, or handles under half a pixel apart, leave no gradient.
    gradientDrag_.reset();
    GradientController& gradient = session_.gradient();
    if (const std::shared_ptr<GradientEdit>& edit = gradient.gradientEdit();
        edit && std::hypot(edit->end.x() - edit->start.x(), edit->end.y() - edit->start.y()) <
                    GradientController::shortestDrag)
      gradient.cancelGradient();
  }
}

void PaintToolHandler::abandon() {
  // A stroke being dragged is dropped, unless the project is busy; one whose
  // release came while it was busy waits to be committed.
  PaintController& paint = session_.paint();
  if (isDown() && (paint.brushStroke || paint.warpStroke) && !session_.busyState().isProjectBusy())
    paint.cancelStroke();
  gradientDrag_.reset();
}

bool PaintToolHandler::hasGesture() const {
  return gradientDrag_.has_value();
}

std::optional<QCursor> PaintToolHandler::cursor(const std::optional<QPointF>&,
                                                Qt::KeyboardModifiers) const {
  const ToolSettingsController& tools = session_.toolSettings();
  // The clone stamp's tip shows its source instead of the pointer.
  if (tools.tool() == NavigationTool::cloneStamp && tools.cloneSource() && !view_.optionHeld_)
    return CanvasCursors::blank(view_.devicePixelRatioF());
  return std::nullopt;
}

void PaintToolHandler::updateBrushCursor() {
  const NavigationTool tool = session_.toolSettings().tool();
  // Space and a middle-button pan or zoom turn the press into navigation.
  const bool shows = isBrushTool(tool) && !view_.spaceHeld_ && !view_.isSampling() &&
                     !view_.middlePanPoint_ && !view_.middleZoom_;
  const std::optional<QPointF> pointer = shows ? view_.brushPointer_ : std::nullopt;
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const BrushSettings& brush = session_.toolSettings().brushSettings();

  std::optional<QPointF> marker;
  std::optional<QPointF> sample;
  if (pointer && tool == NavigationTool::cloneStamp && document) {
    const QPointF at = viewport.documentPoint(*pointer, document->width, document->height);
    sample = session_.paint().cloneSamplePoint(at);
    if (sample)
      marker = viewport.viewPoint(*sample, document->width, document->height);
  }
  BrushCursorOverlay::Shape shape;
  shape.previewOpacity = brush.opacity;
  if (pointer) {
    // A running stroke keeps the tip it started with.
    const std::shared_ptr<BrushStroke>& stroke = session_.paint().brushStroke;
    const double diameter = stroke ? stroke->settings.diameter : brush.diameter;
    const double side = std::max(diameter * viewport.zoom / viewport.backingScale, 1.0);
    shape.circle = QRectF(pointer->x() - side / 2, pointer->y() - side / 2, side, side);
    if (view_.brushTipDrag_ && view_.brushTipDrag_->hardnessShown)
      shape.hardness = brush.hardness;
    // Inside the circle the clone stamp shows what it would copy, until a
    // stroke runs or Alt asks for a new source.
    if (sample && !stroke && !view_.optionHeld_) {
      shape.preview = view_.clonePreview(*document, *sample, brush.diameter);
      shape.tip = view_.cloneTipMask(brush.diameter, brush.hardness);
    }
  }
  view_.brushCursor_->setShape(std::move(shape));
  view_.brushCursor_->setMarker(marker);
}

bool PaintToolHandler::pressBrushTip(QMouseEvent* event) {
  const NavigationTool tool = session_.toolSettings().tool();
  if (!isBrushTool(tool) || session_.paint().brushStroke || session_.paint().warpStroke ||
      view_.spaceHeld_)
    return false;
  const BrushSettings& brush = session_.toolSettings().brushSettings();
  const QPointF at = event->position();
  view_.brushTipDrag_ = CanvasView::BrushTipDrag{at, brush.diameter, brush.hardness,
                                                 (event->modifiers() & Qt::ShiftModifier) != 0};
  view_.brushPointer_ = at;
  view_.updateBrushCursor();
  event->accept();
  return true;
}

void PaintToolHandler::dragBrushTip(QMouseEvent* event) {
  CanvasView::BrushTipDrag& drag = *view_.brushTipDrag_;
  drag.hardnessShown = event->modifiers() & Qt::ShiftModifier;
  // Only horizontal travel counts.
  const double dx = event->position().x() - drag.start.x();
  BrushSettings brush = session_.toolSettings().brushSettings();
  if (drag.hardnessShown) {
    // 200 points cover the whole range.
    const double hardness = drag.hardness + dx / 200;
    brush.hardness = !(hardness > 0) ? 0 : std::min(hardness, 1.0);
    brush.diameter = drag.diameter;
  } else {
    // The radius follows the pointer: a point of travel is two points of diameter.
    const CanvasViewport& viewport = session_.viewport().viewport();
    const double scale = std::max(viewport.zoom / viewport.backingScale, 0.0001);
    const double diameter = std::round(drag.diameter + 2 * dx / scale);
    brush.diameter = std::clamp(std::isfinite(diameter) ? diameter : drag.diameter, 1.0, 2000.0);
    brush.hardness = drag.hardness;
  }
  session_.toolSettings().setBrushSettings(brush);
  // The outline stays centred on the press.
  view_.brushPointer_ = drag.start;
  view_.updateBrushCursor();
  event->accept();
}

} // namespace velmora
