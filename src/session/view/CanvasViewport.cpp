/*
 * Maps between view points and document pixels and keeps zoom and pan in step as the view changes.
 * The mappings share the scale zoom ÷ backingScale and put the document's centre at the view's
 * centre plus the pan, so viewPoint and documentPoint undo each other. setZoom stops following the
 * fit, zoomToFit starts it, and resize goes by that flag to refit or just rescale the pan.
 */
#include "session/view/CanvasViewport.h"

#include <algorithm>
#include <cmath>

namespace velmora {

static bool isPositive(double value) {
  return std::isfinite(value) && value > 0;
}

QPointF CanvasViewport::viewPoint(QPointF point, double documentWidth,
                                  double documentHeight) const {
  const double scale = zoom / backingScale;
  return {viewSize.width() / 2 + pan.width() + (point.x() - documentWidth / 2) * scale,
          viewSize.height() / 2 + pan.height() + (point.y() - documentHeight / 2) * scale};
}

QPointF CanvasViewport::documentPoint(QPointF point, double documentWidth,
                                      double documentHeight) const {
  const double scale = zoom / backingScale;
  return {documentWidth / 2 + (point.x() - viewSize.width() / 2 - pan.width()) / scale,
          documentHeight / 2 + (point.y() - viewSize.height() / 2 - pan.height()) / scale};
}

QRectF CanvasViewport::visibleDocumentRect(double documentWidth, double documentHeight) const {
  const double s = zoom / backingScale;
  // Where the document's top-left corner lands in the view. An 800-point view of a 400-pixel
  // document at scale 1 without pan gives 400 − 200 = 200, so the visible rect starts at −200.
  const double ox = viewSize.width() / 2 - documentWidth * s / 2 + pan.width();
  const double oy = viewSize.height() / 2 - documentHeight * s / 2 + pan.height();
  const double gx = (0 - ox) / s, gy = (0 - oy) / s;
  const double cx = (viewSize.width() - ox) / s, cy = (viewSize.height() - oy) / s;
  return {std::min(gx, cx), std::min(gy, cy), std::abs(cx - gx), std::abs(cy - gy)};
}

void CanvasViewport::setZoom(double scale, QPointF anchor, double documentWidth,
                             double documentHeight) {
  if (!std::isfinite(scale))
    return;
  const bool mapsPoints = isPositive(zoom) && isPositive(backingScale);
  // Must be read before `zoom` changes; the pan is then shifted by as far as this point moved.
  const QPointF held = documentPoint(anchor, documentWidth, documentHeight);
  zoom = std::clamp(scale, minimumZoom, maximumZoom);
  followsFit = false;
  if (!mapsPoints)
    return;
  const QPointF drawn = viewPoint(held, documentWidth, documentHeight);
  pan += QSizeF(anchor.x() - drawn.x(), anchor.y() - drawn.y());
}

double CanvasViewport::steppedZoom(int direction) const {
  // Without it, a zoom a rounding error below a rung would step up to that same rung and seem not
  // to move.
  const double tolerance = std::max(1e-9, 1e-9 * zoom);
  if (direction > 0) {
    for (double rung : zoomLadder)
      if (rung > zoom + tolerance)
        return rung;
  } else if (direction < 0) {
    for (auto it = zoomLadder.rbegin(); it != zoomLadder.rend(); ++it)
      if (*it < zoom - tolerance)
        return *it;
  }
  return zoom;
}

void CanvasViewport::zoomToFit(bool enlarges, double documentWidth, double documentHeight) {
  fitEnlarges = enlarges;
  followsFit = true;
  // The flags are already set, so a view that has no size yet is fitted by a later resize.
  const bool fits = viewSize.width() > 0 && viewSize.height() > 0 && isPositive(documentWidth) &&
                    isPositive(documentHeight) && isPositive(backingScale);
  if (!fits)
    return;
  // A 596 × 596 view of a 2000 × 1000 document gives 0.25 across and 0.5 down; at a backing scale
  // of 2 the fit is 0.25 × 2 = 0.5.
  const double across = std::max(viewSize.width() - 96, 1.0) / documentWidth;
  const double down = std::max(viewSize.height() - 96, 1.0) / documentHeight;
  double fit = std::min(across, down) * backingScale;
  if (fit >= 1 && !enlarges)
    fit = 1;
  if (std::isnan(fit))
    return;
  zoom = std::clamp(fit, minimumZoom, maximumZoom);
  pan = QSizeF(0, 0);
}

void CanvasViewport::resize(double documentWidth, double documentHeight, bool noDocument,
                            QSizeF newViewSize, double newBackingScale) {
  const double oldScale = backingScale;
  viewSize = newViewSize;
  backingScale = std::isfinite(newBackingScale) ? std::max(newBackingScale, 1.0) : 1.0;
  if (!followsFit || noDocument) {
    // The pan is in points, whose share of a document pixel changes with the backing scale: going
    // from 1 to 2 turns a pan of 100 into 50.
    if (isPositive(oldScale))
      pan *= oldScale / backingScale;
    return;
  }
  zoomToFit(fitEnlarges, documentWidth, documentHeight);
}

} // namespace velmora
