/*
 * Resamples a grey mask from its own placement into a layer's pixel grid and keeps the latest
 * whole renders in memory. On a miss the cache calls renderPlacedMask, which first picks the mask
 * copy to read and builds one matrix from grid pixels to that copy, then warps through it. The
 * part and window variants share the same warp, so a patch is computed with the same mapping as
 * the whole. placedMaskWindow has to run before renderPlacedMaskWindow, since it tells which mask
 * pixels the window must hold. placedMaskReach follows the mapping the other way, from changed
 * mask pixels to the grid pixels that read them.
 */
#include "render/selection/MaskPlacementCache.h"

#include "kernels/KernelError.h"
#include "kernels/resample/Resampler.h"
#include "model/export/ExportError.h"
#include "model/layers/MaskAssets.h"
#include "model/pixels/BitmapMemory.h"
#include "render/composite/DownsampleCache.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velmora {

// A function-local static is initialised once even when several threads arrive together, so the
// first use needs no lock.
MaskPlacementCache& MaskPlacementCache::shared() {
  static MaskPlacementCache cache;
  return cache;
}

MaskPlacementCache::MaskPlacementCache(std::size_t maximumEntries, std::int64_t maximumPixels)
    : maximumEntries_(maximumEntries), maximumPixels_(maximumPixels) {}

namespace {

/// What a render of a mask laid into a layer's grid reads: the copy of the
/// mask it is resampled from and the map from target pixels to that copy's.
struct PlacedMaskSource {
  QImage grey;
  QTransform targetToSource;
};

// Throws ExportError::render for a null mask, a grid side below 1 or a placement without an
// inverse, so callers can rely on a usable bitmap and matrix.
PlacedMaskSource placedMaskSource(const PixelImage& mask, const LayerTransform& placement,
                                  const LayerTransform& layer, int width, int height,
                                  DownsampleCache& downsample) {
  if (mask.isNull() || width < 1 || height < 1)
    throw ExportError::render();
  // The full-size dimensions are kept apart from the copy's because the placement is defined over
  // them; doubles make the ratios below real divisions.
  const double mw = mask.width(), mh = mask.height();
  const PixelImage source =
      downsample
          .image(mask,
                 placedMaskSourceScale(QSize(mask.width(), mask.height()), placement, layer, width))
          .image;
  PlacedMaskSource read;
  read.grey = source.format() == QImage::Format_Grayscale8
                  ? source.image()
                  : source.image().convertToFormat(QImage::Format_Grayscale8);
  // convertToFormat gives a null image when memory runs out.
  if (read.grey.isNull())
    throw ExportError::render();
  // Target pixels go to the canvas through the layer's placement, from there
  // into the full-size mask's pixels and on into the copy actually read.
  bool invertible = false;
  const QTransform canvasToMask = layerPlacementTransform(placement, mw, mh).inverted(&invertible);
  if (!invertible)
    throw ExportError::render();
  // Qt applies the left factor first, so this reads in the order a pixel travels. The last factor
  // uses the copy's real size, not a nominal power of two: a 1001 pixel mask read from a 501 pixel
  // copy scales by 501/1001, and 0.5 would drift towards the far edge.
  read.targetToSource = layerPlacementTransform(layer, width, height) * canvasToMask *
                        QTransform::fromScale(read.grey.width() / mw, read.grey.height() / mh);
  return read;
}

/// Warps `part` of `target` (a grey bitmap of the whole grid) from `source`.
void warpPlacedMask(const PlacedMaskSource& source, QImage& target, const QRect& part,
                    float border) {
  const QImage& grey = source.grey;
  // Pixel (0, 0) of the warp's output is the part's corner, so the shift to grid coordinates must
  // come first in the product.
  const QTransform t = QTransform::fromTranslate(part.x(), part.y()) * source.targetToSource;
  WarpOptions options;
  options.outside = border;
  const std::size_t rowBytes = std::size_t(target.bytesPerLine());
  try {
    // The destination starts at the part's first byte but keeps the whole bitmap's stride: with 64
    // bytes a row, a part at (3, 2) starts at byte 2 × 64 + 3 = 131. That needs one byte per pixel
    // and a part inside the target. The matrix is handed over transposed, because Qt multiplies
    // row vectors: the first three values give x = m11·x + m21·y + m31.
    warp(ResampleLayout::grey8,
         {grey.constBits(), grey.width(), grey.height(), size_t(grey.bytesPerLine())},
         {writablePixels(target) + std::size_t(part.y()) * rowBytes + std::size_t(part.x()),
          part.width(), part.height(), rowBytes},
         {{t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33()}},
         options);
  } catch (const KernelError&) {
    // Kernel failures become ExportError because the cache and the window render catch that type
    // alone.
    throw ExportError::render();
  }
}

/// `value` ÷ 2 rounded down, also below 0.
int halfDown(int value) {
  // Plain integer division rounds towards zero and would turn -3 into -1; here (1 + 3) / 2 = 2
  // gives -2.
  return value >= 0 ? value / 2 : -((1 - value) / 2);
}

} // namespace

double placedMaskSourceScale(QSize mask, const LayerTransform& placement,
                             const LayerTransform& layer, int width) {
  // Grid pixels per mask pixel, measured along the width alone. A 4000 pixel mask placed 500 wide
  // on a layer 1000 wide with a 1000 pixel grid gives 500 / 1000 × 1000 / 4000 = 0.125. The lower
  // limits of 1 prevent a division by zero.
  return placement.size.width() / std::max(layer.size.width(), 1.0) * width /
         std::max(mask.width(), 1);
}

PixelImage renderPlacedMask(const PixelImage& mask, const LayerTransform& placement,
                            const LayerTransform& layer, int width, int height, float border,
                            DownsampleCache& downsample) {
  // Runs before the bitmap is made, so a bad size or placement throws without allocating the grid.
  const PlacedMaskSource source =
      placedMaskSource(mask, placement, layer, width, height, downsample);
  QImage target = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  warpPlacedMask(source, target, target.rect(), border);
  return PixelImage(std::move(target));
}

void renderPlacedMaskPart(QImage& target, const QRect& part, const PixelImage& mask,
                          const LayerTransform& placement, const LayerTransform& layer,
                          float border, DownsampleCache& downsample) {
  // The byte offsets in warpPlacedMask hold for one byte per pixel only.
  if (target.format() != QImage::Format_Grayscale8)
    throw ExportError::render();
  // Clipping to the grid keeps the warp's writes inside the bitmap; a part wholly outside is a
  // no-op, not an error.
  const QRect within = part & target.rect();
  if (within.isEmpty())
    return;
  // Takes the size of the whole grid, not of the part: the scale, and with it the halved copy
  // chosen, depends on the grid's width. Using the part's width could pick another copy and leave
  // a visible seam.
  const PlacedMaskSource source =
      placedMaskSource(mask, placement, layer, target.width(), target.height(), downsample);
  warpPlacedMask(source, target, within, border);
}

namespace {

/// The map from a `target` grid's pixels into those of a mask of `mask`
/// pixels, read at full size; none when the placement does not map.
std::optional<QTransform> targetToMask(QSize mask, const LayerTransform& placement,
                                       const LayerTransform& layer, QSize target) {
  bool invertible = false;
  const QTransform canvasToMask =
      layerPlacementTransform(placement, mask.width(), mask.height()).inverted(&invertible);
  if (!invertible)
    return std::nullopt;
  return layerPlacementTransform(layer, target.width(), target.height()) * canvasToMask;
}

/// The reach of the resampler's kernel (source pixels) along `map`: three
/// taps, widened by the reduction, and a pixel to spare.
double kernelReach(const QTransform& map) {
  // Each hypot is the distance in source pixels that one target pixel step covers along one axis;
  // enlargements count as 1.
  const double reduction =
      std::max({std::hypot(map.m11(), map.m12()), std::hypot(map.m21(), map.m22()), 1.0});
  // An unscaled map reaches 3 × 1 + 2 = 5 pixels, a threefold reduction 11, and from eightfold on
  // it stays at 26.
  return 3 * std::min(reduction, 8.0) + 2;
}

} // namespace

QRect placedMaskWindow(QSize mask, const LayerTransform& placement, const LayerTransform& layer,
                       QSize target, const QRect& region) {
  const std::optional<QTransform> map = targetToMask(mask, placement, layer, target);
  if (!map || region.isEmpty())
    return {};
  const double reach = kernelReach(*map);
  // mapRect gives the bounding box, so a rotated region asks for more pixels than it strictly
  // reads, never fewer.
  const QRectF read = map->mapRect(QRectF(region)).adjusted(-reach, -reach, reach, reach);
  // Tested before rounding, because infinite or huge values do not fit the integers of a QRect.
  if (!std::isfinite(read.left()) || !std::isfinite(read.right()) || !std::isfinite(read.top()) ||
      !std::isfinite(read.bottom()) || read.width() * read.height() > 1e9)
    return {};
  // Rounds outwards so that partly covered pixels are included. A region wholly beyond the mask
  // ends up empty, which renderPlacedMaskWindow answers with a plain border fill.
  return read.toAlignedRect() & QRect(QPoint(0, 0), mask);
}

QImage renderPlacedMaskWindow(const QImage& window, const QRect& windowRect, QSize mask,
                              const LayerTransform& placement, const LayerTransform& layer,
                              QSize target, const QRect& region, float border) {
  const std::optional<QTransform> map = targetToMask(mask, placement, layer, target);
  // The window must lie inside the mask, be 8-bit grey and match its rectangle's size exactly.
  // With an empty rectangle the window is not looked at and may be null.
  if (!map || region.isEmpty() ||
      (!windowRect.isEmpty() &&
       (!QRect(QPoint(0, 0), mask).contains(windowRect) ||
        window.format() != QImage::Format_Grayscale8 || window.size() != windowRect.size())))
    return {};
  QImage laid;
  try {
    QImage into = makeBitmap(region.size(), QImage::Format_Grayscale8);
    // A region read wholly beyond the mask is its border.
    if (windowRect.isEmpty()) {
      into.fill(uint(std::lround(std::clamp(border, 0.0f, 255.0f))));
      return into;
    }
    PlacedMaskSource read;
    read.grey = window;
    // Rebases both ends of the map: mask coordinates to the window's corner, then output pixels to
    // the region's. With an unscaled map, a region at x = 100 and a window at x = 95, output pixel
    // 0 goes to 100 and then to 5. The warp sees the window as the entire mask, so a window cut
    // tighter than placedMaskWindow's would blend the border into real mask pixels.
    read.targetToSource = *map * QTransform::fromTranslate(-windowRect.x(), -windowRect.y());
    read.targetToSource = QTransform::fromTranslate(region.x(), region.y()) * read.targetToSource;
    warpPlacedMask(read, into, into.rect(), border);
    laid = std::move(into);
  } catch (const ExportError&) {
    return {};
  }
  return laid;
}

QRect placedMaskReach(QSize mask, const LayerTransform& placement, const LayerTransform& layer,
                      QSize target, const QRect& changed) {
  const QRect grid(QPoint(0, 0), target);
  QRect reach = changed & QRect(QPoint(0, 0), mask);
  if (reach.isEmpty() || grid.isEmpty())
    return {};
  // Through the halvings read (each reaches 8 pixels of the level above).
  const int level =
      DownsampleCache::levelForScale(placedMaskSourceScale(mask, placement, layer, target.width()));
  QSize read = mask;
  for (int at = 0; at < level && (read.width() > 1 || read.height() > 1); ++at) {
    // A changed pixel spreads before each halving. Columns 100 to 103 become (100 - 8) / 2 = 46 to
    // (103 + 8) / 2 = 55, both ends inclusive. Near the edge the left side goes below zero, hence
    // halfDown: 3 - 8 = -5 becomes -3.
    reach = QRect(QPoint(halfDown(reach.left() - 8), halfDown(reach.top() - 8)),
                  QPoint(halfDown(reach.right() + 8), halfDown(reach.bottom() + 8)));
    // Sizes round up, so 5 pixels become 3; the map below needs this size for its scale.
    read = QSize((read.width() + 1) / 2, (read.height() + 1) / 2);
  }
  bool invertible = false;
  const QTransform canvasToMask =
      layerPlacementTransform(placement, mask.width(), mask.height()).inverted(&invertible);
  // Answers with the whole grid when in doubt: too large a reach costs time, too small a one
  // leaves stale pixels.
  if (!invertible)
    return grid;
  const QTransform targetToSource =
      layerPlacementTransform(layer, target.width(), target.height()) * canvasToMask *
      QTransform::fromScale(double(read.width()) / mask.width(),
                            double(read.height()) / mask.height());
  const QTransform sourceToTarget = targetToSource.inverted(&invertible);
  // kernelReach looks at the linear part of the map alone, so its answer would not hold under
  // perspective.
  if (!invertible || !targetToSource.isAffine())
    return grid;
  const double kernel = kernelReach(targetToSource);
  const QRectF reached =
      sourceToTarget.mapRect(QRectF(reach).adjusted(-kernel, -kernel, kernel, kernel));
  if (!std::isfinite(reached.left()) || !std::isfinite(reached.right()) ||
      !std::isfinite(reached.top()) || !std::isfinite(reached.bottom()))
    return grid;
  // Cutting to the grid before rounding keeps the integers in range; the extra pixel on each side
  // absorbs rounding in the two inversions.
  return (reached & QRectF(grid)).toAlignedRect().adjusted(-1, -1, 1, 1) & grid;
}

PixelImage MaskPlacementCache::image(const PixelImage& mask, const LayerTransform& placement,
                                     const LayerTransform& layer, int width, int height,
                                     const PixelImage& borderSource) {
  if (width < 1 || height < 1 || mask.isNull())
    return {};
  {
    std::lock_guard guard(lock_);
    // Advances on misses too, so later lookups get higher stamps.
    ++clock_;
    // The border source is not compared: callers must pass the same one with the same mask, or a
    // hit returns a render with the earlier border.
    for (Entry& entry : entries_)
      if (entry.mask == mask && entry.placement == placement && entry.layer == layer &&
          entry.width == width && entry.height == height) {
        entry.lastUse = clock_;
        return entry.image;
      }
  }
  PixelImage rendered;
  try {
    const float border = float(maskBorderValue(borderSource) * 255);
    rendered = renderPlacedMask(mask, placement, layer, width, height, border,
                                downsample ? *downsample : DownsampleCache::shared());
  } catch (const ExportError&) {
    return {};
  }
  // Widened before multiplying, as two int sides can overflow. Under the default limit 8000 × 8000
  // is exactly 64,000,000 and is kept, 8001 × 8000 is not.
  const std::int64_t pixels = std::int64_t(width) * height;
  if (pixels > maximumPixels_)
    return rendered;
  std::lock_guard guard(lock_);
  // Takes the current clock, so no entry has a higher stamp; being last in the list, it also
  // survives a tie.
  entries_.push_back({mask, placement, layer, width, height, rendered, clock_});
  for (;;) {
    std::int64_t total = 0;
    for (const Entry& entry : entries_)
      total += std::int64_t(entry.width) * entry.height;
    if (entries_.empty() || (entries_.size() <= maximumEntries_ && total <= maximumPixels_))
      break;
    // The oldest stamp goes; on a tie, the earliest entry.
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->lastUse < oldest->lastUse)
        oldest = it;
    entries_.erase(oldest);
  }
  return rendered;
}

std::size_t MaskPlacementCache::entryCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t MaskPlacementCache::cachedPixels() const {
  std::lock_guard guard(lock_);
  std::int64_t total = 0;
  for (const Entry& entry : entries_)
    total += std::int64_t(entry.width) * entry.height;
  return total;
}

// Leaves the use stamps alone, so asking does not change what is evicted next.
bool MaskPlacementCache::holds(const PixelImage& mask, const LayerTransform& placement,
                               const LayerTransform& layer, int width, int height) const {
  std::lock_guard guard(lock_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.mask == mask && entry.placement == placement && entry.layer == layer &&
           entry.width == width && entry.height == height;
  });
}

PixelImage placedMaskImage(const LayerMask& mask, const std::optional<LayerTransform>& placement,
                           const LayerTransform& layer, int width, int height,
                           std::optional<double> maxSide, MaskPlacementCache& cache) {
  if (!mask.isEnabled)
    return {};
  if (!placement || placement->isSamePlacement(layer) || width <= 0 || height <= 0)
    return mask.asset.image;
  const QSize grid = placedMaskGrid(width, height, maxSide);
  // The border level is read from the asset's thumbnail, not from the full mask.
  return cache.image(mask.asset.image, *placement, layer, grid.width(), grid.height(),
                     mask.asset.thumbnail);
}

QSize placedMaskGrid(int width, int height, std::optional<double> maxSide) {
  double s = 1;
  if (maxSide) {
    // The longer side sets one scale for both: 4000 × 1001 with a limit of 1000 gives 0.25, hence
    // 1000 × 251. The negated test keeps a layer from being enlarged and turns a NaN scale into 1.
    s = std::max(*maxSide, 1.0) / std::max({width, height, 1});
    if (!(s < 1))
      s = 1;
  }
  return {std::max(int(std::ceil(s * width)), 1), std::max(int(std::ceil(s * height)), 1)};
}

} // namespace velmora
