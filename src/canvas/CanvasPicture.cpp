#include "canvas/CanvasPicture.h"

#include "canvas/CanvasLayerStack.h"
#include "kernels/KernelError.h"
#include "kernels/Resampler.h"
#include "kernels/RowBands.h"
#include "model/CanvasDocument.h"
#include "render/DownsampleCache.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace velmora {

void CanvasPicture::update(const CanvasDocument& document) {
  levels_.clear();
  QImage flattened = drawLayerStack(document, QRect(0, 0, document.width, document.height));
  image_ = flattened.isNull() ? PixelImage() : PixelImage(std::move(flattened));
}

void CanvasPicture::update(const CanvasDocument& document, QRect region) {
  if (image_.isNull() || image_.width() != document.width || image_.height() != document.height) {
    update(document);
    return;
  }
  region &= QRect(0, 0, document.width, document.height);
  if (region.isEmpty())
    return;
  const QImage part = drawLayerStack(document, region);
  if (part.isNull()) {
    update(document);
    return;
  }
  // Pixels are never changed once shared: the picture becomes a new image.
  QImage changed = image_.image().copy();
  if (changed.isNull()) {
    clear();
    return;
  }
  for (int y = 0; y < part.height(); ++y)
    std::memcpy(changed.scanLine(region.y() + y) + region.x() * 4, part.constScanLine(y),
                static_cast<std::size_t>(part.width()) * 4);
  levels_.clear();
  image_ = PixelImage(std::move(changed));
}

void CanvasPicture::clear() {
  image_ = PixelImage();
  levels_.clear();
}

const PixelImage& CanvasPicture::reduced(int& level) {
  while (static_cast<int>(levels_.size()) < level) {
    const PixelImage& from = levels_.empty() ? image_ : levels_.back();
    if (from.width() <= 1 && from.height() <= 1)
      break;
    std::optional<PixelImage> halved = DownsampleCache::halve(from);
    if (!halved)
      break;
    levels_.push_back(std::move(*halved));
  }
  level = std::min(level, static_cast<int>(levels_.size()));
  return level == 0 ? image_ : levels_[static_cast<std::size_t>(level - 1)];
}

QImage CanvasPicture::renderTile(QRect tile, double zoom) {
  if (tile.isEmpty() || image_.isNull() || !std::isfinite(zoom) || zoom <= 0)
    return {};
  if (zoom >= 2)
    return magnifiedTile(tile, zoom);
  QImage target(tile.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  int level = DownsampleCache::levelForScale(zoom);
  const PixelImage& source = reduced(level);
  const QImage& pixels = source.image();
  // Target pixel (x, y) lies at zoomed point tile.topLeft + (x, y), which is
  // document point that ÷ zoom and reduced point that ÷ 2^level.
  const double step = 1.0 / (zoom * std::ldexp(1.0, level));
  WarpMap map;
  map.m[0] = step;
  map.m[2] = tile.x() * step;
  map.m[4] = step;
  map.m[5] = tile.y() * step;
  try {
    warp(ResampleLayout::rgba8,
         {pixels.constBits(), pixels.width(), pixels.height(),
          static_cast<std::size_t>(pixels.bytesPerLine())},
         {target.bits(), target.width(), target.height(),
          static_cast<std::size_t>(target.bytesPerLine())},
         map);
  } catch (const KernelError&) {
    return {};
  }
  return target;
}

QImage CanvasPicture::magnifiedTile(QRect tile, double zoom) const {
  QImage target(tile.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  const QImage& pixels = image_.image();
  // The document column and row under each device pixel's centre; -1 outside.
  auto sourceIndex = [zoom](int zoomed, int limit) {
    const double at = std::floor((zoomed + 0.5) / zoom);
    return at >= 0 && at < limit ? static_cast<int>(at) : -1;
  };
  std::vector<int> columns(static_cast<std::size_t>(tile.width()));
  for (int x = 0; x < tile.width(); ++x)
    columns[static_cast<std::size_t>(x)] = sourceIndex(tile.x() + x, pixels.width());
  forEachRow(static_cast<std::size_t>(tile.height()), [&](std::size_t y) {
    auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(static_cast<int>(y)));
    const int row = sourceIndex(tile.y() + static_cast<int>(y), pixels.height());
    if (row < 0) {
      std::memset(to, 0, static_cast<std::size_t>(tile.width()) * 4);
      return;
    }
    const auto* from = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(row));
    for (std::size_t x = 0; x < columns.size(); ++x)
      to[x] = columns[x] < 0 ? 0 : from[columns[x]];
  });
  return target;
}

} // namespace velmora
