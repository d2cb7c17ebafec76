/*
 * Copies the selected part of a layer's pixels, of its mask or of the whole composite into a
 * transparent bitmap, and clears the selected part of a bitmap. The three copies share one path:
 * copyCanvas settles the rectangle and the coverage, clipToSelection sets up the context, and the
 * content is drawn in document coordinates. They return nothing when there is nothing to copy and
 * throw ExportError::render when the copy canvas is set to fail. clearedPixels works the other way
 * round, bringing the selection into the layer's own pixels.
 */
#include "render/selection/SelectedPixels.h"

#include "kernels/planes/CoverageScale.h"
#include "model/document/CanvasDocument.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace velmora {

// The rectangle is limited to the canvas; without a selection it is the whole canvas.
std::optional<QRect> selectionCopyRect(const std::optional<DocumentSelection>& selection, int width,
                                       int height) {
  QRectF area(0, 0, width, height);
  if (selection) {
    // Leaves room for the soft edge outside the path: a feather of 3.3 grows each side by
    // ceil(6.6) = 7 pixels.
    const double grow = std::ceil(2 * selection->feather);
    area = selection->path.boundingRect().adjusted(-grow, -grow, grow, grow);
  }
  // Absorbs small float errors in the path's bounds: a right edge at 20.0004 stays 20 instead of
  // taking in a 21st column, and a left edge at 9.9995 becomes 10, not 9.
  constexpr double tolerance = 0.001;
  // The computed value must stay the first argument of std::max and std::min: a NaN then passes
  // through to the test below instead of being replaced by the canvas edge.
  const double left = std::max(std::floor(area.left() + tolerance), 0.0);
  const double top = std::max(std::floor(area.top() + tolerance), 0.0);
  const double right = std::min(std::ceil(area.right() - tolerance), double(width));
  const double bottom = std::min(std::ceil(area.bottom() - tolerance), double(height));
  // Also refuses NaN bounds.
  if (!(right - left >= 1) || !(bottom - top >= 1))
    return std::nullopt;
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

namespace {

// Read in copyCanvas alone, so clearedPixels is not affected. Relaxed order is enough, since no
// other data is handed over with the flag.
std::atomic<bool> failing{false};

/// A transparent bitmap over the copy rectangle of `selection`, drawn in
/// document coordinates through the selection's coverage; none when nothing
/// is selected.
struct CopyCanvas {
  QImage bitmap;
  // Where the bitmap lies in the document, in document pixels.
  QRect rect;
  // Holds no coverage when there is no selection, and then nothing is clipped.
  SelectionClip clip;
};

std::optional<CopyCanvas> copyCanvas(const std::optional<DocumentSelection>& selection, int width,
                                     int height, QImage::Format format) {
  if (failing.load(std::memory_order_relaxed))
    throw ExportError::render();
  SelectionClip clip;
  if (selection) {
    clip = selection->clip(width, height);
    // A selection that covers no pixel means nothing to copy, unlike an absent selection, which
    // means everything.
    if (!clip.coverage || clip.rect.isEmpty())
      return std::nullopt;
  }
  const std::optional<QRect> rect = selectionCopyRect(selection, width, height);
  if (!rect)
    return std::nullopt;
  QImage bitmap = makeBitmap(rect->size(), format);
  bitmap.fill(0);
  return CopyCanvas{std::move(bitmap), *rect, std::move(clip)};
}

/// Starts drawing into `canvas` in document coordinates, clipped to the selection.
void clipToSelection(DrawingContext& context, const CopyCanvas& canvas) {
  // Done before the translation, so the coverage's rectangle is moved into bitmap pixels by hand:
  // coverage at (12, 8) in a copy rectangle at (10, 5) goes to (2, 3). The two rectangles are
  // worked out separately and need not be equal.
  if (const std::optional<QImage>& coverage = canvas.clip.coverage)
    context.clipToCoverage(coverage->constBits(), size_t(coverage->bytesPerLine()),
                           canvas.clip.rect.translated(-canvas.rect.topLeft()));
  context.translate(-canvas.rect.x(), -canvas.rect.y());
}

} // namespace

std::optional<SelectedPixels> selectedPixelsImage(const ImageLayer& layer,
                                                  const std::optional<DocumentSelection>& selection,
                                                  int width, int height, bool deep) {
  if (!layer.asset || layer.asset->image.isNull())
    return std::nullopt;
  // Falls back to the ordinary image when the deep one is wanted but absent; the bitmap format
  // below follows the image really used, not the flag.
  const PixelImage& source = deep && layer.asset->deep ? *layer.asset->deep : layer.asset->image;
  QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  if (source.image().depth() > 32)
    format = isFloatingPointImage(source.image()) ? QImage::Format_RGBA16FPx4_Premultiplied
                                                  : QImage::Format_RGBA64_Premultiplied;
  std::optional<CopyCanvas> canvas = copyCanvas(selection, width, height, format);
  if (!canvas)
    return std::nullopt;
  DrawingContext context(canvas->bitmap);
  clipToSelection(context, *canvas);
  // Copies the layer's bare pixels at full opacity in normal mode; its mask is not applied. Sizing
  // the placement by the chosen image makes a deep and an ordinary source fill the same area.
  context.drawImage(source,
                    layerPlacementTransform(layer.transform, source.width(), source.height()),
                    layer.transform.sampling, 1, BlendKernelMode::normal);
  return SelectedPixels{std::move(canvas->bitmap), canvas->rect};
}

std::optional<SelectedPixels> selectedMaskImage(const ImageLayer& layer,
                                                const std::optional<DocumentSelection>& selection,
                                                int width, int height) {
  if (!layer.mask || layer.mask->asset.image.isNull())
    return std::nullopt;
  const PixelImage& mask = layer.mask->asset.image;
  std::optional<CopyCanvas> canvas =
      copyCanvas(selection, width, height, QImage::Format_RGBA8888_Premultiplied);
  if (!canvas)
    return std::nullopt;
  // A mask without a placement of its own lies exactly over the layer and counts as black outside
  // it; a placed one continues with its border value.
  const LayerTransform& placement =
      layer.mask->placement ? *layer.mask->placement : layer.transform;
  const double outside = layer.mask->placement ? maskBorderValue(mask) : 0;
  // The mask's level as opaque grey: white through the mask over black,
  // its level beyond its pixels.
  QImage grey = makeBitmap(canvas->rect.size(), QImage::Format_RGBA8888_Premultiplied);
  grey.fill(QColor(0, 0, 0, 255));
  {
    DrawingContext context(grey);
    context.translate(-canvas->rect.x(), -canvas->rect.y());
    context.clipToMask(mask, layerPlacementTransform(placement, mask.width(), mask.height()),
                       placement.sampling, float(std::lround(outside * 255)));
    // White at mask level 128 over opaque black gives grey 128 with alpha 255, so the level ends
    // up in the colour, not in the alpha.
    context.fill(QColor(255, 255, 255, 255));
  }
  DrawingContext context(canvas->bitmap);
  // The selection clips in this second step only: black mask areas inside it stay opaque black,
  // while everything outside stays transparent. Clipping the grey bitmap itself would have left
  // opaque black there.
  clipToSelection(context, *canvas);
  context.drawBitmap(grey, QPoint(0, 0), 1, BlendKernelMode::normal);
  return SelectedPixels{std::move(canvas->bitmap), canvas->rect};
}

std::optional<SelectedPixels> mergedSelectionImage(const CanvasDocument& document,
                                                   const CompositeDisplay& display) {
  const int width = int(document.width), height = int(document.height);
  std::optional<CopyCanvas> canvas =
      copyCanvas(document.selection, width, height, QImage::Format_RGBA8888_Premultiplied);
  if (!canvas)
    return std::nullopt;
  // The layers are merged without the selection, whose coverage is then applied once. Clipping
  // each layer instead would add up at soft edges: two opaque layers at coverage 0.5 would reach
  // 0.5 + 0.5 × 0.5 = 0.75 instead of 0.5.
  QImage composite = makeBitmap(canvas->rect.size(), QImage::Format_RGBA8888_Premultiplied);
  composite.fill(0);
  {
    DrawingContext context(composite);
    context.translate(-canvas->rect.x(), -canvas->rect.y());
    // A composite that reports failure is refused, so no incomplete picture is returned.
    if (!renderDocumentCompositeInBands(document, context, display))
      throw ExportError::render();
  }
  // Without a selection the composite is already the result, and the canvas bitmap is dropped.
  if (!document.selection)
    return SelectedPixels{std::move(composite), canvas->rect};
  DrawingContext context(canvas->bitmap);
  clipToSelection(context, *canvas);
  context.drawBitmap(composite, QPoint(0, 0), 1, BlendKernelMode::normal);
  return SelectedPixels{std::move(canvas->bitmap), canvas->rect};
}

// The setting holds for the whole process until it is called again with false.
void failSelectedPixelsForTesting(bool fail) {
  failing.store(fail, std::memory_order_relaxed);
}

QImage clearedPixels(const QImage& pixels, const LayerTransform& placement,
                     const DocumentSelection& selection) {
  // Works on a deep copy, so the caller's image is untouched; a null copy throws.
  QImage cleared = pixels.copy();
  if (cleared.isNull())
    throw ExportError::render();
  const int width = cleared.width(), height = cleared.height();
  bool invertible = false;
  // Maps the path into layer pixels instead of resampling the pixels, so nothing is blurred by a
  // trip through document space.
  const QTransform toPixels =
      layerPlacementTransform(placement, width, height).inverted(&invertible);
  if (!invertible || width < 1 || height < 1)
    return cleared;
  // The feather in layer pixels: document pixels times the layer's pixel
  // density along its wider axis.
  const double density = std::max(width / std::max(placement.size.width(), 1e-9),
                                  height / std::max(placement.size.height(), 1e-9));
  // A layer of 2000 pixels laid 500 wide has a density of 4, so a feather of 10 document pixels
  // becomes 40 layer pixels; the result is capped at 250. The larger of the two axis densities
  // applies to both directions.
  const QImage coverage =
      rasterizeSelection(toPixels.map(selection.path), width, height, selection.antialiased,
                         std::min(selection.feather * density, 250.0));
  // The coverage has the bitmap's width and height, so samples and pixels pair up by position, but
  // the two row strides can differ and are passed separately.
  scaleOutCoverage(DrawingContext::layoutOf(cleared.format()), writablePixels(cleared),
                   size_t(cleared.bytesPerLine()), width, height, coverage.constBits(),
                   size_t(coverage.bytesPerLine()));
  return cleared;
}

} // namespace velmora
