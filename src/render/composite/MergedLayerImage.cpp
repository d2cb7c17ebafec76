/*
 * Flattens a set of layers into one cropped asset plus the transform that puts it back where the
 * layers were. The layers are drawn as a document of their own into a canvas-sized bitmap, the box
 * of visible pixels is measured, and the picture and its placement are cut to that same box. A
 * layer holding both 8-bit and deep pixels sends the whole merge down the deep path, which folds
 * the 8-bit edits into the deep pixels before drawing. A failed composite throws instead of
 * returning a partial picture.
 */
#include "render/composite/MergedLayerImage.h"

#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/document/Thumbnail.h"
#include "model/export/ExportError.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/DeepImage.h"
#include "model/pixels/DeepMerge.h"
#include "render/composite/DocumentComposite.h"
#include "render/composite/DrawingContext.h"

#include <algorithm>

namespace velmora {

namespace {

CanvasDocument subDocument(const CanvasDocument& document, const LayerList& layers) {
  CanvasDocument merged;
  merged.id = document.id;
  merged.width = document.width;
  merged.height = document.height;
  merged.resolution = document.resolution;
  merged.layers = layers;
  return merged;
}

bool hasEightBitAndDeep(const ImageLayer& layer) {
  return layer.asset && !layer.asset->image.isNull() && layer.asset->deep &&
         !layer.asset->deep->isNull();
}

} // namespace

std::optional<QRect> mergeTrimRect(const QImage& eightBit) {
  const PixelBox box = opaqueBounds(eightBit.constBits(), eightBit.width(), eightBit.height(),
                                    std::size_t(eightBit.bytesPerLine()));
  // The box's max edges are exclusive, so x from 10 to 30 and y from 5 to 25 give a 20 by 20
  // rectangle at (10, 5).
  const QRect rect(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
  if (rect.isEmpty() || rect == eightBit.rect())
    return std::nullopt;
  return rect;
}

LayerTransform trimmedPlacement(const LayerTransform& placement, const std::optional<QRect>& trim) {
  if (!trim)
    return placement;
  LayerTransform moved = placement;
  // With that rectangle, an origin of (100, 50) becomes (110, 55) and the size 20 by 20; the other
  // fields keep their values.
  moved.origin = placement.origin + QPointF(trim->topLeft());
  moved.size = QSizeF(trim->size());
  return moved;
}

std::optional<MergedLayerImage> renderMergedLayerImage(const LayerList& layers,
                                                       const CanvasDocument& document,
                                                       const LayerTransform& placement,
                                                       const QString& name,
                                                       const CompositeDisplay& display) {
  if (std::any_of(layers.cbegin(), layers.cend(), hasEightBitAndDeep))
    return renderMergedDeepImage(layers, document, placement, name, display);
  QImage bitmap =
      makeBitmap(QSize(document.width, document.height), QImage::Format_RGBA8888_Premultiplied);
  bitmap.fill(Qt::transparent);
  {
    DrawingContext context(bitmap);
    if (!renderDocumentCompositeInBands(subDocument(document, layers), context, display))
      throw ExportError::render();
  }
  const std::optional<QRect> trim = mergeTrimRect(bitmap);
  // Without a trim, even a fully transparent picture stays canvas-sized, so the placement still
  // fits it.
  QImage image = trim ? bitmap.copy(*trim) : bitmap;
  if (image.isNull())
    throw ExportError::render();
  const QImage thumbnail = makeThumbnail(image);
  return MergedLayerImage{
      {PixelImage(std::move(image)), PixelImage(thumbnail), name, nullptr, std::nullopt},
      trimmedPlacement(placement, trim)};
}

MergedLayerImage renderMergedDeepImage(const LayerList& layers, const CanvasDocument& document,
                                       const LayerTransform& placement, const QString& name,
                                       const CompositeDisplay& display) {
  LayerList updated = layers;
  bool floatingPoint = false;
  for (qsizetype i = 0; i < updated.size(); ++i) {
    if (!updated[i].asset || updated[i].asset->image.isNull())
      continue;
    ImportedImage& asset = *updated.edit(i).asset;
    // Tested before the asset is replaced below, since the replacement carries no deep image. One
    // floating-point layer is enough to make the shared bitmap floating point.
    if (asset.deep && isFloatingPointImage(asset.deep->image()))
      floatingPoint = true;
    const std::optional<PixelImage> merged =
        mergeEditIntoDeep(asset.image, asset.raster.get(), asset.deep);
    if (merged)
      asset = {*merged, asset.thumbnail, asset.name, nullptr, std::nullopt};
  }
  QImage bitmap = makeDeepBitmapContext(document.width, document.height, floatingPoint);
  {
    DrawingContext context(bitmap);
    if (!renderDocumentCompositeInBands(subDocument(document, updated), context, display))
      throw ExportError::render();
  }
  // Alpha too faint for 8 bits counts as empty: 0.001 of full is about 0.26 of 255, so such edge
  // pixels are cut off.
  const std::optional<QRect> trim = mergeTrimRect(makeEightBitCopy(bitmap));
  QImage deep = bitmap;
  // Set only once the crop succeeds; otherwise the uncropped picture goes out with its unmoved
  // placement, so the two agree.
  std::optional<QRect> kept;
  if (trim) {
    if (QImage cropped = bitmap.copy(*trim); !cropped.isNull()) {
      deep = std::move(cropped);
      kept = trim;
    }
  }
  return {ImportedImage::fromDeepImage(deep, name), trimmedPlacement(placement, kept)};
}

} // namespace velmora
