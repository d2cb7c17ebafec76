#include "canvas/TransformOverlay.h"

#include "model/CanvasDocument.h"
#include "session/EditorSession.h"
#include "session/SelectionEditController.h"
#include "session/ToolSettingsController.h"
#include "session/TransformController.h"
#include "session/ViewportController.h"

#include <QPainter>

#include <algorithm>

namespace velmora {

TransformOverlay::TransformOverlay(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("transformOverlay"));
}

std::optional<QPainterPath> TransformOverlay::antsPath(const EditorSession& session) {
  const std::optional<CanvasDocument>& document = session.document();
  if (!document || !document->selection)
    return std::nullopt;
  const DocumentSelection& selection = *document->selection;
  const std::optional<DocumentSelection>& hidden = session.selectionEdits().hiddenSelectionEdges();
  if (hidden && *hidden == selection)
    return std::nullopt;
  const QRectF bounds = selection.path.boundingRect();
  if (selection.path.isEmpty() || bounds.isNull() || bounds.isEmpty())
    return std::nullopt;
  return selection.path;
}

QTransform TransformOverlay::documentToView() const {
  const CanvasViewport& viewport = session_.viewport().viewport();
  const std::optional<CanvasDocument>& document = session_.document();
  const double width = document ? document->width : 0;
  const double height = document ? document->height : 0;
  const QPointF origin = viewport.viewPoint({0, 0}, width, height);
  const double scale = viewport.zoom / viewport.backingScale;
  return QTransform(scale, 0, 0, scale, origin.x(), origin.y());
}

QRect TransformOverlay::antsRect() const {
  const std::optional<QPainterPath> path = antsPath(session_);
  if (!path)
    return {};
  return documentToView().mapRect(path->boundingRect()).toAlignedRect().adjusted(-2, -2, 2, 2) &
         rect();
}

std::optional<QRectF> TransformOverlay::cropRectInView() const {
  const std::optional<QRectF>& crop = session_.transform().cropRect();
  if (!crop || !session_.document() || session_.toolSettings().tool() != NavigationTool::crop)
    return std::nullopt;
  return documentToView().mapRect(*crop);
}

QList<std::pair<int, QRectF>> TransformOverlay::cropHandleRects() const {
  const std::optional<QRectF> crop = cropRectInView();
  if (!crop)
    return {};
  const QRectF r = *crop;
  const auto square = [](QPointF centre) {
    return QRectF(centre - QPointF(10, 10), QSizeF(20, 20));
  };
  const double inside = std::max(r.width() - 20, 0.0);
  const double tall = std::max(r.height() - 20, 0.0);
  return {
      {0, square(r.topLeft())},
      {2, square(r.topRight())},
      {4, square(r.bottomRight())},
      {6, square(r.bottomLeft())},
      {1, QRectF(r.left() + 10, r.top() - 10, inside, 20)},
      {3, QRectF(r.right() - 10, r.top() + 10, 20, tall)},
      {5, QRectF(r.left() + 10, r.bottom() - 10, inside, 20)},
      {7, QRectF(r.left() - 10, r.top() + 10, 20, tall)},
  };
}

void TransformOverlay::paintEvent(QPaintEvent*) {
  const std::optional<QPainterPath> path = antsPath(session_);
  if (!path)
    return;
  const QPainterPath inView = documentToView().map(*path);
  QPainter painter(this);
  painter.strokePath(inView, QPen(Qt::white, 1));
  QPen dashes(Qt::black, 1, Qt::CustomDashLine, Qt::FlatCap);
  dashes.setDashPattern({4, 4});
  dashes.setDashOffset(antsPhase_);
  painter.strokePath(inView, dashes);
}

} // namespace velmora
