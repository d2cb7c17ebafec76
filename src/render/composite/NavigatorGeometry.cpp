/*
 * Fits a document into the minimap box with one scale for both axes, maps rectangles into the box
 * and maps points back out. Nothing is stored: the scale and both mappings work from the same fit,
 * so the two directions agree.
 */
#include "render/composite/NavigatorGeometry.h"

#include <algorithm>

namespace velmora {

QRectF minimapFittedRect(QSizeF document, QSizeF box) {
  // Written as a negation so that a NaN side is refused too.
  if (!(document.width() > 0 && document.height() > 0 && box.width() > 0 && box.height() > 0))
    return {};
  // A 400 × 200 document in a 100 × 100 box gives min(0.5, 0.25) = 0.25 and the rectangle (0, 25,
  // 100, 50).
  const double s = std::min(box.height() / document.height(), box.width() / document.width());
  return {(box.width() - document.width() * s) / 2, (box.height() - document.height() * s) / 2,
          document.width() * s, document.height() * s};
}

double minimapScale(QSizeF document, QSizeF box) {
  if (!(document.width() > 0))
    return 0;
  return minimapFittedRect(document, box).width() / document.width();
}

QRectF minimapRect(const QRectF& rect, QSizeF document, QSizeF box) {
  const QRectF fitted = minimapFittedRect(document, box);
  const double k = minimapScale(document, box);
  return {fitted.x() + rect.x() * k, fitted.y() + rect.y() * k, rect.width() * k,
          rect.height() * k};
}

QPointF minimapDocumentPoint(QPointF point, QSizeF document, QSizeF box) {
  const QRectF fitted = minimapFittedRect(document, box);
  if (!(document.width() > 0))
    return {0, 0};
  const double k = fitted.width() / document.width();
  if (!(k > 0))
    return {0, 0};
  // In that fit, point (50, 10) lies above the document: y = (10 − 25) / 0.25 = −60 becomes 0, and
  // x is 200.
  const double x = std::max((point.x() - fitted.x()) / k, 0.0);
  const double y = std::max((point.y() - fitted.y()) / k, 0.0);
  return {std::min(x, document.width()), std::min(y, document.height())};
}

} // namespace velmora
