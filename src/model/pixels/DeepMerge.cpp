/*
 * Carries 8-bit edits over to a deep picture by comparing the edited picture with the 8-bit one
 * that the deep picture matches. The deep picture and that base are drawn through the same
 * rectangle into bitmaps of the raster's size, so their pixels line up, and a kernel chosen by
 * pixel type merges the differences. The other two functions wrap this merge: one resizes its
 * half-float result, the other remembers results and turns errors into none.
 */
#include "model/pixels/DeepMerge.h"

#include "kernels/deep/DeepPixelKernels.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMergeCache.h"
#include "model/pixels/SRGBBitmapContext.h"

namespace velmora {

std::optional<PixelImage> mergeEditIntoDeep(const PixelImage& image, const RasterSnapshot* raster,
                                            const std::optional<PixelImage>& deep) {
  if (!deep)
    return std::nullopt;
  if (!raster || !raster->base)
    return deep;
  // The kernels walk all three bitmaps with the raster's width and height, so an edited picture of
  // another size would be read out of step or out of bounds.
  if (image.width() != raster->width || image.height() != raster->height)
    throw ExportError::render();
  const bool floatingPoint = isFloatingPointImage(deep->image());
  QImage merged = makeDeepBitmapContext(raster->width, raster->height, floatingPoint);
  drawImageCopy(merged, deep->image(), raster->baseRect);
  const QImage edited = makeSRGBBitmapContext(image.image());
  QImage reference =
      makeBitmap(QSize(raster->width, raster->height), QImage::Format_RGBA8888_Premultiplied);
  // The base may not cover the whole raster. Outside it the reference must be transparent, as
  // `merged` is, or unwritten memory would be compared with the edited picture.
  reference.fill(Qt::transparent);
  drawImageCopy(reference, raster->base->image(), raster->baseRect);
  // The kernels take a single stride for both 8-bit bitmaps.
  if (edited.bytesPerLine() != reference.bytesPerLine())
    throw ExportError::render();

  auto* destination = reinterpret_cast<std::uint16_t*>(writablePixels(merged));
  const auto destinationRowBytes = std::size_t(merged.bytesPerLine());
  const auto eightBitRowBytes = std::size_t(edited.bytesPerLine());
  if (floatingPoint) {
    mergeChangedPixelsIntoHalfFloat(destination, destinationRowBytes, edited.constBits(),
                                    reference.constBits(), eightBitRowBytes, raster->width,
                                    raster->height);
  } else {
    mergeChangedPixelsIntoSixteenBit(destination, destinationRowBytes, edited.constBits(),
                                     reference.constBits(), eightBitRowBytes, raster->width,
                                     raster->height);
  }
  return PixelImage(std::move(merged));
}

std::optional<PixelImage> mergeEditIntoFloatDeep(const PixelImage& image,
                                                 const RasterSnapshot* raster,
                                                 const std::optional<PixelImage>& deep,
                                                 QSize targetSize) {
  if (!deep || !isFloatingPointImage(deep->image()))
    return std::nullopt;
  std::optional<PixelImage> merged = mergeEditIntoDeep(image, raster, deep);
  // `merged` holds a value here, because the merge gives none only without a deep image, which was
  // ruled out above.
  if (merged->image().size() == targetSize)
    return merged;
  const QRectF target(0, 0, targetSize.width(), targetSize.height());
  return PixelImage(
      redrawDeepImage(merged->image(), targetSize.width(), targetSize.height(), target));
}

std::optional<PixelImage> cachedMergeEditIntoDeep(const PixelImage& image,
                                                  const RasterSnapshot* raster,
                                                  const std::optional<PixelImage>& deep) noexcept {
  if (!deep)
    return std::nullopt;
  if (!raster)
    return deep;
  try {
    DeepMergeCache& cache = DeepMergeCache::shared();
    // The cache's lock is not held during the merge, so two threads that miss on the same image
    // may both merge and insert it.
    if (auto hit = cache.find(image))
      return hit;
    std::optional<PixelImage> merged = mergeEditIntoDeep(image, raster, deep);
    if (merged)
      cache.insert(image, *merged);
    return merged;
  } catch (...) {
    // Letting an exception out of a noexcept function would end the process. When the merge
    // throws, the insertion is never reached, so a later call tries again.
    return std::nullopt;
  }
}

} // namespace velmora
