#include "canvas/live/LivePlacedMask.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/live/GreyMaskImage.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/ImagePixelLimit.h"
#include "render/composite/DownsampleCache.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"

#include <cstring>
#include <optional>

namespace velmora {

std::optional<CommittedStrokeMask> committedStrokeMask(const BrushStroke& stroke) {
  const ImageLayer& layer = stroke.layer;
  if (!stroke.isMask || !layer.mask || !layer.mask->isEnabled || layer.isGroup ||
      layer.adjustment || !layer.asset || layer.asset->image.isNull() ||
      (layer.effects && !layer.effects->activeOnly().isEmpty()))
    return std::nullopt;
  const PixelImage& stored = layer.mask->asset.image;
  const QRect grid(0, 0, stroke.width, stroke.height);
  // The commit's own rectangle: every tile made and the stored mask.
  const QRect bounds = stroke.allocatedBounds ? *stroke.allocatedBounds : stroke.sourceRect;
  if (stored.isNull() || stroke.sourceRect.size() != QSize(stored.width(), stored.height()) ||
      !grid.contains(stroke.sourceRect) || !grid.contains(bounds) ||
      !bounds.contains(stroke.sourceRect) ||
      std::int64_t(bounds.width()) * bounds.height() > maxImagePixels)
    return std::nullopt;
  if (bounds != stroke.sourceRect)
    return CommittedStrokeMask{bounds, stroke.placement(QRectF(bounds))};
  if (!layer.mask->placement || layer.mask->placement->isSamePlacement(layer.transform))
    return std::nullopt;
  return CommittedStrokeMask{bounds, *layer.mask->placement};
}

namespace {} // namespace

LivePlacedMask::LivePlacedMask(double maxSide) : maxSide_(maxSide) {}

void LivePlacedMask::clear() {
  target_ = {};
  tiles_.clear();
  painted_ = KeptGreyPicture();
  placed_ = KeptGreyPicture();
}

void LivePlacedMask::update(CanvasDrafts& drafts) {
  drafts.strokePlacedMask = {};
  const BrushStroke* stroke = drafts.stroke.get();
  const std::optional<CommittedStrokeMask> committed =
      stroke ? committedStrokeMask(*stroke) : std::nullopt;
  if (!committed) {
    clear();
    return;
  }
  const ImageLayer& layer = stroke->layer;
  const LayerMask& mask = *layer.mask;
  const PixelImage& pixels = layer.asset->image;
  const Target target{layer.id,
                      mask.asset.image.serial(),
                      committed->placement,
                      layer.transform,
                      stroke->sourceRect,
                      committed->bounds,
                      QSize(pixels.width(), pixels.height()),
                      float(maskBorderValue(mask.asset.thumbnail) * 255)};
  if (placed_.picture().isNull() || !(target == target_)) {
    // A new stroke, or one whose tiles grew the committed mask: laid whole
    // once, then kept.
    clear();
    if (!start(drafts, target))
      return;
  }
  QRect changed;
  for (const QRect& tile : changedStrokeTiles(tiles_, drafts.strokeTiles))
    changed |= tile;
  if (!changed.isEmpty() && !apply(drafts, changed)) {
    clear();
    return;
  }
  tiles_ = drafts.strokeTiles;
  drafts.strokePlacedMask = {placed_.picture(), target_.layerPlacement, target_.layerPixels};
}

bool LivePlacedMask::start(const CanvasDrafts& drafts, const Target& target) {
  const BrushStroke& stroke = *drafts.stroke;
  const LayerMask& mask = *stroke.layer.mask;
  if (target.bounds == target.stored) {
    // The stored mask as the committed canvas lays it, most often kept
    // from the frames before the stroke; the tiles follow as changes.
    const PixelImage laid =
        placedMaskImage(mask, target.maskPlacement, target.layerPlacement,
                        target.layerPixels.width(), target.layerPixels.height(), maxSide_);
    if (laid.isNull() || laid.format() != QImage::Format_Grayscale8)
      return false;
    target_ = target;
    painted_.start(mask.asset.image);
    placed_.start(laid);
    return true;
  }
  // The mask grown past the stored one as the commit makes it, every tile
  // so far in it, laid whole as the committed canvas lays it.
  const PixelImage painted(greyMaskImage(target.bounds, stroke.maskBackgroundByte(),
                                         mask.asset.image, target.stored, stroke.displayTiles()));
  if (painted.isNull())
    return false;
  const QSize grid =
      placedMaskGrid(target.layerPixels.width(), target.layerPixels.height(), maxSide_);
  PixelImage laid;
  try {
    laid = renderPlacedMask(painted, target.maskPlacement, target.layerPlacement, grid.width(),
                            grid.height(), target.border, DownsampleCache::shared());
  } catch (const ExportError&) {
    return false;
  }
  if (laid.isNull() || laid.format() != QImage::Format_Grayscale8)
    return false;
  target_ = target;
  painted_.start(painted);
  placed_.start(laid);
  tiles_ = drafts.strokeTiles;
  return true;
}

bool LivePlacedMask::apply(const CanvasDrafts& drafts, const QRect& changedTiles) {
  const BrushStroke& stroke = *drafts.stroke;
  const QRect changedInGrid = changedTiles & target_.bounds;
  if (changedInGrid.isEmpty())
    return true;
  // The mask as painted over the change: the stored mask, the grey beyond
  // it, every tile over them.
  const QImage part =
      greyMaskImage(changedInGrid, stroke.maskBackgroundByte(), stroke.layer.mask->asset.image,
                    stroke.sourceRect, stroke.displayTiles());
  if (part.isNull())
    return false;
  const QRect changed = changedInGrid.translated(-target_.bounds.topLeft());
  QImage* painted = painted_.writable();
  if (!painted || painted->size() != target_.bounds.size())
    return false;
  for (int y = 0; y < changed.height(); ++y)
    std::memcpy(painted->scanLine(changed.y() + y) + changed.x(), part.constScanLine(y),
                std::size_t(changed.width()));
  // Its halved copy, read to lay it, follows where the change reaches.
  painted_.publish(changed);

  const PixelImage& laid = placed_.picture();
  const QSize placedSize(laid.width(), laid.height());
  const QRect reach = placedMaskReach(target_.bounds.size(), target_.maskPlacement,
                                      target_.layerPlacement, placedSize, changed);
  if (reach.isEmpty())
    return true;
  QImage* placed = placed_.writable();
  if (!placed || placed->size() != placedSize)
    return false;
  try {
    renderPlacedMaskPart(*placed, reach, painted_.picture(), target_.maskPlacement,
                         target_.layerPlacement, target_.border, DownsampleCache::shared());
  } catch (const ExportError&) {
    return false;
  }
  // The laid mask's halved copies, read where the canvas shows it small.
  placed_.publish(reach);
  return true;
}

} // namespace velmora
