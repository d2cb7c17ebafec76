/*
 * Turns a placed bitmap and a distort quad into an upright bitmap plus the placement that puts it
 * back on the canvas. `perspectiveWarp` sizes the output box, brings the source into a kernel
 * format, shrinks it when it is far too large, and passes `runWarp` a map from target pixels back
 * to source pixels. `distortLayerPixels` runs it at full resolution and trims the empty margin,
 * while `warpDistortedMask` runs it and then whitens the outside if the mask's border value is 1.
 * Kernel errors leave here as ExportError.
 */
#include "model/transform/PerspectiveWarp.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImagePixelLimit.h"

#include "kernels/KernelError.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/resample/Resampler.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

/// The longest side a warp box may have, and its largest area.
constexpr double maximumBoxSide = documentSideLimit;
// Caps the area as well as the sides, because two sides that each pass can still multiply to too
// many pixels.
constexpr double maximumBoxPixels = double(maxImagePixels);

/// The source as the warp reads it and the layout it is read in.
struct WarpSource {
  // `runWarp` hands the kernel a raw pointer into these pixels, so they have to stay alive and
  // unchanged during the call.
  QImage pixels;
  ResampleLayout layout;
};

// `isMask` is tested first and therefore wins over `deep`. Format and layout are chosen in pairs,
// since the kernel interprets the bytes by the layout alone.
WarpSource warpSource(const QImage& image, const PerspectiveWarpOptions& options) {
  QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  ResampleLayout layout = ResampleLayout::rgba8;
  if (options.isMask) {
    format = QImage::Format_Grayscale8;
    layout = ResampleLayout::grey8;
  } else if (options.deep && isFloatingPointImage(image)) {
    format = QImage::Format_RGBA16FPx4_Premultiplied;
    layout = ResampleLayout::rgbaHalf;
  } else if (options.deep) {
    format = QImage::Format_RGBA64_Premultiplied;
    layout = ResampleLayout::rgba16;
  }
  // A matching format only shares the QImage's data. A failed conversion gives a null image, which
  // is caught before its pointer can reach the kernel.
  QImage pixels = image.format() == format ? image : image.convertToFormat(format);
  if (pixels.isNull())
    throw ExportError::render();
  return {std::move(pixels), layout};
}

// QTransform multiplies row vectors, so x' = m11·x + m21·y + m31. Listing the members column by
// column gives the kernel the rows for x', y' and the divisor w'.
WarpMap warpMapOf(const QTransform& targetToSource) {
  const QTransform& t = targetToSource;
  return {{t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33()}};
}

/// The projective transform of the unit square onto the quad.
QTransform unitToQuad(const DistortQuad& quad) {
  // The same row-vector rule applies here: the result is x' = (a·x + b·y + c) / (g·x + h·y + 1),
  // and y' likewise with d, e, f.
  const SquareToQuadMap m = squareToQuadMap(quad);
  return QTransform(m.a, m.d, m.g, m.b, m.e, m.h, m.c, m.f, 1);
}

// `target` must have the source's pixel format, because one layout describes both buffers.
void runWarp(const WarpSource& source, QImage& target, const QTransform& targetToSource,
             const WarpOptions& options) {
  try {
    warp(source.layout,
         {source.pixels.constBits(), source.pixels.width(), source.pixels.height(),
          size_t(source.pixels.bytesPerLine())},
         {writablePixels(target), target.width(), target.height(), size_t(target.bytesPerLine())},
         warpMapOf(targetToSource), options);
  } catch (const KernelError&) {
    throw ExportError::render();
  }
}

} // namespace

WarpedImage perspectiveWarp(const PixelImage& image, const LayerTransform& placement,
                            const DistortQuad& quad, const PerspectiveWarpOptions& options) {
  if (!isValidDistortQuad(quad))
    throw ProjectError::invalid();
  double minX = quad[0].x(), maxX = minX, minY = quad[0].y(), maxY = minY;
  for (const QPointF& p : quad) {
    minX = std::min(minX, p.x());
    maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y());
    maxY = std::max(maxY, p.y());
  }
  // Widening to whole units keeps every part of the quad inside the box: x from 10.3 to 20.6 gives
  // boxX 10 and boxW 11.
  const double boxX = std::floor(minX), boxY = std::floor(minY);
  const double boxW = std::ceil(maxX) - boxX, boxH = std::ceil(maxY) - boxY;
  // Passing this check also keeps the later conversions to int in range, as the scale is at most
  // 1. A side below 1 raises the same error as one that is too long.
  if (boxW < 1 || boxW > maximumBoxSide || boxH < 1 || boxH > maximumBoxSide ||
      boxW * boxH > maximumBoxPixels)
    throw ProjectError::tooLarge();

  // Rotation and flips keep their defaults because the quad and the corner order already carry
  // them into the pixels; setting them here would apply them twice.
  LayerTransform result;
  result.origin = {boxX, boxY};
  result.size = {boxW, boxH};
  result.sampling = placement.sampling;
  if (options.isMask && image.width() == 1 && image.height() == 1)
    return {image, result};
  if (image.isNull())
    throw ExportError::render();

  // A 4096 × 1000 box with `maxSide` 2048 gives s = 0.5 and a 2048 × 500 result. Small boxes are
  // not enlarged.
  const double s =
      options.fullResolution ? 1.0 : std::min(options.maxSide / std::max(boxW, boxH), 1.0);
  // The negated test rejects a NaN scale as well as a zero or negative `maxSide`.
  if (!(s > 0))
    throw ExportError::render();
  const int outW = std::max(1, int(std::ceil(s * boxW)));
  const int outH = std::max(1, int(std::ceil(s * boxH)));

  WarpSource source = warpSource(image.image(), options);
  // A source far larger than the result is first reduced with the separable
  // resampler, which averages whole areas; the warp kernel then only needs a
  // modest widening.
  const double reduceX = double(source.pixels.width()) / outW;
  // Each axis is judged on its own: 4000 source columns for 1000 output columns give a ratio of 4
  // and are reduced to 1000, while an axis at 2 or less keeps its size.
  const double reduceY = double(source.pixels.height()) / outH;
  if (reduceX > 2 || reduceY > 2) {
    const QSize reduced(reduceX > 2 ? std::max(1, int(std::ceil(source.pixels.width() / reduceX)))
                                    : source.pixels.width(),
                        reduceY > 2 ? std::max(1, int(std::ceil(source.pixels.height() / reduceY)))
                                    : source.pixels.height());
    source.pixels = resampleImage(source.pixels, reduced);
  }
  // Read after the reduction, since the maps below must be in pixels of the image the kernel
  // actually samples.
  const double w = source.pixels.width(), h = source.pixels.height();

  // Target pixels of the scaled box: q' = s · (q − box origin).
  const DistortQuad ordered = imageOrderedCorners(quad, placement.flipX, placement.flipY);
  // Entries 0 to 3 are the landing points of the image corners (0, 0), (w, 0), (w, h) and (0, h).
  // The placement's flips take effect only through this order.
  DistortQuad scaled;
  for (size_t i = 0; i < 4; ++i)
    scaled[i] = QPointF(s * (ordered[i].x() - boxX), s * (ordered[i].y() - boxY));

  QImage target = makeBitmap(QSize(outW, outH), source.pixels.format());
  // The triangle branch writes only inside its clips, so everything else must already be
  // transparent, or 0 in a mask.
  target.fill(0);
  WarpOptions warpOptions;
  if (isConvexDistortQuad(quad)) {
    // QTransform products apply the left factor first: pixel position (w, h) becomes (1, 1), and
    // only then does the quad's map place it.
    const QTransform sourceToTarget = QTransform::fromScale(1 / w, 1 / h) * unitToQuad(scaled);
    bool invertible = false;
    const QTransform targetToSource = sourceToTarget.inverted(&invertible);
    if (!invertible)
      throw ExportError::render();
    runWarp(source, target, targetToSource, warpOptions);
  } else {
    // Two triangles sharing the diagonal from the image's top-left to its
    // bottom-right corner, each mapped affinely, sampled at the nearest
    // pixel and written only inside.
    struct Triangle {
      QPointF source[3];
      QPointF target[3];
    };
    const Triangle triangles[2] = {
        {{{0, 0}, {w, 0}, {w, h}}, {scaled[0], scaled[1], scaled[2]}},
        {{{0, 0}, {w, h}, {0, h}}, {scaled[0], scaled[2], scaled[3]}},
    };
    for (const Triangle& t : triangles) {
      // The determinant is twice the source triangle's area, which comes to w · h for both
      // triangles.
      const QPointF s1 = t.source[1] - t.source[0], s2 = t.source[2] - t.source[0];
      const double det = s1.x() * s2.y() - s2.x() * s1.y();
      if (std::abs(det) <= 1e-9)
        continue;
      // The affine taking source (0, 0), s1, s2 onto the target's points.
      const QTransform sourceBasis(s1.x(), s1.y(), s2.x(), s2.y(), t.source[0].x(),
                                   t.source[0].y());
      const QPointF t1 = t.target[1] - t.target[0], t2 = t.target[2] - t.target[0];
      const QTransform targetBasis(t1.x(), t1.y(), t2.x(), t2.y(), t.target[0].x(),
                                   t.target[0].y());
      bool invertible = false;
      // Goes from source to basis coordinates to target: in the first triangle (w, 0) becomes (1,
      // 0), which lands on `target[1]`.
      const QTransform sourceToTarget = sourceBasis.inverted(&invertible) * targetBasis;
      // A target triangle squashed to a line has no inverse. It covers no area, so skipping it
      // still leaves the other half drawn.
      const QTransform targetToSource = sourceToTarget.inverted(&invertible);
      if (!invertible)
        continue;
      // Corner x, y pairs in target pixels; the array must outlive the `runWarp` call that uses it
      // through `warpOptions`.
      const double clip[6] = {t.target[0].x(), t.target[0].y(), t.target[1].x(),
                              t.target[1].y(), t.target[2].x(), t.target[2].y()};
      warpOptions.clipTriangle = clip;
      warpOptions.nearest = true;
      runWarp(source, target, targetToSource, warpOptions);
    }
  }
  return {PixelImage(std::move(target)), result};
}

DistortedPixels distortLayerPixels(const PixelImage& image, const LayerTransform& placement,
                                   const DistortQuad& quad, bool deep) {
  PerspectiveWarpOptions options;
  // Makes one pixel equal one document unit, which is why the crop offset can be added to the
  // origin unscaled further down.
  options.fullResolution = true;
  options.deep = deep;
  const WarpedImage warped = perspectiveWarp(image, placement, quad, options);
  const QImage& pixels = warped.image.image();
  const QRect whole(0, 0, pixels.width(), pixels.height());
  // The bounds are measured on 8-bit pixels, but the crop is cut from `pixels`, so deep channels
  // keep their precision.
  const QImage eightBit = pixels.format() == QImage::Format_RGBA8888_Premultiplied
                              ? pixels
                              : pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (eightBit.isNull())
    throw ExportError::render();
  const PixelBox box = opaqueBounds(eightBit.constBits(), eightBit.width(), eightBit.height(),
                                    size_t(eightBit.bytesPerLine()));
  // The maxima are exclusive: minX 3 and maxX 10 keep columns 3 to 9, a width of 7.
  const QRect kept(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
  if (kept.width() < 1 || kept.height() < 1 || kept == whole)
    return {warped.image, warped.placement, whole};
  const QImage cropped = pixels.copy(kept);
  // If the copy cannot be made, the untrimmed result still shows the same picture, so it is
  // returned instead of an error.
  if (cropped.isNull())
    return {warped.image, warped.placement, whole};
  LayerTransform placed = warped.placement;
  placed.origin += QPointF(kept.x(), kept.y());
  placed.size = QSizeF(kept.width(), kept.height());
  return {PixelImage(cropped), placed, kept};
}

/// Outside the quad a distorted mask reads its border value: with a revealing
/// border the warped image is laid on white, clipped to the quad.
static PixelImage fillOutsideQuad(const WarpedImage& warped, const DistortQuad& quad) {
  const QImage& d = warped.image.image();
  QImage filled = d.copy();
  if (filled.isNull())
    throw ExportError::render();
  // The copy above only supplies a bitmap of the same size and format; its contents are replaced
  // by white here.
  filled.fill(255);
  const LayerTransform& p = warped.placement;
  QPolygonF polygon;
  // Converts document units to warped pixels: with 4096 units drawn in 2048 pixels, a corner 100
  // units right of the origin lands at x = 50.
  for (const QPointF& corner : quad)
    polygon << QPointF(d.width() / p.size.width() * (corner.x() - p.origin.x()),
                       d.height() / p.size.height() * (corner.y() - p.origin.y()));
  // Pixels whose centre lies inside the quad take the warped grey levels.
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  path.setFillRule(Qt::WindingFill);
  for (int y = 0; y < d.height(); ++y) {
    const uchar* from = d.constScanLine(y);
    uchar* to = filled.scanLine(y);
    for (int x = 0; x < d.width(); ++x)
      if (path.contains(QPointF(x + 0.5, y + 0.5)))
        to[x] = from[x];
  }
  return PixelImage(std::move(filled));
}

WarpedImage warpDistortedMask(const LayerMask& mask, const LayerTransform& draft,
                              const DistortQuad& quad, const PerspectiveWarpOptions& options) {
  const double border = maskBorderValue(mask.asset.thumbnail);
  WarpedImage warped = perspectiveWarp(mask.asset.image, draft, quad, options);
  // A 1 × 1 mask comes back from the warp unchanged and must not be filled. The fill copies one
  // byte per pixel, so the caller has to have set `options.isMask`.
  if (border == 1 && !(warped.image == mask.asset.image))
    warped.image = fillOutsideQuad(warped, quad);
  return warped;
}

} // namespace velmora
