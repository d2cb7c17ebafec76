/*
 * Turns a finished brush edit into a stored layer or mask image. render() lays the old pixels and
 * then the patches into an 8-bit area. A mask keeps the whole area, while a layer is cropped to
 * its opaque bounds; with a deep source, the same crop is taken from the deep bitmap of
 * renderDeep(). paintDeepClone() stands apart from that path and blends clone pixels tile by tile
 * at the deep bitmap's own precision. submit() queues render() on a one-thread pool, so submitted
 * commits do not overlap.
 */
#include "render/paint/BrushCommit.h"

#include "kernels/deep/DeepPixelKernels.h"
#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "platform/PoolFuture.h"
#include "platform/WorkerPools.h"
#include "render/composite/DrawingContext.h"
#include "render/paint/BrushStroke.h"
#include "render/paint/RasterCopy.h"

#include <QThreadPool>
#include <QtCore/qfloat16.h>

#include <cmath>
#include <cstring>

namespace velmora {

namespace {

QImage makeArea(int width, int height, bool mask) {
  return makeBitmap(QSize(width, height),
                    mask ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888_Premultiplied);
}

void fillBytes(QImage& bitmap, std::uint8_t value) {
  std::memset(writablePixels(bitmap), value,
              std::size_t(bitmap.bytesPerLine()) * std::size_t(bitmap.height()));
}

// Non-finite values count as 0, and the clamp keeps the cast in range: 0.5 gives 127.5, rounded to
// 128, and 1.7 gives 255.
std::uint8_t greyLevel(double value) {
  return std::uint8_t(std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 255));
}

} // namespace

BrushCommit::Output BrushCommit::render(const Input& input) {
  QImage area = makeArea(input.width, input.height, input.mask);
  // Source and patches need not cover the whole area: uncovered mask pixels keep the fill level,
  // uncovered layer pixels stay transparent.
  fillBytes(area, input.mask ? greyLevel(input.fill) : 0);
  if (!input.source.isNull())
    copyImageInto(area, input.source.image(), input.sourceRect);
  for (const BrushPatch& patch : input.patches)
    if (!patch.image.isNull())
      copyImageInto(area, patch.image.image(), patch.rect);

  if (input.mask)
    return {makeMaskAsset(area), QRect(0, 0, input.width, input.height)};

  // Stays the whole area when no opaque box is found, so a fully erased layer still yields an
  // image with a size.
  QRect bounds(0, 0, input.width, input.height);
  const PixelBox box =
      opaqueBounds(area.constBits(), area.width(), area.height(), std::size_t(area.bytesPerLine()));
  // The box's maxima are exclusive: minX 10 and maxX 30 give a width of 20, columns 10 to 29.
  if (box.maxX > box.minX && box.maxY > box.minY)
    bounds = QRect(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
  QImage image = bounds == area.rect() ? area : area.copy(bounds);
  if (image.isNull())
    throw ExportError::render();

  // The bounds found on the 8-bit area also crop the deep result, so both describe the same
  // rectangle. When renderDeep() gives nothing, the 8-bit asset below is returned instead.
  if (input.deepSource)
    if (const std::optional<PixelImage> deep = renderDeep(*input.deepSource, area, input)) {
      const QImage cropped = bounds == area.rect() ? deep->image() : deep->image().copy(bounds);
      if (cropped.isNull())
        throw ExportError::render();
      return {ImportedImage::fromDeepImage(cropped, input.name), bounds};
    }

  ImportedImage asset;
  // Must come before the next line, which moves the image away.
  asset.thumbnail = PixelImage(makeThumbnail(image));
  asset.image = PixelImage(std::move(image));
  asset.name = input.name;
  return {std::move(asset), bounds};
}

// Moves a mask that covers `input.sourceRect` onto `newBounds`, both in the same coordinates. With
// the old left edge at 10 and the new one at 4, the mask lands at x = 6; pixels it does not reach
// become 255.
ImportedImage BrushCommit::rebaseMask(const ImportedImage& mask, const Input& input,
                                      const QRect& newBounds) {
  if (input.sourceRect == newBounds)
    return mask;
  QImage area = makeArea(newBounds.width(), newBounds.height(), true);
  fillBytes(area, 255);
  if (!mask.image.isNull())
    copyImageInto(area, mask.image.image(), input.sourceRect.translated(-newBounds.topLeft()));
  return makeMaskAsset(area);
}

std::optional<PixelImage> BrushCommit::renderDeep(const ImportedImage& deepSource,
                                                  const QImage& result, const Input& input) {
  const std::optional<PixelImage> merged =
      mergeEditIntoDeep(deepSource.image, deepSource.raster.get(), deepSource.deep);
  if (!merged || merged->isNull())
    return std::nullopt;
  const bool floating = isFloatingPointImage(merged->image());
  QImage deep = makeDeepBitmapContext(input.width, input.height, floating);
  drawImageCopy(deep, merged->image(), QRectF(input.sourceRect));
  // A deep painter draws straight into the deep bitmap, so the comparison of 8-bit pixels below is
  // not needed.
  if (input.deepPaint) {
    DrawingContext context(deep);
    input.deepPaint(context);
    return PixelImage(std::move(deep));
  }
  // Rebuilds the area as render() had it before the patches, with the same format, clearing and
  // placement. Any difference in how the two are built would make untouched pixels look changed.
  QImage before = makeArea(input.width, input.height, false);
  fillBytes(before, 0);
  if (!input.source.isNull())
    copyImageInto(before, input.source.image(), input.sourceRect);
  // The merge kernels receive a single stride and size for both 8-bit buffers, so the two must
  // match exactly.
  if (result.format() != QImage::Format_RGBA8888_Premultiplied || result.size() != before.size() ||
      result.bytesPerLine() != before.bytesPerLine())
    throw ExportError::render();
  auto* destination = reinterpret_cast<std::uint16_t*>(writablePixels(deep));
  const std::size_t rowBytes = std::size_t(deep.bytesPerLine());
  if (floating)
    mergeChangedPixelsIntoHalfFloat(destination, rowBytes, result.constBits(), before.constBits(),
                                    std::size_t(before.bytesPerLine()), input.width, input.height);
  else
    mergeChangedPixelsIntoSixteenBit(destination, rowBytes, result.constBits(), before.constBits(),
                                     std::size_t(before.bytesPerLine()), input.width, input.height);
  return PixelImage(std::move(deep));
}

namespace {

/// A deep pixel's four channels as floats, and back.
void loadDeep(const std::uint8_t* row, int x, bool floating, float out[4]) {
  if (floating) {
    const auto* p = reinterpret_cast<const qfloat16*>(row) + 4 * x;
    for (int k = 0; k < 4; ++k)
      out[k] = float(p[k]);
    return;
  }
  const auto* p = reinterpret_cast<const std::uint16_t*>(row) + 4 * x;
  for (int k = 0; k < 4; ++k)
    out[k] = float(p[k]) / 65535.0f;
}

// Half floats are stored unclamped, so values above 1 survive. Integers are clamped first because
// the cast would wrap; 0.5 becomes 32768.
void storeDeep(std::uint8_t* row, int x, bool floating, const float value[4]) {
  if (floating) {
    auto* p = reinterpret_cast<qfloat16*>(row) + 4 * x;
    for (int k = 0; k < 4; ++k)
      p[k] = qfloat16(value[k]);
    return;
  }
  auto* p = reinterpret_cast<std::uint16_t*>(row) + 4 * x;
  for (int k = 0; k < 4; ++k)
    p[k] = std::uint16_t(std::lround(std::clamp(value[k], 0.0f, 1.0f) * 65535.0f));
}

} // namespace

std::optional<PixelImage> BrushCommit::paintDeepClone(const ImportedImage& oldAsset,
                                                      const QRect& result,
                                                      const BrushStroke& stroke) {
  const std::optional<PixelImage> merged =
      mergeEditIntoDeep(oldAsset.image, oldAsset.raster.get(), oldAsset.deep);
  if (!merged || merged->isNull() || !stroke.deepClone || stroke.deepClone->image.isNull())
    return std::nullopt;
  const bool floating = isFloatingPointImage(merged->image());
  QImage deep = makeDeepBitmapContext(result.width(), result.height(), floating);
  drawImageCopy(deep, merged->image(), QRectF(stroke.sourceRect.translated(-result.topLeft())));

  const BrushStroke::CloneSource& clone = *stroke.deepClone;
  // Written as negated comparisons so NaN is caught too, before the sizes are divided by. The old
  // pixels then come back unpainted.
  if (!(clone.placed.width() > 0) || !(clone.placed.height() > 0))
    return PixelImage(std::move(deep));
  // Clone image pixels per unit of placed size: an image 4000 wide placed 1000 wide gives 4.
  const double kx = clone.image.width() / clone.placed.width();
  const double ky = clone.image.height() / clone.placed.height();
  const float opacity = float(std::clamp(stroke.settings.opacity, 0.0, 1.0));
  for (const auto& [key, tile] : stroke.tiles) {
    const auto plane = stroke.coverage.find(key);
    if (plane == stroke.coverage.end())
      continue;
    const QRect area = tile.rect.intersected(result);
    if (area.isEmpty())
      continue;
    const QRectF placedTile =
        clone.inGrid ? QRectF(tile.rect) : stroke.pixelToDocument.mapRect(QRectF(tile.rect));
    const QRectF wanted((placedTile.left() - clone.placed.left()) * kx,
                        (placedTile.top() - clone.placed.top()) * ky, placedTile.width() * kx,
                        placedTile.height() * ky);
    // Two extra pixels on each side give smooth sampling its neighbours at the tile's edges.
    const QRectF grown = wanted.adjusted(-2, -2, 2, 2);
    // QRect's corner points are inclusive, hence the -1: a right edge of 10.2 rounds up to 11,
    // making column 10 the last.
    const QRect rect =
        QRect(QPoint(int(std::floor(grown.left())), int(std::floor(grown.top()))),
              QPoint(int(std::ceil(grown.right())) - 1, int(std::ceil(grown.bottom())) - 1))
            .intersected(QRect(0, 0, clone.image.width(), clone.image.height()));
    if (rect.isEmpty())
      continue;
    const PixelImage piece = stroke.deepCloneRender ? stroke.deepCloneRender(rect)
                                                    : PixelImage(clone.image.image().copy(rect));
    if (piece.isNull())
      continue;
    // The piece laid over the tile's area, on its own.
    QImage laid = makeDeepBitmapContext(area.width(), area.height(), floating);
    DrawingContext context(laid);
    context.translate(-area.left(), -area.top());
    if (!clone.inGrid)
      context.concat(stroke.documentToPixel());
    // Undoes the mapping into clone pixels: with a scale of 4, a placed left of 100 and a rect
    // left of 1024, the piece starts at 356.
    context.drawImage(piece,
                      QTransform::fromScale(1 / kx, 1 / ky) *
                          QTransform::fromTranslate(clone.placed.left() + rect.left() / kx,
                                                    clone.placed.top() + rect.top() / ky),
                      LayerSampling::smooth, 1, BlendKernelMode::normal);
    std::vector<std::uint8_t> selection;
    if (stroke.selectionClip)
      selection = stroke.selectionPlane(area);
    std::uint8_t* bits = writablePixels(deep);
    const std::size_t rowBytes = std::size_t(deep.bytesPerLine());
    for (int y = 0; y < area.height(); ++y) {
      // The coverage plane spans the whole tile, one byte per pixel, while `area` may be clipped
      // by `result`. A tile starting at 512 and clipped at 600 is read from column 88.
      const std::uint8_t* coverage =
          plane->second.data() + std::size_t(area.top() - tile.rect.top() + y) * tile.rect.width() +
          std::size_t(area.left() - tile.rect.left());
      const std::uint8_t* source = laid.constScanLine(y);
      std::uint8_t* row = bits + std::size_t(area.top() - result.top() + y) * rowBytes;
      for (int x = 0; x < area.width(); ++x) {
        float a = float(coverage[x]) / 255.0f * opacity;
        if (!selection.empty())
          a *= float(selection[std::size_t(y) * area.width() + std::size_t(x)]) / 255.0f;
        if (a <= 0)
          continue;
        float src[4];
        float dst[4];
        loadDeep(source, x, floating, src);
        const int at = area.left() - result.left() + x;
        loadDeep(row, at, floating, dst);
        // Colours are premultiplied. Replacing fades the old pixel by `a` alone, so a transparent
        // clone pixel erases: with a = 0.5, an opaque pixel drops to alpha 0.5. Otherwise it is
        // laid over, and that pixel stays opaque.
        const float under = stroke.replacesWithClone ? 1 - a : 1 - src[3] * a;
        float out[4];
        for (int k = 0; k < 4; ++k)
          out[k] = src[k] * a + dst[k] * under;
        storeDeep(row, at, floating, out);
      }
    }
  }
  return PixelImage(std::move(deep));
}

QThreadPool& BrushCommit::pool() {
  // Created on first use and never deleted, so no pool destructor runs at process exit.
  static QThreadPool* const shared = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(1);
    addWorkerPool(*made);
    return made;
  }();
  return *shared;
}

QFuture<BrushCommit::Output> BrushCommit::submit(Input input) {
  // The job owns its input, so the caller's copy need not outlive this call.
  return runOnPool(pool(), [input = std::move(input)] { return render(input); });
}

} // namespace velmora
