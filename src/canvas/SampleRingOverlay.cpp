/*
 * Paints two clipped half rings over a grey one. Setting a colour equal to the stored one returns
 * early, so repeated samples of one colour cause no repaint.
 */
#include "canvas/SampleRingOverlay.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

static QColor qColorOf(const PaletteColor& color) {
  return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue));
}

SampleRingOverlay::SampleRingOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sampleRing"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void SampleRingOverlay::setOriginal(const PaletteColor& color) {
  if (color == original_)
    return;
  original_ = color;
  update();
}

void SampleRingOverlay::setSampled(const PaletteColor& color) {
  if (color == sampled_)
    return;
  sampled_ = color;
  update();
}

void SampleRingOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = rect();
  QPainterPath ring;
  // A pen is centred on its path: at 116 points the ellipse has radius 43, so the grey covers
  // radii 31 to 55 and the colour 35 to 51, which leaves 4 points of grey on either side.
  ring.addEllipse(bounds.adjusted(15, 15, -15, -15));
  painter.strokePath(ring, QPen(QColor::fromRgbF(0.45f, 0.45f, 0.45f), 24));
  const double half = bounds.height() / 2;
  painter.save();
  painter.setClipRect(QRectF(0, 0, bounds.width(), half));
  painter.strokePath(ring, QPen(qColorOf(sampled_), 16));
  painter.restore();
  painter.setClipRect(QRectF(0, half, bounds.width(), half));
  painter.strokePath(ring, QPen(qColorOf(original_), 16));
}

} // namespace velmora
