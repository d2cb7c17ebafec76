#include "ui/CanvasArea.h"

#include "canvas/CanvasRulerCorner.h"
#include "canvas/CanvasRulerView.h"
#include "canvas/CanvasView.h"
#include "io/import/DroppedItem.h"
#include "session/core/EditorSession.h"
#include "session/view/ViewportController.h"
#include "ui/LocalFileURLs.h"
#include "ui/NewCanvasSheet.h"
#include "ui/floating/FloatingPanelController.h"
#include "ui/overlays/CanvasOverlays.h"
#include "ui/tabs/ProjectTabDropDelegate.h"
#include "ui/tools/ColorPickerPanelController.h"
#include "workspace/ProjectWorkspace.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QMimeData>

namespace velmora {

CanvasArea::CanvasArea(EditorSession& session, std::function<void()> open, QWidget* parent)
    : QWidget(parent), session_(session), canvas_(new CanvasView(session, this)),
      sheet_(new NewCanvasSheet(session, std::move(open), this)),
      rulerCorner_(new CanvasRulerCorner(this)),
      horizontalRuler_(new CanvasRulerView(session, CanvasGuide::Axis::horizontal, this)),
      verticalRuler_(new CanvasRulerView(session, CanvasGuide::Axis::vertical, this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(rulerCorner_, 0, 0);
  layout->addWidget(horizontalRuler_, 0, 1);
  layout->addWidget(verticalRuler_, 1, 0);
  layout->addWidget(canvas_, 1, 1);
  layout->addWidget(sheet_, 1, 1, Qt::AlignCenter);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(1, 1);
  connect(&session_, &EditorSession::documentChanged, this, &CanvasArea::reload);
  connect(&session_.viewport(), &ViewportController::showsRulersChanged, this, &CanvasArea::reload);
  connect(&session_.viewport(), &ViewportController::canvasOnlyChanged, this, &CanvasArea::reload);
  setAcceptDrops(true);
  reload();
  overlays_ = new CanvasOverlays(session_, *this, *canvas_);
  // A sample taken for the colour picker gives its panel the keyboard back.
  canvas_->colorSampleEnded = [] {
    FloatingPanelController::focusPanel(ColorPickerPanelController::panelIdentifier);
  };
}

std::optional<QPointF> CanvasArea::documentPointAt(QPointF point) const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  const QPointF inCanvas = canvas_->mapFrom(this, point);
  return session_.viewport().viewport().documentPoint(inCanvas, document->width, document->height);
}

/// Whether the dragged data holds layer rows.
static bool hasLayerRows(const QMimeData* data) {
  return data && data->hasFormat(QString::fromLatin1(ProjectWorkspace::layerRowType));
}

void CanvasArea::dragEnterEvent(QDragEnterEvent* event) {
  // Entering is the first move over the area.
  dragMoveEvent(event);
}

void CanvasArea::dragMoveEvent(QDragMoveEvent* event) {
  const QMimeData* data = event->mimeData();
  if ((onLayerRowsDropped && hasLayerRows(data)) ||
      (onFilesDropped && !localFileURLs(data).isEmpty()))
    event->acceptProposedAction();
}

void CanvasArea::dropEvent(QDropEvent* event) {
  if (onLayerRowsDropped && hasLayerRows(event->mimeData())) {
    event->acceptProposedAction();
    onLayerRowsDropped(ProjectTabDropDelegate::droppedItems(*event->mimeData()),
                       documentPointAt(event->position()));
    return;
  }
  const QList<QUrl> files = localFileURLs(event->mimeData());
  if (!onFilesDropped || files.isEmpty())
    return;
  event->acceptProposedAction();
  onFilesDropped(files, documentPointAt(event->position()));
}

void CanvasArea::reload() {
  const bool rulers =
      session_.viewport().showsRulers() && session_.document() && !session_.viewport().canvasOnly();
  for (QWidget* ruler :
       {static_cast<QWidget*>(rulerCorner_), static_cast<QWidget*>(horizontalRuler_),
        static_cast<QWidget*>(verticalRuler_)})
    ruler->setVisible(rulers);
  sheet_->setVisible(!session_.document());
  if (sheet_->isVisible())
    sheet_->raise();
}

} // namespace velmora
