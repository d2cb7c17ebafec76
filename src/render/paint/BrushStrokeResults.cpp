// What a finished stroke hands on: its new asset, or the input of the background commit.
#include "render/paint/BrushStroke.h"

#include "kernels/planes/AlphaPlaneKernels.h"
#include "model/export/ExportError.h"
#include "render/composite/DrawingContext.h"

#include <memory>

namespace velmora {

// Works out the result's bounds, then builds its asset, trying the deep pixels first where a deep
// clone source exists. The placement returned comes from the same bounds, so asset and position
// agree.
BrushStroke::CommitResult BrushStroke::commit() const {
  QRect bounds;
  if (isMask) {
    // A mask keeps its full extent, since transparency cannot tell which of its grey pixels
    // matter.
    bounds = allocatedBounds ? *allocatedBounds : sourceRect;
  } else {
    if (!source.isNull())
      bounds = sourceRect;
    for (const auto& [key, tile] : tiles) {
      const QImage& pixels = tile.context;
      if (pixels.isNull())
        throw ExportError::render();
      // A tile within the bounds so far cannot widen them.
      if (bounds.contains(tile.rect))
        continue;
      // Only the tile's opaque box widens the bounds, so an erased or untouched tile adds nothing.
      // The maximum edges are exclusive, which is why width is their plain difference.
      const PixelBox box = opaqueBounds(pixels.constBits(), pixels.width(), pixels.height(),
                                        std::size_t(pixels.bytesPerLine()));
      if (box.maxX > box.minX && box.maxY > box.minY)
        bounds = bounds.united(QRect(box.minX + tile.rect.left(), box.minY + tile.rect.top(),
                                     box.maxX - box.minX, box.maxY - box.minY));
    }
    // With no source and nothing opaque, the bounds would be empty; the allocated or source area
    // stands in.
    if (bounds.isEmpty())
      bounds = allocatedBounds ? *allocatedBounds : sourceRect;
  }

  const ImportedImage* painted = isMask ? (layer.mask ? &layer.mask->asset : nullptr)
                                        : (layer.asset ? &*layer.asset : nullptr);
  // An empty result from the deep path falls through to the snapshot below.
  if (!isMask && painted && !painted->image.isNull() && deepClone)
    if (const std::optional<PixelImage> deep = BrushCommit::paintDeepClone(*painted, bounds, *this))
      return {ImportedImage::fromDeepImage(deep->image(), layer.name), placement(QRectF(bounds)),
              bounds};

  const ImportedImage none;
  const std::shared_ptr<const RasterSnapshot> snapshot = RasterSnapshot::build(
      painted ? *painted : none, displayTiles(), isMask, sourceRect, bounds, maskBackground);
  ImportedImage asset = makeSnapshotAsset(snapshot, layer.name);
  if (!isMask && painted && painted->deep && snapshot->base) {
    const PixelImage oldBase =
        painted->raster && painted->raster->base ? *painted->raster->base : painted->image;
    // The old deep pixels still belong to the asset only if the snapshot kept the same base image.
    if (*snapshot->base == oldBase)
      asset.deep = painted->deep;
  }
  return {std::move(asset), placement(QRectF(bounds)), bounds};
}

// Collects what the commit needs as values, with rectangles measured from the area's corner. For
// an area starting at (-20, 10), a patch at (0, 64) goes to (20, 54).
BrushCommit::Input BrushStroke::commitInput() const {
  const QRect area = allocatedBounds ? *allocatedBounds : sourceRect;
  BrushCommit::Input input;
  input.width = area.width();
  input.height = area.height();
  input.source = source;
  for (BrushPatch& patch : displayTiles())
    input.patches.push_back({patch.rect.translated(-area.topLeft()), std::move(patch.image)});
  input.mask = isMask;
  input.name = layer.name;
  input.sourceRect = sourceRect.translated(-area.topLeft());
  input.fill = maskBackground;
  if (!isMask && layer.asset && !layer.asset->image.isNull() && layer.asset->deep)
    input.deepSource = *layer.asset;
  if (!isMask && canvasPaint && canvasPaint->draw) {
    const std::optional<QRect> clip =
        canvasPaint->withinSource ? std::optional<QRect>(input.sourceRect) : std::nullopt;
    // The captures are copies, so the paint can be replayed without reading the stroke again.
    input.deepPaint = [clip, area, toPixel = documentToPixel_, canvas = canvas,
                       selection = selectionClip,
                       draw = canvasPaint->draw](DrawingContext& context) {
      // The order matters: this clip is in area pixels, so it comes before the transforms, while
      // the canvas and selection are in document units and come after.
      if (clip)
        context.clipToRect(QRectF(*clip));
      context.translate(-area.left(), -area.top());
      context.concat(toPixel);
      context.clipToRect(canvas);
      if (selection) {
        // A selection without usable coverage selects nothing, so the clip becomes empty instead
        // of letting the paint cover the whole canvas.
        if (!selection->coverage || selection->rect.isEmpty() || selection->coverage->isNull()) {
          context.clipToDeviceRect(QRect());
        } else {
          context.clipToMask(
              PixelImage(*selection->coverage),
              QTransform::fromTranslate(selection->rect.left(), selection->rect.top()),
              LayerSampling::nearest, 0);
        }
      }
      draw(context);
    };
  }
  return input;
}

} // namespace velmora
