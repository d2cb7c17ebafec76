/*
 * Paints a brush outline, its preview and hardness ring, and a cross on a click-through widget.
 * The setters store new state and invalidate just the areas it leaves and enters; paintEvent later
 * draws from that state alone. Whatever is painted therefore has to stay inside the rectangles the
 * setters compute, or traces of it remain when it moves.
 */
#include "canvas/BrushCursorOverlay.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

/// The square a marker covers, centred on it.
static QRect markerSquare(QPointF centre) {
  // The arms reach 7 points and the white round cap adds 1.5, so 8.5 of the 10 points are used;
  // rounding outward covers partly touched pixels.
  return QRectF(centre - QPointF(10, 10), QSizeF(20, 20)).toAlignedRect();
}

BrushCursorOverlay::BrushCursorOverlay(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setObjectName(QStringLiteral("brushCursor"));
}

void BrushCursorOverlay::setShape(Shape shape) {
  if (shape == shape_)
    return;
  // The old circle has to be read before the move below replaces it.
  if (shape_.circle)
    update(shape_.circle->adjusted(-3, -3, 3, 3).toAlignedRect());
  shape_ = std::move(shape);
  if (shape_.circle)
    update(shape_.circle->adjusted(-3, -3, 3, 3).toAlignedRect());
}

void BrushCursorOverlay::setMarker(std::optional<QPointF> marker) {
  if (marker == marker_)
    return;
  if (marker_)
    update(markerSquare(*marker_));
  marker_ = marker;
  if (marker_)
    update(markerSquare(*marker_));
}

void BrushCursorOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<QRectF>& circle = shape_.circle) {
    // The preview is stretched to the circle's size in whole points, with a minimum of 1 × 1
    // because a tiny circle would round to an empty image.
    if (!shape_.preview.isNull()) {
      // The preview, cut to the circle and to the tip's soft edge.
      QImage masked = shape_.preview.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                          .scaled(circle->size().toSize().expandedTo({1, 1}));
      if (!shape_.tip.isNull()) {
        QPainter tip(&masked);
        // DestinationIn keeps the preview's colours and multiplies its alpha by that of the tip.
        tip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tip.drawImage(masked.rect(), shape_.tip);
      }
      painter.save();
      QPainterPath clip;
      clip.addEllipse(*circle);
      painter.setClipPath(clip);
      painter.setOpacity(shape_.previewOpacity);
      painter.drawImage(*circle, masked);
      painter.restore();
    }
    QPainterPath outline;
    outline.addEllipse(*circle);
    painter.strokePath(outline, QPen(Qt::white, 2.5));
    painter.strokePath(outline, QPen(Qt::black, 1));
    if (shape_.hardness && *shape_.hardness > 0) {
      // For a circle 40 wide, hardness 0.5 gives an inset of 10 and a ring 20 wide; hardness 1
      // puts the ring on the outline.
      const double inset = (1 - *shape_.hardness) * circle->width() / 2;
      QPainterPath ring;
      ring.addEllipse(circle->adjusted(inset, inset, -inset, -inset));
      for (const auto& [colour, width] : {std::pair{Qt::white, 2.5}, std::pair{Qt::black, 1.0}}) {
        QPen dashed(colour, width, Qt::CustomDashLine, Qt::FlatCap);
        // Dash lengths are given in pen widths: 4 points on, 3 off.
        dashed.setDashPattern({4 / width, 3 / width});
        painter.strokePath(ring, dashed);
      }
    }
  }
  if (marker_) {
    const QPointF m = *marker_;
    QPainterPath cross;
    cross.moveTo(m.x() - 7, m.y());
    cross.lineTo(m.x() + 7, m.y());
    cross.moveTo(m.x(), m.y() - 7);
    cross.lineTo(m.x(), m.y() + 7);
    painter.strokePath(cross, QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.strokePath(cross, QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap));
  }
}

} // namespace velmora
