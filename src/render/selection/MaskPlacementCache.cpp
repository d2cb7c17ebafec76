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

MaskPlacementCache& MaskPlacementCache::shared() {
  static MaskPlacementCache cache;
  return cache;
}

MaskPlacementCache::MaskPlacementCache(std::size_t maximumEntries, std::int64_t maximumPixels)
    : maximumEntries_(maximumEntries), maximumPixels_(maximumPixels) {}

void renderPlacedMaskPart(const PixelImage& mask, const LayerTransform& placement,
                          const LayerTransform& layer, int width, int height, float border,
                          DownsampleCache& downsample, const QRect& part, QImage& target) {
  if (mask.isNull() || width < 1 || height < 1 || target.size() != QSize(width, height) ||
      target.format() != QImage::Format_Grayscale8)
    throw ExportError::render();
  const QRect within = part & QRect(0, 0, width, height);
  if (within.isEmpty())
    return;
  const double mw = mask.width(), mh = mask.height();
  const double scale = placement.size.width() / std::max(layer.size.width(), 1.0) * width / mw;
  PixelImage source = downsample.image(mask, scale).image;
  QImage grey = source.format() == QImage::Format_Grayscale8
                    ? source.image()
                    : source.image().convertToFormat(QImage::Format_Grayscale8);
  if (grey.isNull())
    throw ExportError::render();
  // Target pixels go to the canvas through the layer's placement, from there
  // into the full-size mask's pixels and on into the copy actually read.
  bool invertible = false;
  const QTransform canvasToMask = layerPlacementTransform(placement, mw, mh).inverted(&invertible);
  if (!invertible)
    throw ExportError::render();
  const QTransform t = QTransform::fromTranslate(within.x(), within.y()) *
                       layerPlacementTransform(layer, width, height) * canvasToMask *
                       QTransform::fromScale(grey.width() / mw, grey.height() / mh);
  WarpOptions options;
  options.outside = border;
  const std::size_t rowBytes = std::size_t(target.bytesPerLine());
  std::uint8_t* corner =
      writablePixels(target) + std::size_t(within.y()) * rowBytes + std::size_t(within.x());
  try {
    warp(ResampleLayout::grey8,
         {grey.constBits(), grey.width(), grey.height(), size_t(grey.bytesPerLine())},
         {corner, within.width(), within.height(), rowBytes},
         {{t.m11(), t.m21(), t.m31(), t.m12(), t.m22(), t.m32(), t.m13(), t.m23(), t.m33()}},
         options);
  } catch (const KernelError&) {
    throw ExportError::render();
  }
}

PixelImage renderPlacedMask(const PixelImage& mask, const LayerTransform& placement,
                            const LayerTransform& layer, int width, int height, float border,
                            DownsampleCache& downsample) {
  if (mask.isNull() || width < 1 || height < 1)
    throw ExportError::render();
  QImage target = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  renderPlacedMaskPart(mask, placement, layer, width, height, border, downsample,
                       QRect(0, 0, width, height), target);
  return PixelImage(std::move(target));
}

PixelImage MaskPlacementCache::image(const PixelImage& mask, const LayerTransform& placement,
                                     const LayerTransform& layer, int width, int height,
                                     const PixelImage& borderSource) {
  if (width < 1 || height < 1 || mask.isNull())
    return {};
  {
    std::lock_guard guard(lock_);
    ++clock_;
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
  const std::int64_t pixels = std::int64_t(width) * height;
  if (pixels > maximumPixels_)
    return rendered;
  std::lock_guard guard(lock_);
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
  double s = 1;
  if (maxSide) {
    s = std::max(*maxSide, 1.0) / std::max(width, height);
    if (!(s < 1))
      s = 1;
  }
  const int targetWidth = std::max(int(std::ceil(s * width)), 1);
  const int targetHeight = std::max(int(std::ceil(s * height)), 1);
  return cache.image(mask.asset.image, *placement, layer, targetWidth, targetHeight,
                     mask.asset.thumbnail);
}

} // namespace velmora
