/*
 * Draws one ruler and turns presses on it into guide drags. Painting takes the zoom and origin
 * from the session's viewport, has ticks() lay out the marks from them, and draws each one across
 * or down according to the axis. The mouse handlers convert the pointer to a document coordinate
 * through the window's canvas and pass it to GuideController. The drag itself is kept in the
 * session, not here, so move and release first ask whether one is running.
 */
#include "canvas/CanvasRulerView.h"

#include "canvas/CanvasView.h"
#include "model/document/CanvasDocument.h"
#include "platform/Localization.h"
#include "session/core/EditorSession.h"
#include "session/transform/TransformController.h"
#include "session/view/GuideController.h"
#include "session/view/ViewportController.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <array>
#include <cmath>

namespace velmora {

static QColor rulerGrey(double white) {
  return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white),
                          static_cast<float>(white));
}

CanvasRulerView::CanvasRulerView(EditorSession& session, CanvasGuide::Axis axis, QWidget* parent)
    : QWidget(parent), session_(session), axis_(axis) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  const bool vertical = axis_ == CanvasGuide::Axis::vertical;
  setObjectName(vertical ? QStringLiteral("verticalRuler") : QStringLiteral("horizontalRuler"));
  setAccessibleName(vertical ? localized("Vertical ruler") : localized("Horizontal ruler"));
  setCursor(vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  if (vertical)
    setFixedWidth(thickness);
  else
    setFixedHeight(thickness);
  const auto redraw = [this] { update(); };
  // Both signals matter: the viewport sets zoom and pan, while the document's size enters the
  // origin calculation in paintEvent.
  connect(&session_.viewport(), &ViewportController::viewportChanged, this, redraw);
  connect(&session_, &EditorSession::documentChanged, this, redraw);
}

double CanvasRulerView::labelStep(double scale) {
  static constexpr std::array<double, 18> steps{
      1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 2500, 5000, 10000, 20000, 25000};
  // Document pixels covered by 70 points: scale 0.5 gives 140, so the step is 200; scale 2 gives
  // 35, so it is 50. The floor avoids dividing by zero.
  const double span = 70 / std::max(scale, 0.0001);
  for (double step : steps)
    if (step >= span)
      return step;
  return 50000;
}

QList<CanvasRulerView::Tick> CanvasRulerView::ticks(double scale, double offset, double length) {
  QList<Tick> result;
  const double s = std::max(scale, 0.0001);
  const double from = (0 - offset) / s;
  const double to = (length - offset) / s;
  // An infinite or NaN end would never stop the loop below.
  if (!std::isfinite(from) || !std::isfinite(to))
    return result;
  const double step = labelStep(s);
  const double minor = step / 10;
  // Rounding outward to whole minor steps keeps ticks on multiples and covers both ends. With
  // scale 1, offset 30 and length 200, the range -30 to 170 has step 100 and minor 10, giving 21
  // ticks; coordinate 0 lands at position 30.
  const double first = minor * std::floor(std::min(from, to) / minor);
  // The small slack keeps the last tick when rounding puts it just above the end.
  const double end = minor * std::ceil(std::max(from, to) / minor) + 0.001;
  for (long long k = 0;; ++k) {
    // Multiplying by k, rather than adding repeatedly, keeps rounding errors from building up.
    const double c = first + static_cast<double>(k) * minor;
    if (c > end)
      break;
    Tick tick;
    tick.position = c * s + offset;
    // remainder measures to the nearest multiple, so 99.9999 still counts as 100, and negative
    // coordinates work alike.
    if (std::abs(std::remainder(c, step)) < 0.001) {
      tick.length = 8;
      tick.label = std::llround(c);
    } else {
      tick.length = std::abs(std::remainder(c, step / 2)) < 0.001 ? 5 : 3;
    }
    result.append(tick);
  }
  return result;
}

void CanvasRulerView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Filled before the document check, because an opaque widget must paint itself even when empty.
  painter.fillRect(rect(), rulerGrey(0.2));
  const std::optional<CanvasDocument>& document = session_.document();
  if (!document)
    return;
  const CanvasViewport& viewport = session_.viewport().viewport();
  const bool vertical = axis_ == CanvasGuide::Axis::vertical;
  // Zoom counts device pixels per document pixel; dividing by the backing scale gives view points.
  const double s = viewport.zoom / viewport.backingScale;
  const QPointF origin = viewport.viewPoint({0, 0}, document->width, document->height);
  const double offset = vertical ? origin.y() : origin.x();
  const double length = vertical ? height() : width();
  // One device pixel in points, 0.5 on a display of ratio 2.
  const double g = 1 / std::max(devicePixelRatioF(), 1.0);

  // Digits of one width, 8 points high.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(8);
  painter.setFont(font);
  const QFontMetricsF metrics(font);
  for (const Tick& tick : ticks(s, offset, length)) {
    const double p = tick.position;
    painter.fillRect(vertical ? QRectF(width() - tick.length, p - g / 2, tick.length, g)
                              : QRectF(p - g / 2, height() - tick.length, g, tick.length),
                     rulerGrey(0.62));
    if (!tick.label)
      continue;
    const QString text = QString::number(*tick.label);
    painter.setPen(rulerGrey(0.78));
    if (!vertical) {
      painter.drawText(QPointF(p + 2, metrics.ascent()), text);
      continue;
    }
    // The label reads upward and ends 2 points past its tick.
    painter.save();
    painter.translate(1, p + 2);
    painter.rotate(-90);
    // After the turn, local x runs up the ruler and local y runs right, so starting at minus the
    // text's width makes it end at the translated origin.
    painter.drawText(QPointF(-metrics.horizontalAdvance(text), metrics.ascent()), text);
    painter.restore();
  }
  painter.fillRect(vertical ? QRectF(width() - g, 0, g, height())
                            : QRectF(0, height() - g, width(), g),
                   rulerGrey(0.08));
}

CanvasView* CanvasRulerView::canvas() const {
  return window() ? window()->findChild<CanvasView*>() : nullptr;
}

std::optional<double> CanvasRulerView::documentCoordinate(const QMouseEvent& event) const {
  CanvasView* view = canvas();
  if (!view)
    return std::nullopt;
  // Going through global coordinates is needed because the event's own position is relative to the
  // ruler, not the canvas.
  const QPointF at = view->mapFromGlobal(event.globalPosition());
  const std::optional<double> coordinate =
      GuideController::of(session_).documentCoordinate(axis_, at);
  if (!coordinate || !std::isfinite(*coordinate))
    return std::nullopt;
  return coordinate;
}

void CanvasRulerView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // A click on a ruler gives the keyboard back to the canvas.
  if (CanvasView* view = canvas())
    view->setFocus(Qt::MouseFocusReason);
  // Checked after the focus change, so any button returns the keyboard but only the left one
  // starts a guide.
  if (event->button() != Qt::LeftButton || !GuideController::of(session_).canEditGuides())
    return;
  if (const std::optional<double> at = documentCoordinate(*event))
    GuideController::of(session_).beginNewGuide(axis_, *at);
}

void CanvasRulerView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // Qt keeps sending moves to the pressed ruler even outside it, so the guide follows the pointer
  // across the canvas.
  if (!session_.transform().guideDrag())
    return;
  if (const std::optional<double> at = documentCoordinate(*event))
    GuideController::of(session_).moveGuideDrag(*at);
}

void CanvasRulerView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !session_.transform().guideDrag())
    return;
  // Back over a ruler or the corner (left of or above the canvas) the guide
  // is dropped; without a canvas to measure against it is too.
  CanvasView* view = canvas();
  bool removing = true;
  if (view) {
    const QPointF at = view->mapFromGlobal(event->globalPosition());
    // With rulers hidden, a release at a negative position keeps the guide.
    removing = session_.viewport().showsRulers() && (at.x() < 0 || at.y() < 0);
  }
  GuideController::of(session_).endGuideDrag(removing);
}

} // namespace velmora
