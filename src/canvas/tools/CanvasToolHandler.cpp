/*
 * Supplies the defaults and shared lookups behind the tool families: hovering and changed
 * modifiers do nothing, and no cursor is offered, unless a family overrides them. The helpers take
 * a document point and either snap it for a corner being placed or find the editable text under
 * it.
 */
#include "canvas/tools/CanvasToolHandler.h"

#include "model/document/CanvasDocument.h"
#include "model/layers/EditableText.h"
#include "model/layers/LayerOrder.h"
#include "session/core/EditorSession.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"

#include <cmath>

namespace velmora {

CanvasToolHandler::CanvasToolHandler(CanvasPointer& pointer)
    : pointer_(pointer), view_(pointer.view_), session_(pointer.session_) {}

CanvasToolHandler::~CanvasToolHandler() = default;

void CanvasToolHandler::modifiersChanged(Qt::KeyboardModifiers) {}

void CanvasToolHandler::hover(QPointF, Qt::KeyboardModifiers) {}

std::optional<QCursor> CanvasToolHandler::cursor(const std::optional<QPointF>&,
                                                 Qt::KeyboardModifiers) const {
  return std::nullopt;
}

QPointF CanvasToolHandler::snappedDocumentPoint(QPointF d, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::MetaModifier) {
    // Lines left from an earlier snapped move would otherwise stay set while the corner goes free.
    session_.transform().snapGuides = {};
    return d;
  }
  GuideController& guides = GuideController::of(session_);
  return guides.snapPoint(d, guides.tolerance(GuideController::snapPoints));
}

bool CanvasToolHandler::isFinite(QPointF point) {
  return std::isfinite(point.x()) && std::isfinite(point.y());
}

std::optional<QUuid> CanvasToolHandler::editableTextAt(const CanvasDocument& document, QPointF d) {
  const QSet<QUuid> visible = LayerOrder::resolve(document.layers).visible;
  // Later layers lie on top, so the walk runs backwards and its first hit is the topmost; an empty
  // list starts at -1 and finds nothing.
  for (qsizetype i = document.layers.size() - 1; i >= 0; --i) {
    const ImageLayer& layer = document.layers[i];
    if (visible.contains(layer.id) && editableText(layer) && layer.transform.contains(d))
      return layer.id;
  }
  return std::nullopt;
}

} // namespace velmora
