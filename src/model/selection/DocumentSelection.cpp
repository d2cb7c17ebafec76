/*
 * Rasterises a vector selection into 8-bit coverage and compares selections exactly. clip works
 * out the pixel rectangle the path and its feather can reach, moves the path so that this
 * rectangle starts at the origin, and calls rasterizeSelection, which fills the path and blurs it
 * when the feather is positive. The rectangle travels with the image, since the coverage alone
 * does not say where on the canvas it belongs.
 */
#include "model/selection/DocumentSelection.h"

#include "kernels/adjust/GaussianBlur.h"
#include "kernels/planes/GreyPlane.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"

#include <QPainter>

#include <cmath>

namespace velmora {

bool pathsIdentical(const QPainterPath& a, const QPainterPath& b) {
  if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
    return false;
  for (int i = 0; i < a.elementCount(); ++i) {
    const QPainterPath::Element ea = a.elementAt(i);
    const QPainterPath::Element eb = b.elementAt(i);
    if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y)
      return false;
  }
  return true;
}

bool operator==(const DocumentSelection& a, const DocumentSelection& b) {
  return a.antialiased == b.antialiased && a.feather == b.feather && pathsIdentical(a.path, b.path);
}

SelectionClip DocumentSelection::clip(double width, double height) const {
  if (path.isEmpty())
    return {};
  const QRectF bounds = path.boundingRect();
  if (!(bounds.width() > 0) || !(bounds.height() > 0))
    return {};
  // The blur's standard deviation is feather / 2, so 2 × feather reaches four deviations out. A
  // feather of 2.5 gives a margin of 6. With no feather the margin is 1, so bounds from 10.3 to
  // 20.6 become pixels 9 up to 22.
  const double margin = std::ceil(2 * feather) + 1;
  const double left = std::max(std::floor(bounds.left() - margin), 0.0);
  const double top = std::max(std::floor(bounds.top() - margin), 0.0);
  const double right = std::min(std::ceil(bounds.right() + margin), std::floor(width));
  const double bottom = std::min(std::ceil(bounds.bottom() + margin), std::floor(height));
  // Also refuses NaN bounds or sizes.
  if (!(right - left >= 1) || !(bottom - top >= 1))
    return {};
  const QRect rect(int(left), int(top), int(right - left), int(bottom - top));
  // left and top are whole numbers, so the shift keeps each edge's position within its pixel and
  // the antialiased values do not change.
  const QPainterPath placed = path.translated(-left, -top);
  return {rect, rasterizeSelection(placed, rect.width(), rect.height(), antialiased, feather)};
}

QImage rasterizeSelection(const QPainterPath& path, int width, int height, bool antialiased,
                          double feather) {
  QImage coverage = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  coverage.fill(0);
  {
    // The block ends the painter before the coverage bytes are read or the image is returned.
    QPainter painter(&coverage);
    if (!painter.isActive())
      throw ExportError::render();
    painter.setRenderHint(QPainter::Antialiasing, feather > 0 || antialiased);
    // The fill rule is set on a copy, so a path carrying the odd-even rule is still filled as
    // non-zero winding.
    QPainterPath winding = path;
    winding.setFillRule(Qt::WindingFill);
    painter.fillPath(winding, Qt::white);
  }
  if (!(feather > 0))
    return coverage;

  GreyPlane plane = withRenderError([&] { return makeGreyPlane(width, height); });
  greyBytesToPlane(coverage.constBits(), std::size_t(coverage.bytesPerLine()), width, height,
                   plane.data());
  QImage blurred = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  std::uint8_t* bytes = writablePixels(blurred);
  withRenderError([&] {
    gaussianBlurToGrey(plane.data(), std::size_t(width), std::size_t(height), feather * 0.5, bytes,
                       std::size_t(blurred.bytesPerLine()), 0, std::size_t(height));
  });
  return blurred;
}

} // namespace velmora
