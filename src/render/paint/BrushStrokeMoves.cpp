// Moving selected pixels through a raster: lifting them once, then redrawing the raster at each
// offset.
#include "render/paint/BrushStroke.h"

#include "kernels/planes/CoverageScale.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "render/composite/DrawingContext.h"
#include "render/paint/RasterCopy.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

/// The smallest rectangle of whole pixels holding `rect`; empty for an
/// empty or unbounded one.
QRect outwardRect(const QRectF& rect) {
  if (rect.isEmpty())
    return {};
  const double limit = double(std::numeric_limits<int>::max() / 2);
  // The small tolerance absorbs rounding noise from the transform. A right edge of 20.0000000001
  // stays 20 instead of taking in another column.
  const double left = std::floor(rect.left() + 1e-9);
  const double top = std::floor(rect.top() + 1e-9);
  const double right = std::ceil(rect.right() - 1e-9);
  const double bottom = std::ceil(rect.bottom() - 1e-9);
  // Written as a negated test so that NaN and infinite edges are also turned away before the
  // integer casts.
  if (!(std::fabs(left) < limit && std::fabs(top) < limit && std::fabs(right) < limit &&
        std::fabs(bottom) < limit))
    return {};
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

bool isWhole(double value) {
  return std::fabs(value - std::round(value)) < 1e-9;
}

/// Whether `transform` only moves by whole pixels.
bool isWholeTranslation(const QTransform& transform) {
  // The type check admits only identity and translation, so a scale or rotation fails even when
  // its offsets are whole.
  return transform.type() <= QTransform::TxTranslate && isWhole(transform.dx()) &&
         isWhole(transform.dy());
}

} // namespace

// Splits the layer's pixels under the selection into a lifted part and the remainder. It returns
// false, with the stroke unchanged, for a mask, a missing source, a selection without coverage, or
// one that misses the layer. `moveLifted` depends on the result.
bool BrushStroke::liftSelection() {
  if (isMask || source.isNull() || !selectionClip || !selectionClip->coverage)
    return false;
  const SelectionClip& clip = *selectionClip;
  const QRect lift =
      outwardRect(documentToPixel_.mapRect(QRectF(clip.rect))).intersected(sourceRect);
  if (lift.width() < 1 || lift.height() < 1)
    return false;

  // The selection's coverage laid over the raster's grid.
  const PixelImage coverage(*clip.coverage);
  // Qt applies the left factor first: coverage pixels move to their place in the document, then go
  // on to raster pixels.
  const QTransform coverageToRaster =
      QTransform::fromTranslate(clip.rect.x(), clip.rect.y()) * documentToPixel_;
  // On a whole-pixel offset each coverage value falls on exactly one raster pixel, so smoothing
  // could only blur it.
  const LayerSampling sampling =
      isWholeTranslation(coverageToRaster) ? LayerSampling::nearest : LayerSampling::smooth;

  QImage pixels = source.image();
  if (pixels.format() != QImage::Format_RGBA8888_Premultiplied)
    pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  if (pixels.isNull())
    throw ExportError::render();

  QImage liftedImage = makeBitmap(lift.size(), QImage::Format_RGBA8888_Premultiplied);
  // The drawing below blends over what is there, so the bitmap has to start transparent.
  std::memset(writablePixels(liftedImage), 0,
              std::size_t(liftedImage.bytesPerLine()) * std::size_t(liftedImage.height()));
  {
    // Shifts the context so that raster coordinates can be used while the bitmap holds only the
    // lifted rectangle.
    DrawingContext context(liftedImage, QTransform::fromTranslate(-lift.x(), -lift.y()));
    context.clipToMask(coverage, coverageToRaster, sampling, 0);
    context.drawImage(PixelImage(pixels), QTransform::fromTranslate(sourceRect.x(), sourceRect.y()),
                      LayerSampling::nearest, 1, BlendKernelMode::normal);
  }

  // What stays behind inside the lifted rectangle: the layer's pixels less
  // the selected share. Outside it the layer is unchanged.
  QImage hole = makeBitmap(lift.size(), QImage::Format_RGBA8888_Premultiplied);
  // The lift was cut to `sourceRect`, so the source covers all of this bitmap and it needs no
  // clearing first.
  copyImageInto(hole, pixels, sourceRect.translated(-lift.topLeft()));
  {
    DrawingContext context(hole, QTransform::fromTranslate(-lift.x(), -lift.y()));
    // Uses the same mask, transform and sampling as the lift above, so that the removed share
    // matches the lifted one along soft edges.
    const std::vector<std::uint8_t> plane =
        context.maskCoverage(coverage, coverageToRaster, sampling, 0);
    scaleOutCoverage(ResampleLayout::rgba8, writablePixels(hole), std::size_t(hole.bytesPerLine()),
                     lift.width(), lift.height(), plane.data(), std::size_t(lift.width()));
  }

  lifted = Lifted{std::move(liftedImage), lift};
  holed = std::move(hole);
  // Tiles noted for an earlier lift must not be redrawn with this one's pixels.
  moveTiles.clear();
  return true;
}

// Redraws the affected tiles from their bases with the lifted pixels at a new place. The offset
// counts from the original position, not from the last move, so repeated calls do not add up or
// resample earlier results.
void BrushStroke::moveLifted(bool duplicate, double dx, double dy) {
  if (!lifted || !selectionClip)
    return;
  // Subtracting the mapped origin cancels the transform's translation. With a scale of 2 and a
  // shift of 10, a move of 3 gives 16 - 10 = 6 pixels.
  const QPointF shift = documentToPixel_.map(QPointF(dx, dy)) - documentToPixel_.map(QPointF());
  const QRectF destination = QRectF(lifted->rect).translated(shift);
  const bool exact = isWhole(destination.left()) && isWhole(destination.top());

  // Takes in both the old and the new place, since the hole has to be drawn as well as the moved
  // pixels.
  const QRect touched =
      outwardRect(QRectF(lifted->rect).united(destination)).intersected(QRect(0, 0, width, height));
  for (const std::int64_t key : tileKeysTouching(touched)) {
    // A key counts tiles row by row: with 8 tiles per row, key 19 is column 3 of row 2.
    const std::int64_t column = key % tilesPerRow();
    ensureTile(key, column, key / tilesPerRow());
    moveTiles.insert(key);
  }

  const PixelImage moving(lifted->image);
  // Goes over every tile touched since the lift, so tiles the pixels have since left are restored
  // too.
  for (const std::int64_t key : moveTiles) {
    Tile& tile = tiles.at(key);
    const QRect& rect = tile.rect;
    tile.image = PixelImage();
    QImage& bitmap = tile.context;
    copyImageInto(bitmap, tile.base.image(), QRect(QPoint(0, 0), rect.size()));
    // The hole goes in before the moved pixels, which may overlap it. A duplicate skips it and
    // leaves the original in place.
    if (!duplicate && !holed.isNull())
      copyImageInto(bitmap, holed, lifted->rect.translated(-rect.topLeft()));
    const QPointF at = destination.topLeft() - QPointF(rect.topLeft());
    if (QRectF(at, destination.size()).intersects(QRectF(QPoint(0, 0), rect.size()))) {
      DrawingContext context(bitmap);
      // A whole-pixel position copies without resampling; rounding only removes the noise that
      // `isWhole` tolerated.
      if (exact)
        context.drawBitmap(lifted->image, QPoint(int(std::round(at.x())), int(std::round(at.y()))),
                           1, BlendKernelMode::normal);
      else
        context.drawImage(moving, QTransform::fromTranslate(at.x(), at.y()), LayerSampling::high, 1,
                          BlendKernelMode::normal);
    }
    tile.image = PixelImage(bitmap);
    if (tile.image.isNull())
      throw ExportError::render();
  }
  dirtyDocumentRect = canvas;
}

} // namespace velmora
