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

/// The current bitmap of `bitmaps`, started from `image` unless it is
/// `image` already, made one nobody else holds; null when none can be had.
QImage* writableFrom(RecycledBitmaps& bitmaps, const PixelImage& image) {
  if (bitmaps.current().isNull() || bitmaps.current().cacheKey() != image.image().cacheKey())
    bitmaps.reset(image.image());
  if (!bitmaps.takeUnshared())
    return nullptr;
  QImage& bitmap = bitmaps.writable();
  return bitmap.isNull() || bitmap.format() != QImage::Format_Grayscale8 ? nullptr : &bitmap;
}

} // namespace

LivePlacedMask::LivePlacedMask(double maxSide) : maxSide_(maxSide) {}

void LivePlacedMask::clear() {
  target_ = {};
  tiles_.clear();
  painted_ = PixelImage();
  paintedBitmaps_ = RecycledBitmaps();
  paintedLevels_.clear();
  placed_ = PixelImage();
  placedBitmaps_ = RecycledBitmaps();
  placedLevels_.clear();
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
  if (placed_.isNull() || !(target == target_)) {
    clear();
    // The stored mask as the committed canvas lays it, most often kept
    // from the frames before the stroke.
    const PixelImage laid = placedMaskImage(mask, mask.placement, layer.transform, pixels.width(),
                                            pixels.height(), maxSide_);
    if (laid.isNull() || laid.format() != QImage::Format_Grayscale8)
      return;
    target_ = target;
    painted_ = mask.asset.image;
    placed_ = laid;
  }
  const QRect changed = changedTiles(tiles_, drafts.strokeTiles);
  if (!changed.isEmpty() && !apply(drafts, changed)) {
    clear();
    return;
  }
  tiles_ = drafts.strokeTiles;
  drafts.strokePlacedMask = {placed_, target_.layerPlacement, target_.layerPixels};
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
  QImage* painted = writableFrom(paintedBitmaps_, painted_);
  if (!painted)
    return false;
  for (int y = 0; y < changed.height(); ++y)
    std::memcpy(painted->scanLine(changed.y() + y) + changed.x(), part.constScanLine(y),
                std::size_t(changed.width()));
  paintedBitmaps_.markChanged(changed);
  // Its halved copy, read to lay it, follows where the change reaches.
  DownsampleCache& downsample = DownsampleCache::shared();
  const PixelImage paintedNow(*painted);
  downsample.reuse(paintedNow, painted_, changed, &paintedLevels_);
  painted_ = paintedNow;

  const QSize placedSize(placed_.width(), placed_.height());
  const QRect reach = placedMaskReach(target_.stored.size(), target_.maskPlacement,
                                      target_.layerPlacement, placedSize, changed);
  if (reach.isEmpty())
    return true;
  QImage* placed = writableFrom(placedBitmaps_, placed_);
  if (!placed || placed->size() != placedSize)
    return false;
  try {
    renderPlacedMaskPart(*placed, reach, painted_, target_.maskPlacement, target_.layerPlacement,
                         target_.border, downsample);
  } catch (const ExportError&) {
    return false;
  }
  placedBitmaps_.markChanged(reach);
  // The laid mask's halved copies, read where the canvas shows it small.
  const PixelImage placedNow(*placed);
  downsample.reuse(placedNow, placed_, reach, &placedLevels_);
  placed_ = placedNow;
  return true;
}

} // namespace velmora
