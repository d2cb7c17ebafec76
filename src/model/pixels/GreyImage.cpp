/*
 * Moves 8-bit grey images into float planes and back, and uses both directions to refine a mask
 * against a guide. guidedFilterMask reads mask and guide into planes of one working size, filters
 * them, writes the result as grey bytes and brings it back to the mask's size. Null images and
 * unusable sizes end in a render error before any pixels are processed.
 */
#include "model/pixels/GreyImage.h"

#include "kernels/adjust/GuidedFilter.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImageResampling.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

GreyPlane greyFloatPixels(const QImage& image, int width, int height) {
  if (image.isNull() || width <= 0 || height <= 0)
    throw ExportError::render();
  // The platform turns colour into grey at the image's own size, over black;
  // the resampler then brings the grey to the plane's size.
  QImage grey = makeBitmap(image.size(), QImage::Format_Grayscale8);
  grey.fill(0);
  {
    // The inner scope ends the painter before grey is read and replaced by its resampled version.
    QPainter painter(&grey);
    if (!painter.isActive())
      throw ExportError::render();
    painter.drawImage(QPoint(0, 0), image);
  }
  grey = resampleImage(grey, QSize(width, height));
  GreyPlane plane = withRenderError([&] { return makeGreyPlane(width, height); });
  greyBytesToPlane(grey.constBits(), std::size_t(grey.bytesPerLine()), width, height, plane.data());
  return plane;
}

QImage greyImageFromFloats(const GreyPlane& plane, int width, int height) {
  // Dividing avoids the overflow an int width × height could have: 12 values at width 5 give 2
  // full rows, enough for height 2 but not for 3.
  if (width <= 0 || height <= 0 || plane.size() / std::size_t(width) < std::size_t(height))
    throw ExportError::render();
  QImage grey = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  planeToGreyBytes(plane.data(), width, height, writablePixels(grey),
                   std::size_t(grey.bytesPerLine()));
  return grey;
}

/// x rounded to the nearest whole number, halves away from zero, at least 1.
static int wholeAtLeastOne(double x) {
  // The upper bound keeps the value within int before the cast. NaN would pass through the clamp,
  // so guidedFilterMask rejects it first.
  return int(std::clamp(std::round(x), 1.0, double(1 << 30)));
}

QImage guidedFilterMask(const QImage& mask, const QImage& guide, double radius,
                        double maximumSide) {
  if (mask.isNull() || guide.isNull() || !std::isfinite(radius) || std::isnan(maximumSide))
    throw ExportError::render();
  const int width = mask.width();
  const int height = mask.height();
  // A 4000 × 3000 mask with maximumSide 1000 gets scale 0.25: the planes are 1000 × 750 and a
  // radius of 8 becomes 2.
  const double scale = std::clamp(maximumSide / std::max(width, height), 0.0, 1.0);
  const int workingWidth = wholeAtLeastOne(scale * width);
  const int workingHeight = wholeAtLeastOne(scale * height);
  const int workingRadius = wholeAtLeastOne(radius * scale);

  const GreyPlane maskPlane = greyFloatPixels(mask, workingWidth, workingHeight);
  const GreyPlane guidePlane = greyFloatPixels(guide, workingWidth, workingHeight);
  const GreyPlane refined = withRenderError([&] {
    return guidedFilter(maskPlane, guidePlane, workingWidth, workingHeight, workingRadius, 0.0001f);
  });
  const QImage small = greyImageFromFloats(refined, workingWidth, workingHeight);
  if (workingWidth == width && workingHeight == height)
    return small;

  return resampleImage(small, QSize(width, height));
}

} // namespace velmora
