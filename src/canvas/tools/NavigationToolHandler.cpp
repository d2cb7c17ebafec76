#include "canvas/tools/NavigationToolHandler.h"

#include "canvas/CanvasCursors.h"
#include "canvas/CanvasView.h"
#include "session/core/EditorSession.h"
#include "session/paint/PaintController.h"
#include "session/tools/ToolSettingsController.h"
#include "session/transform/TransformController.h"
#include "session/view/ViewportController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace velmora {

/// A zoom-tool press stays a click until the pointer travels this far, in view points.
static constexpr double zoomDeadZone = 3;
/// View points of scrub that double (rightwards) or halve (leftwards) the zoom.
static constexpr double zoomScrubDoubling = 100;
/// How far one line of a wheel pans, in view points.
static constexpr double wheelLineStep = 12;

NavigationToolHandler::NavigationToolHandler(CanvasPointer& pointer) : CanvasToolHandler(pointer) {}

NavigationToolHandler::~NavigationToolHandler() = default;

void NavigationToolHandler::press(const Sample&, QPointF v, QPointF) {
  setRoute(PointerRoute::zoom);
  zoomDrag_ = CanvasPointer::ZoomDrag{v, session_.viewport().viewport().zoom, false, v.x(),
                                      !view_.optionHeld_};
  view_.resetCursor();
}

bool NavigationToolHandler::drag(const Sample&, QPointF v) {
  if (!zoomDrag_)
    return false;
  scrubZoom(v);
  return true;
}

void NavigationToolHandler::scrubZoom(QPointF v) {
  CanvasPointer::ZoomDrag& scrub = *zoomDrag_;
  const double dx = v.x() - scrub.start.x();
  if (std::abs(dx) < zoomDeadZone && !scrub.moved) {
    scrub.lastX = v.x();
    return;
  }
  if (v.x() != scrub.lastX)
    scrub.zoomingIn = v.x() > scrub.lastX;
  scrub.moved = true;
  scrub.lastX = v.x();
  session_.viewport().setZoom(scrub.zoom * std::exp2(dx / zoomScrubDoubling), scrub.start);
  view_.resetCursor();
}

void NavigationToolHandler::release(const Sample& sample) {
  if (zoomDrag_) {
    const CanvasPointer::ZoomDrag scrub = *zoomDrag_;
    zoomDrag_.reset();
    const bool out = sample.modifiers & Qt::AltModifier;
    // A click that never left the dead zone zooms by 2 (by ½ with Alt) about the press.
    if (!scrub.moved && session_.document()) {
      const double zoom = session_.viewport().viewport().zoom;
      session_.viewport().setZoom(out ? zoom * 0.5 : zoom * 2, scrub.start);
    }
    view_.optionHeld_ = out;
    view_.resetCursor();
  }
}

void NavigationToolHandler::abandon() {
  zoomDrag_.reset();
}

bool NavigationToolHandler::hasGesture() const {
  return zoomDrag_.has_value();
}

std::optional<QCursor> NavigationToolHandler::cursor(const std::optional<QPointF>&,
                                                     Qt::KeyboardModifiers) const {
  const double ratio = view_.devicePixelRatioF();
  switch (session_.toolSettings().tool()) {
  case NavigationTool::hand:
    return QCursor(Qt::OpenHandCursor);
  case NavigationTool::zoom:
    // A scrub shows the way it zooms.
    if (zoomDrag_ && zoomDrag_->moved)
      return CanvasCursors::zoom(!zoomDrag_->zoomingIn, ratio);
    return CanvasCursors::zoom(view_.optionHeld_, ratio);
  default:
    return std::nullopt;
  }
}

bool NavigationToolHandler::navigationBlocked() const {
  return session_.transform().guideDrag() || session_.paint().brushStroke ||
         session_.paint().warpStroke;
}

void NavigationToolHandler::wheel(QWheelEvent* event) {
  // Scrolling is never passed on, even when it does nothing.
  event->accept();
  if (!session_.document() || navigationBlocked())
    return;
  // Trackpads and smooth-scrolling mice report pixels; wheels report eighths
  // of a degree, 120 a notch.
  const bool precise = !event->pixelDelta().isNull();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
    // Zoom about the pointer: e^(0.015 per point, or per degree of a wheel),
    // away from the user (or fingers up) zooming in whatever the scrolling
    // direction setting. Some platforms turn an Alt-wheel sideways.
    const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 8;
    double along = delta.y() != 0 ? delta.y() : delta.x();
    if (event->inverted())
      along = -along;
    const double zoom = session_.viewport().viewport().zoom;
    session_.viewport().setZoom(zoom * std::exp(0.015 * along), event->position());
    view_.updateBrushCursor();
    return;
  }
  // Pan by the pixels a trackpad reports, or by 12 points a line of the wheel.
  QPointF offset = precise ? QPointF(event->pixelDelta())
                           : QPointF(event->angleDelta()) / 120.0 *
                                 QApplication::wheelScrollLines() * wheelLineStep;
  // Shift turns a plain wheel sideways.
  if (modifiers & Qt::ShiftModifier && offset.x() == 0)
    offset = QPointF(offset.y(), 0);
  view_.panBy(offset);
  view_.updateBrushCursor();
  view_.redrawRulers();
}

void NavigationToolHandler::magnify(double magnification, QPointF at) {
  if (!session_.document() || navigationBlocked() || !std::isfinite(magnification))
    return;
  const double zoom = session_.viewport().viewport().zoom;
  session_.viewport().setZoom(zoom * (1 + magnification), at);
  view_.updateBrushCursor();
}

void NavigationToolHandler::middlePress(QMouseEvent* event) {
  const QPointF at = event->position();
  // Ctrl (Command) or Meta (Control) scrub the zoom; otherwise the hand pans.
  if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
    view_.middleZoom_ =
        CanvasView::MiddleZoom{at, session_.viewport().viewport().zoom, at.y(), true};
    view_.setCursor(CanvasCursors::zoom(false, view_.devicePixelRatioF()));
  } else {
    view_.middlePanPoint_ = at;
    view_.setCursor(Qt::ClosedHandCursor);
  }
  if (isBrushTool(session_.toolSettings().tool()))
    view_.updateBrushCursor();
  event->accept();
}

void NavigationToolHandler::middleDrag(QPointF at) {
  if (!view_.middleZoom_) {
    view_.panBy(at - *view_.middlePanPoint_);
    view_.middlePanPoint_ = at;
    view_.redrawRulers();
    return;
  }
  CanvasView::MiddleZoom& scrub = *view_.middleZoom_;
  if (at.y() != scrub.lastY) {
    const bool zoomingIn = at.y() < scrub.lastY;
    if (zoomingIn != scrub.zoomingIn)
      view_.setCursor(CanvasCursors::zoom(!zoomingIn, view_.devicePixelRatioF()));
    scrub.lastY = at.y();
    scrub.zoomingIn = zoomingIn;
  }
  // 100 points up double the zoom of the press, 100 down halve it.
  session_.viewport().setZoom(scrub.zoom * std::exp2((scrub.start.y() - at.y()) / 100),
                              scrub.start);
}

} // namespace velmora
