#include "canvas/live/LivePlacedMask.h"

#include "canvas/CanvasDrafts.h"
#include "canvas/live/GreyMaskImage.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/ImagePixelLimit.h"
#include "render/composite/DownsampleCache.h"
#include "render/paint/BrushStroke.h"
#include "render/selection/MaskPlacementCache.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

namespace velmora {

namespace {

/// Whether the canvas keeps the mask `stroke` paints laid into its layer's
/// grid: a pixel layer without effects whose mask lies by a placement of its
/// own, stored pixel for pixel in the stroke's grid, every tile painted
/// within it (a stroke beyond the stored mask commits a larger one).
bool keepsPlacedMask(const BrushStroke& stroke,
                     const std::vector<std::pair<QRect, std::uint64_t>>& tiles) {
  const ImageLayer& layer = stroke.layer;
  if (!stroke.isMask || !layer.mask || !layer.mask->isEnabled || !layer.mask->placement ||
      layer.isGroup || layer.adjustment || !layer.asset || layer.asset->image.isNull() ||
      (layer.effects && !layer.effects->activeOnly().isEmpty()) ||
      layer.mask->placement->isSamePlacement(layer.transform))
    return false;
  const PixelImage& stored = layer.mask->asset.image;
  const QRect grid(0, 0, stroke.width, stroke.height);
  if (stored.isNull() || stroke.sourceRect.size() != QSize(stored.width(), stored.height()) ||
      !grid.contains(stroke.sourceRect) ||
      std::int64_t(stored.width()) * stored.height() > maxImagePixels)
    return false;
  return std::all_of(tiles.begin(), tiles.end(),
                     [&](const auto& tile) { return stroke.sourceRect.contains(tile.first); });
}

/// The grid rectangles of the tiles that differ between `before` and `now`,
/// joined.
QRect changedTiles(const std::vector<std::pair<QRect, std::uint64_t>>& before,
                   const std::vector<std::pair<QRect, std::uint64_t>>& now) {
  using Key = std::tuple<int, int, int, int, std::uint64_t>;
  const auto key = [](const std::pair<QRect, std::uint64_t>& tile) {
    return Key{tile.first.x(), tile.first.y(), tile.first.width(), tile.first.height(),
               tile.second};
  };
  std::set<Key> beforeKeys, nowKeys;
  for (const auto& tile : before)
    beforeKeys.insert(key(tile));
  for (const auto& tile : now)
    nowKeys.insert(key(tile));
  QRect changed;
  for (const auto& tile : now)
    if (!beforeKeys.count(key(tile)))
      changed |= tile.first;
  for (const auto& tile : before)
    if (!nowKeys.count(key(tile)))
      changed |= tile.first;
  return changed;
}

} // namespace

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
  if (!stroke || !keepsPlacedMask(*stroke, drafts.strokeTiles)) {
    clear();
    return;
  }
  const ImageLayer& layer = stroke->layer;
  const LayerMask& mask = *layer.mask;
  const PixelImage& pixels = layer.asset->image;
  const Target target{layer.id,
                      mask.asset.image.serial(),
                      *mask.placement,
                      layer.transform,
                      stroke->sourceRect,
                      QSize(pixels.width(), pixels.height()),
                      float(maskBorderValue(mask.asset.thumbnail) * 255)};
  if (placed_.picture().isNull() || !(target == target_)) {
    clear();
    // The stored mask as the committed canvas lays it, most often kept
    // from the frames before the stroke.
    const PixelImage laid = placedMaskImage(mask, mask.placement, layer.transform, pixels.width(),
                                            pixels.height(), maxSide_);
    if (laid.isNull() || laid.format() != QImage::Format_Grayscale8)
      return;
    target_ = target;
    painted_.start(mask.asset.image);
    placed_.start(laid);
  }
  const QRect changed = changedTiles(tiles_, drafts.strokeTiles);
  if (!changed.isEmpty() && !apply(drafts, changed)) {
    clear();
    return;
  }
  tiles_ = drafts.strokeTiles;
  drafts.strokePlacedMask = {placed_.picture(), target_.layerPlacement, target_.layerPixels};
}

bool LivePlacedMask::apply(const CanvasDrafts& drafts, const QRect& changedTiles) {
  const BrushStroke& stroke = *drafts.stroke;
  const QRect changedInGrid = changedTiles & target_.stored;
  if (changedInGrid.isEmpty())
    return true;
  // The mask as painted over the change: the stored mask under every tile.
  const QImage part = greyMaskImage(changedInGrid, 0, stroke.layer.mask->asset.image,
                                    stroke.sourceRect, stroke.displayTiles());
  if (part.isNull())
    return false;
  const QRect changed = changedInGrid.translated(-target_.stored.topLeft());
  QImage* painted = painted_.writable();
  if (!painted || painted->size() != target_.stored.size())
    return false;
  for (int y = 0; y < changed.height(); ++y)
    std::memcpy(painted->scanLine(changed.y() + y) + changed.x(), part.constScanLine(y),
                std::size_t(changed.width()));
  // Its halved copy, read to lay it, follows where the change reaches.
  painted_.publish(changed);

  const PixelImage& laid = placed_.picture();
  const QSize placedSize(laid.width(), laid.height());
  const QRect reach = placedMaskReach(target_.stored.size(), target_.maskPlacement,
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
