/*
 * Shifts the raster's lifted tiles to the wanted offset, and tells the canvas whether an overlay
 * will do and where the selection outline now lies.
 */
#include "session/transform/PixelMove.h"

#include "render/paint/BrushStroke.h"

namespace velmora {

PixelMove::PixelMove(std::shared_ptr<BrushStroke> raster, DocumentSelection origin, bool duplicate)
    : raster(std::move(raster)), origin(std::move(origin)), duplicate(duplicate) {}

void PixelMove::apply() {
  if (offset == applied || !raster)
    return;
  raster->moveLifted(duplicate, offset.x(), offset.y());
  // Set last: if moveLifted throws, `applied` keeps its old value and the next call tries again.
  applied = offset;
}

bool PixelMove::drawsAsOverlay() const {
  if (!raster)
    return false;
  const ImageLayer& layer = raster->layer;
  const bool base = duplicate ? !raster->source.isNull() : !raster->holed.isNull();
  return !layer.mask && !(layer.effects && !layer.effects->activeOnly().isEmpty()) && base;
}

DocumentSelection PixelMove::movedSelection() const {
  return DocumentSelection{origin.path.translated(offset), origin.antialiased, origin.feather};
}

} // namespace velmora
