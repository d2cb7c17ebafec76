/*
 * Lifts the selected part of a layer into a bitmap of its own, and takes that same share out of
 * the layer's pixels. The two functions work in different grids: selectedPixelsImage draws the
 * layer into document pixels, while clearedPixels brings the selection into the layer's pixels, so
 * the layer is not resampled.
 */
#include "render/SelectedPixels.h"

#include "kernels/CoverageScale.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "render/DrawingContext.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<SelectedPixels> selectedPixelsImage(const ImageLayer& layer,
                                                  const DocumentSelection& selection, int width,
                                                  int height, bool deep) {
  if (!layer.asset || layer.asset->image.isNull())
    return std::nullopt;
  const PixelImage& source = deep && layer.asset->deep ? *layer.asset->deep : layer.asset->image;
  const SelectionClip clip = selection.clip(width, height);
  if (!clip.coverage || clip.rect.isEmpty())
    return std::nullopt;

  QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  // More than 32 bits per pixel means a deep source, so the bitmap gets 16 bits per channel, float
  // or integer to match, and keeps the source's precision.
  if (source.image().depth() > 32)
    format = isFloatingPointImage(source.image()) ? QImage::Format_RGBA16FPx4_Premultiplied
                                                  : QImage::Format_RGBA64_Premultiplied;
  QImage lifted = makeBitmap(clip.rect.size(), format);
  lifted.fill(0);
  DrawingContext context(lifted);
  const QImage& coverage = *clip.coverage;
  context.clipToCoverage(coverage.constBits(), size_t(coverage.bytesPerLine()),
                         QRect(QPoint(0, 0), clip.rect.size()));
  // Document coordinates are moved so that the selection's corner falls on the bitmap's first
  // pixel: with clip.rect at (30, 40), document point (35, 42) lands on (5, 2).
  context.translate(-clip.rect.x(), -clip.rect.y());
  context.drawImage(source,
                    layerPlacementTransform(layer.transform, source.width(), source.height()),
                    layer.transform.sampling, 1, BlendKernelMode::normal);
  return SelectedPixels{std::move(lifted), clip.rect};
}

QImage clearedPixels(const QImage& pixels, const LayerTransform& placement,
                     const DocumentSelection& selection) {
  // The copy is what gets changed, so the caller's image stays as it was. A null input also ends
  // in the throw below.
  QImage cleared = pixels.copy();
  if (cleared.isNull())
    throw ExportError::render();
  const int width = cleared.width(), height = cleared.height();
  bool invertible = false;
  const QTransform toPixels =
      layerPlacementTransform(placement, width, height).inverted(&invertible);
  // A placement squeezed to no area has no way back from document to layer pixels, so the copy is
  // returned with nothing removed.
  if (!invertible || width < 1 || height < 1)
    return cleared;
  // The feather in layer pixels: document pixels times the layer's pixel
  // density along its wider axis.
  const double density = std::max(width / std::max(placement.size.width(), 1e-9),
                                  height / std::max(placement.size.height(), 1e-9));
  // For a layer 1000 pixels wide placed over 500 document units, with a lower density in height,
  // the density is 2 and a feather of 10 becomes 20. The result is capped at 250.
  const QImage coverage =
      rasterizeSelection(toPixels.map(selection.path), width, height, selection.antialiased,
                         std::min(selection.feather * density, 250.0));
  scaleOutCoverage(DrawingContext::layoutOf(cleared.format()), writablePixels(cleared),
                   size_t(cleared.bytesPerLine()), width, height, coverage.constBits(),
                   size_t(coverage.bytesPerLine()));
  return cleared;
}

} // namespace velmora
