/*
 * Merges lifted pixels into a layer's bitmap, growing it where they stick out. The work happens in
 * the target's pixel grid: the floating rectangle is mapped into it by way of the canvas, the box
 * around both becomes the new bitmap, the old rows are copied in unscaled, and the floating pixels
 * are resampled and blended on top. Placement and mask are then rebuilt for the grown box. One
 * pixel format is chosen before any bitmap is made, and the row copies and the blend depend on
 * both sources being converted to it.
 */
#include "model/transform/FloatingComposite.h"

#include "model/pixels/DocumentPixelBudget.h"
#include "model/pixels/ImagePixelLimit.h"

#include "kernels/KernelError.h"
#include "kernels/blend/SourceOver.h"
#include "kernels/resample/Resampler.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "model/pixels/ImageResampling.h"
#include "model/project/ProjectError.h"

#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

constexpr double maximumSide = documentSideLimit;
constexpr double maximumPixels = double(maxImagePixels);

bool isDeepFormat(QImage::Format format) {
  return format == QImage::Format_RGBA64_Premultiplied ||
         format == QImage::Format_RGBA16FPx4_Premultiplied;
}

// A null image, whether passed in or left by a failed conversion, ends as a render error, so
// callers can use the result without a test.
QImage inFormat(const QImage& image, QImage::Format format) {
  QImage converted = image.format() == format ? image : image.convertToFormat(format);
  if (converted.isNull())
    throw ExportError::render();
  return converted;
}

} // namespace

FloatingComposite compositeFloatingPixels(const PixelImage& floating,
                                          const LayerTransform& placement,
                                          const ImageLayer& target) {
  if (!target.asset || target.asset->image.isNull() || floating.isNull())
    throw ProjectError::invalid();
  const ImportedImage& asset = *target.asset;
  // A value here replaces the plain image as the base and also makes the result deep; without one
  // the plain image is used.
  const std::optional<PixelImage> merged =
      mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
  const PixelImage base = merged ? *merged : asset.image;
  const double w = base.width(), h = base.height();
  const bool floatingDeep = isDeepFormat(floating.format());
  const bool deep = merged.has_value() || floatingDeep;

  // The floating pixels' rectangle in the target's pixel grid.
  const QTransform layerToCanvas = layerPlacementTransform(target.transform, w, h);
  bool invertible = false;
  const QTransform canvasToLayer = layerToCanvas.inverted(&invertible);
  if (!invertible)
    throw ProjectError::invalid();
  const QTransform floatingToCanvas =
      layerPlacementTransform(placement, floating.width(), floating.height());
  // Qt applies the left matrix first: floating pixels to canvas, then canvas to target pixels. The
  // bounding box is needed because a turned rectangle does not lie along the grid.
  const QRectF mapped = (floatingToCanvas * canvasToLayer)
                            .map(QPolygonF(QRectF(0, 0, floating.width(), floating.height())))
                            .boundingRect();
  // Including 0, `w` and `h` means the box can grow but never cut off old pixels. Floating pixels
  // from −3.2 to 50.5 over a base 40 wide give −4 to 51, a grid 55 wide.
  const double minX = std::min(0.0, std::floor(mapped.left()));
  const double minY = std::min(0.0, std::floor(mapped.top()));
  const double maxX = std::max(w, std::ceil(mapped.right()));
  const double maxY = std::max(h, std::ceil(mapped.bottom()));
  // The limits are tested in double, before the conversions to int. As the box holds the old
  // bitmap, limiting its sides also limits how far its corner lies from 0.
  if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) ||
      !std::isfinite(maxY) || maxX - minX > maximumSide || maxY - minY > maximumSide ||
      (maxX - minX) * (maxY - minY) > maximumPixels)
    throw ProjectError::tooLarge();
  const QRect grown(int(minX), int(minY), int(maxX - minX), int(maxY - minY));

  QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  if (deep) {
    const bool half = (merged && isFloatingPointImage(merged->image())) ||
                      floating.format() == QImage::Format_RGBA16FPx4_Premultiplied;
    format = half ? QImage::Format_RGBA16FPx4_Premultiplied : QImage::Format_RGBA64_Premultiplied;
  }
  // These formats have four channels, of 8 bits in the first and 16 bits in both deep ones.
  const size_t pixelBytes = format == QImage::Format_RGBA8888_Premultiplied ? 4 : 8;

  // The old pixels, unscaled, at their place in the grown grid.
  QImage result = makeBitmap(grown.size(), format);
  // Zero is transparent in these formats, and it stays wherever neither the old nor the floating
  // pixels reach.
  result.fill(0);
  const QImage old = inFormat(base.image(), format);
  std::uint8_t* bits = writablePixels(result);
  const size_t rowBytes = size_t(result.bytesPerLine());
  // The grid's corner is never above 0, so the negated offsets are not negative. With `grown.x()`
  // at −4, old column 0 goes to column 4, 16 bytes into a row of 4-byte pixels.
  for (int y = 0; y < old.height(); ++y)
    std::memcpy(bits + size_t(y - grown.y()) * rowBytes + size_t(-grown.x()) * pixelBytes,
                old.constScanLine(y), size_t(old.width()) * pixelBytes);

  // The floating pixels resampled into the part of the grid they reach, then
  // laid over.
  const QRect reach =
      QRect(QPoint(int(std::floor(mapped.left())), int(std::floor(mapped.top()))),
            QPoint(int(std::ceil(mapped.right())) - 1, int(std::ceil(mapped.bottom())) - 1))
          .intersected(grown);
  // The second corner of the QRect is inclusive, hence the −1 above: a mapped span from 2.3 to 5.1
  // reaches columns 2 to 5.
  if (!reach.isEmpty()) {
    const QImage top = inFormat(floating.image(), format);
    const QTransform canvasToFloating = floatingToCanvas.inverted(&invertible);
    if (!invertible)
      throw ExportError::render();
    // Runs from destination to source: a pixel of `layer` is shifted to its place in the target
    // grid, taken to the canvas and from there into the floating bitmap.
    const QTransform t =
        QTransform::fromTranslate(reach.x(), reach.y()) * layerToCanvas * canvasToFloating;
    QImage layer = makeBitmap(reach.size(), format);
    try {
      // The matrix is passed by rows, one each for x, y and the divisor. Qt keeps those
      // coefficients in columns, which is why m11, m21, m31 come first.
      warp(resampleLayoutOf(format),
           {top.constBits(), top.width(), top.height(), size_t(top.bytesPerLine())},
           {writablePixels(layer), layer.width(), layer.height(), size_t(layer.bytesPerLine())},
           {{t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33()}});
      // Blends in place, so the old pixels must already be in `result`. The destination starts at
      // the corner of `reach` but steps by the full bitmap's row length.
      compositeSourceOver(resampleLayoutOf(format), layer.constBits(), size_t(layer.bytesPerLine()),
                          bits + size_t(reach.y() - grown.y()) * rowBytes +
                              size_t(reach.x() - grown.x()) * pixelBytes,
                          rowBytes, layer.width(), layer.height());
    } catch (const KernelError&) {
      throw ExportError::render();
    }
  }

  FloatingComposite out;
  if (deep) {
    out.asset = ImportedImage::fromDeepImage(result, asset.name);
  } else {
    out.asset.image = PixelImage(result);
    out.asset.thumbnail = PixelImage(makeThumbnail(result));
    out.asset.name = asset.name;
  }
  out.placement = target.transform;
  // Scaling the size by the growth of the grid keeps each pixel as large on the canvas as before:
  // 100 pixels shown 200 wide, grown to 150, are shown 300 wide.
  out.placement.size = QSizeF(target.transform.size.width() * grown.width() / w,
                              target.transform.size.height() * grown.height() / h);
  // A placement turns about its centre, so the new origin is found from the grown box's centre,
  // mapped through the old placement. Shifting the old origin by the grid offset would misplace a
  // turned or flipped layer.
  const QPointF centre = layerToCanvas.map(QRectF(grown).center());
  out.placement.origin =
      centre - QPointF(out.placement.size.width() / 2, out.placement.size.height() / 2);

  out.mask = target.mask;
  if (target.mask && !target.mask->placement && grown != QRect(0, 0, int(w), int(h))) {
    QImage grownMask = makeBitmap(grown.size(), QImage::Format_Grayscale8);
    grownMask.fill(255);
    // The mask may differ in size from the pixels, so it is first brought to the old grid. With
    // one byte per pixel, the column offset below is also the byte offset.
    const QImage oldMask =
        resampleImage(inFormat(target.mask->asset.image.image(), QImage::Format_Grayscale8),
                      QSize(int(w), int(h)));
    std::uint8_t* maskBits = writablePixels(grownMask);
    for (int y = 0; y < oldMask.height(); ++y)
      std::memcpy(maskBits + size_t(y - grown.y()) * size_t(grownMask.bytesPerLine()) +
                      size_t(-grown.x()),
                  oldMask.constScanLine(y), size_t(oldMask.width()));
    out.mask->asset = makeMaskAsset(grownMask);
  }
  return out;
}

} // namespace velmora
