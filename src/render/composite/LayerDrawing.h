// LayerDrawing: small drawing operations every renderer shares (reduced copies, interpolation,
// raster rectangles, filling through a placed mask).
#pragma once

#include "model/layers/LayerSampling.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QRectF>

namespace velmora {

class DrawingContext;
struct RasterSnapshot;

/// How finely an image is resampled when drawn.
enum class InterpolationQuality { none, low, high };

/// The reduced copy of an image chosen for drawing it `drawnWidth` user
/// units wide at `deviceScale` device pixels a unit.
struct ReducedImage {
  PixelImage image;
  /// The level reached: the copy is the image halved this many times.
  int level = 0;
  /// 2^level × the copy's side ÷ the image's side (at least 1): the copy's
  /// grid, scaled back, reaches this much past the image's edge, so a
  /// destination rectangle stretched by these factors (its top-left corner
  /// kept) keeps every reduced pixel its exact size.
  double fx = 1;
  double fy = 1;
};

/// The copy for nearest sampling is the image itself; otherwise the shared
/// DownsampleCache's copy at the level for drawnWidth × deviceScale ÷ the
/// image's width.
ReducedImage reducedImage(const PixelImage& image, LayerSampling sampling, double drawnWidth,
                          double deviceScale);

/// The quality an image is drawn with, the first rule that holds: nearest
/// sampling → none; axis-aligned at |scale − 1| < 0.001 → none; scale ≤ 1 →
/// low; high sampling → high; else low. `scale` is device pixels per pixel
/// of the image actually drawn; axis-aligned means rotation mod 360 = 0.
InterpolationQuality interpolationQuality(LayerSampling sampling, bool axisAligned, double scale);

/// The sampling the drawing context uses for a quality.
LayerSampling samplingFor(InterpolationQuality quality);

/// Rectangle `rect` of a raster's pixels (its width × height) mapped into
/// `destination`, where the whole raster is drawn: the raster's top row
/// lies along the destination's top edge (y grows downwards in both).
QRectF mapRasterRect(const RasterSnapshot& raster, const QRectF& rect, const QRectF& destination);

/// Fills white (opaque) through `mask` laid over `placement` (user units) as
/// a layer with that placement, with its sampling; nearest sampling keeps
/// hard edges. `outside` (0 … 255) is the mask's value beyond its pixels.
void fillMask(DrawingContext& context, const PixelImage& mask, const LayerTransform& placement,
              float outside = 0);

} // namespace velmora
