/*
 * Settles how a layer's pixels are drawn: which reduced copy, at what quality, into which
 * rectangle. The copy is picked first, because the quality depends on the scale of the copy
 * actually drawn; the quality is then turned back into a sampling for the context. Nothing here
 * keeps state except the shared DownsampleCache.
 */
#include "render/composite/LayerDrawing.h"

#include "model/document/RasterSnapshot.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace velmora {

ReducedImage reducedImage(const PixelImage& image, LayerSampling sampling, double drawnWidth,
                          double deviceScale) {
  if (sampling == LayerSampling::nearest || image.isNull())
    return {image, 0, 1, 1};
  const int level =
      DownsampleCache::levelForScale(drawnWidth * deviceScale / std::max(image.width(), 1));
  const DownsampleCache::Reduced reduced = DownsampleCache::shared().imageAtLevel(image, level);
  // Follows the level the cache reports, not the one requested. An image 5 pixels wide halved once
  // is 3 wide, so fx = 2 × 3 / 5 = 1.2.
  const double factor = double(1 << reduced.level);
  return {reduced.image, reduced.level, factor * reduced.image.width() / std::max(image.width(), 1),
          factor * reduced.image.height() / std::max(image.height(), 1)};
}

InterpolationQuality interpolationQuality(LayerSampling sampling, bool axisAligned, double scale) {
  if (sampling == LayerSampling::nearest)
    return InterpolationQuality::none;
  // Must precede the test below, or 0.9995 would give low.
  if (axisAligned && std::abs(scale - 1) < 0.001)
    return InterpolationQuality::none;
  if (scale <= 1)
    return InterpolationQuality::low;
  if (sampling == LayerSampling::high)
    return InterpolationQuality::high;
  return InterpolationQuality::low;
}

LayerSampling samplingFor(InterpolationQuality quality) {
  switch (quality) {
  case InterpolationQuality::none:
    return LayerSampling::nearest;
  case InterpolationQuality::high:
    return LayerSampling::high;
  // Low lands here, so high sampling drawn reduced becomes smooth.
  default:
    return LayerSampling::smooth;
  }
}

QRectF mapRasterRect(const RasterSnapshot& raster, const QRectF& rect, const QRectF& destination) {
  // At least 1, so an empty raster cannot divide by zero.
  const double w = std::max(raster.width, 1);
  const double h = std::max(raster.height, 1);
  return {destination.x() + destination.width() * rect.x() / w,
          destination.y() + destination.height() * rect.y() / h,
          rect.width() / w * destination.width(), rect.height() / h * destination.height()};
}

void fillMask(DrawingContext& context, const PixelImage& mask, const LayerTransform& placement,
              float outside) {
  if (mask.isNull())
    return;
  const DrawingStateSaver saver(context);
  context.clipToMask(mask, layerPlacementTransform(placement, mask.width(), mask.height()),
                     placement.sampling, outside);
  // Fills the whole remaining clip, so a nonzero `outside` also whitens pixels beyond the mask.
  context.fill(QColor(255, 255, 255, 255));
}

} // namespace velmora
