// The zoom commands of the View menu, the window's buttons and the canvas.
#include "session/EditorSession.h"

namespace velmora {

// Changes the session's viewport. setViewport takes a whole new value, while the zoom commands
// pass changeViewport a function that alters it and do nothing without a document. stepZoom picks
// the next scale and goes on through setZoom.
void EditorSession::setViewport(const CanvasViewport& viewport) {
  if (assign(viewport_, viewport))
    emit viewportChanged();
}

void EditorSession::zoomToFit() {
  if (!document_)
    return;
  const double width = document_->width, height = document_->height;
  changeViewport([&](CanvasViewport& v) { v.zoomToFit(true, width, height); });
}

void EditorSession::setZoom(double scale, std::optional<QPointF> anchor) {
  if (!document_)
    return;
  const double width = document_->width, height = document_->height;
  // Used when the caller gives no anchor: a view of 800 by 600 gives (400, 300).
  const QPointF centre(viewport_.viewSize.width() / 2, viewport_.viewSize.height() / 2);
  changeViewport(
      [&](CanvasViewport& v) { v.setZoom(scale, anchor.value_or(centre), width, height); });
}

void EditorSession::stepZoom(int direction) {
  if (!document_ || direction == 0)
    return;
  const double next = viewport_.steppedZoom(direction);
  if (next == viewport_.zoom)
    return;
  setZoom(next);
}

} // namespace velmora
