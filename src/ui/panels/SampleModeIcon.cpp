/*
 * Paints the eyedropper symbol on a transparent pixmap and, in modes other than replace, adds the
 * badge beside it. The ink is read from the application palette during the call, so a finished
 * icon keeps its colour when the palette changes.
 */
#include "ui/panels/SampleModeIcon.h"

#include "ui/chrome/BundledSymbol.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace velmora {

QIcon sampleModeIcon(HueSampleMode mode, double ratio) {
  // Rounded up so a fractional ratio crops nothing: at 1.3 the width is 31.2, so 32 pixels.
  QPixmap pixmap(QSize(int(std::ceil(24 * ratio)), int(std::ceil(20 * ratio))));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor ink = QApplication::palette().color(QPalette::ButtonText);
  paintBundledSymbol(painter, QStringLiteral("eyedropper"), QRectF(2, 1, 18, 18), ink);
  if (mode != HueSampleMode::replace) {
    // The badge: a filled disc with its sign cut out, 3 right and 1 down of the corner.
    const QRectF disc(13.5, 10.5, 9, 9);
    QPainterPath badge;
    badge.addEllipse(disc);
    QPainterPath sign;
    const QPointF centre = disc.center();
    sign.addRect(QRectF(centre.x() - 2.75, centre.y() - 0.75, 5.5, 1.5));
    if (mode == HueSampleMode::add)
      sign.addRect(QRectF(centre.x() - 0.75, centre.y() - 2.75, 1.5, 5.5));
    // The two bars of the plus overlap; simplified() merges them into one outline before they are
    // cut from the disc.
    painter.fillPath(badge.subtracted(sign.simplified()), ink);
  }
  painter.end();
  return QIcon(pixmap);
}

} // namespace velmora
