/*
 * Draws a reduced picture of the document with the visible part outlined, and turns clicks and
 * drags on it into pans of the canvas. Document and brush-revision signals lead to followDocument,
 * which resizes the widget at once but starts a render just when the render key differs from the
 * stored one; the timer then replaces the picture and repaints. Viewport changes merely repaint,
 * since the outline is computed afresh in each paint. Outline and click mapping both work from the
 * document's size and the widget's current size, so the widget has to keep the box size of the
 * current document.
 */
#include "ui/overlays/NavigatorMinimap.h"

#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "render/composite/NavigatorGeometry.h"
#include "session/core/EditorSession.h"
#include "session/import/ProjectSnapshotController.h"
#include "session/view/ViewportController.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {

// The sides are compared one by one because QSizeF's own equality is approximate, and a small
// change of size must still count as a new key.
bool operator==(const NavigatorMinimap::RenderKey& a, const NavigatorMinimap::RenderKey& b) {
  return a.documentID == b.documentID && a.size.width() == b.size.width() &&
         a.size.height() == b.size.height() && a.revision == b.revision && a.layers == b.layers;
}

QSize NavigatorMinimap::boxSize(double width, double height) {
  // The negated test also catches NaN, which a plain "below 1" comparison would let through.
  if (!(width >= 1 && height >= 1))
    return QSize(0, 0);
  // The tighter side decides: 4000 × 3000 gives min(0.0315, 0.03) = 0.03 and so a box of 120 × 90.
  // Small documents are enlarged: 63 × 45 gives 2 and 126 × 90.
  const double s = std::min(widestBox / width, tallestBox / height);
  return QSize(int(std::round(s * width)), int(std::round(s * height)));
}

std::optional<QRectF> NavigatorMinimap::outlineRect(double width, double height, QSizeF box,
                                                    const CanvasViewport& viewport) {
  const QSizeF document(width, height);
  const QRectF visible = viewport.visibleDocumentRect(width, height);
  const QRectF inBox = minimapRect(visible, document, box);
  const QRectF fitted = minimapFittedRect(document, box);
  const QRectF shown = inBox.intersected(fitted);
  if (!(shown.width() > 0 && shown.height() > 0))
    return std::nullopt;
  // Growing to 3 points leaves the top left corner in place, so 1.2 × 0.9 becomes 3 × 3 from the
  // same corner and stays visible at high zoom.
  return QRectF(shown.x(), shown.y(), std::max(shown.width(), 3.0), std::max(shown.height(), 3.0));
}

NavigatorMinimap::NavigatorMinimap(EditorSession& session, QWidget* parent)
    : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("navigatorMinimap"));
  setAccessibleName(localized("Navigator"));
  setAccessibleDescription(localized("Click or drag to move the view"));
  setCursor(Qt::ArrowCursor);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 2);
  setGraphicsEffect(shadow);

  connect(&session_, &EditorSession::documentChanged, this, &NavigatorMinimap::followDocument);
  connect(&session_.viewport(), &ViewportController::brushRevisionChanged, this,
          &NavigatorMinimap::followDocument);
  // Panning and zooming move only the outline.
  connect(&session_.viewport(), &ViewportController::viewportChanged, this,
          qOverload<>(&QWidget::update));
  // Stored before the first render is scheduled, so that a signal arriving with nothing changed
  // does not restart it.
  key_ = currentKey();
  const std::optional<CanvasDocument>& document = session_.document();
  setFixedSize(document ? boxSize(document->width, document->height) : QSize(0, 0));
  scheduleRender();
}

NavigatorMinimap::~NavigatorMinimap() {
  // The scheduled callback holds a bare this, so it must not fire after the widget is gone. Zero
  // means that nothing is pending.
  if (renderTask_)
    session_.clock().cancel(renderTask_);
}

NavigatorMinimap::RenderKey NavigatorMinimap::currentKey() const {
  RenderKey key;
  key.revision = session_.viewport().brushRevision();
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return key;
  key.documentID = document->id;
  key.size = QSizeF(document->width, document->height);
  key.layers = document->layers;
  return key;
}

void NavigatorMinimap::followDocument() {
  const std::optional<CanvasDocument>& document = session_.document();
  setFixedSize(document ? boxSize(document->width, document->height) : QSize(0, 0));
  update();
  RenderKey key = currentKey();
  // The size and the repaint above happen regardless; an equal key neither renders nor pushes back
  // a render that is already waiting.
  if (key == key_)
    return;
  key_ = std::move(key);
  scheduleRender();
}

void NavigatorMinimap::scheduleRender() {
  Clock& clock = session_.clock();
  // Replacing the waiting task makes the pause count from the latest change: with a picture
  // present, changes at 0, 100 and 200 ms lead to one render due at 450 ms.
  if (renderTask_)
    clock.cancel(renderTask_);
  renderTask_ = 0;
  if (!session_.document())
    return;
  // The first picture comes at once; later ones wait for a pause in the changes.
  const Clock::Instant wait = picture_ ? renderPause : Clock::Instant(0);
  renderTask_ = clock.schedule(clock.now() + wait, [this] {
    // Cleared first, because the task has fired and its identifier must not be cancelled later.
    renderTask_ = 0;
    renderPicture();
  });
}

void NavigatorMinimap::renderPicture() {
  picture_ = session_.projectSnapshots().flattenedThumbnail(pictureSide);
  update();
}

std::optional<QRectF> NavigatorMinimap::outline() const {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return std::nullopt;
  return outlineRect(document->width, document->height, QSizeF(size()),
                     session_.viewport().viewport());
}

void NavigatorMinimap::moveView(QPointF point) {
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  const double width = document->width, height = document->height;
  const QPointF target = minimapDocumentPoint(point, QSizeF(width, height), QSizeF(size()));
  CanvasViewport viewport = session_.viewport().viewport();
  // Turns document pixels into pan units. The pan is measured from the document's centre: at zoom
  // 2 and backing scale 2, k is 1, and a target of (750, 400) in a 1000 × 800 document gives a pan
  // of (-250, 0).
  const double k = viewport.zoom / viewport.backingScale;
  viewport.pan = QSizeF((width / 2 - target.x()) * k, (height / 2 - target.y()) * k);
  viewport.followsFit = false;
  // The repaint of the outline is left to the viewportChanged connection made in the constructor.
  session_.viewport().setViewport(viewport);
}

void NavigatorMinimap::paintEvent(QPaintEvent*) {
  if (!session_.document() || width() <= 0 || height() <= 0)
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath rounded;
  rounded.addRoundedRect(box, 4, 4);
  painter.save();
  painter.setClipPath(rounded);
  painter.fillRect(box, QColor::fromRgbF(0.11f, 0.11f, 0.11f));
  if (picture_) {
    // On screen only: the picture is never kept at this size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, *picture_);
  }
  if (const std::optional<QRectF> frame = outline()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 2.5 point pen, which keeps the stroke inside the outline; the 3 point
    // minimum still leaves a 0.5 point rectangle to draw.
    painter.drawRect(frame->adjusted(1.25, 1.25, -1.25, -1.25));
  }
  // Lifts the rounded clip, so that the border's antialiased edge is not cut by it.
  painter.restore();
  painter.setPen(QPen(QColor(255, 255, 255, 64), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
}

void NavigatorMinimap::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  moveView(event->position());
  event->accept();
}

void NavigatorMinimap::mouseMoveEvent(QMouseEvent* event) {
  // A move event names no button of its own, so the held buttons are tested instead.
  if (!(event->buttons() & Qt::LeftButton)) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  moveView(event->position());
  event->accept();
}

} // namespace velmora
