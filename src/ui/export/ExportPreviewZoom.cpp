/*
 * Computes the preview's zoom and scroll positions without keeping state. The effective zoom,
 * chosen or fitted, feeds the stepping and the percentage; scrolling is worked out per axis.
 */
#include "ui/export/ExportPreviewZoom.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double ExportPreviewZoom::fit(int width, int height, double displayScale) {
  const double scale = std::max(displayScale, 1.0);
  // Pixels become points: 1120 × 660 at scale 2 takes 560 × 330 points and fits at 1. Raising 0 to
  // 1 avoids dividing by zero.
  const double w = std::max(width, 1) / scale;
  const double h = std::max(height, 1) / scale;
  return std::min(areaWidth / w, areaHeight / h);
}

double ExportPreviewZoom::effective(std::optional<double> zoom, int width, int height,
                                    double displayScale) {
  return zoom ? *zoom : fit(width, height, displayScale);
}

std::optional<double> ExportPreviewZoom::zoomedIn(double effective) {
  // The margin skips a step the zoom practically equals: 0.9995 goes to 2, not 1.
  const double from = effective * 1.001;
  for (double step : steps)
    if (step > from)
      return step;
  return std::nullopt;
}

std::optional<double> ExportPreviewZoom::zoomedOut(double effective) {
  const double from = effective * 0.999;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    if (*step < from)
      return *step;
  return std::nullopt;
}

QString ExportPreviewZoom::percentText(double effective) {
  return QString::number(std::llround(effective * 100)) + u'%';
}

static double centredAxis(double content, double view) {
  return std::min(std::max(content - view, 0.0), std::max(content / 2 - view / 2, 0.0));
}

QPointF ExportPreviewZoom::centred(const QSizeF& content, const QSizeF& view) {
  return {centredAxis(content.width(), view.width()), centredAxis(content.height(), view.height())};
}

static double keptAxis(double before, double after, double view, double offset) {
  // Content smaller than the view counts from its own middle. Growing from 1000 to 2000 in a view
  // of 560 at offset 0 gives fraction 0.28 and new offset 280.
  const double fraction = before > 0 ? (std::min(before, view) * 0.5 + offset) / before : 0.5;
  return std::min(std::max(after - view, 0.0), std::max(after * fraction - view * 0.5, 0.0));
}

QPointF ExportPreviewZoom::keepingCentre(const QSizeF& before, const QSizeF& after,
                                         const QSizeF& view, const QPointF& offset) {
  return {keptAxis(before.width(), after.width(), view.width(), offset.x()),
          keptAxis(before.height(), after.height(), view.height(), offset.y())};
}

} // namespace velmora
