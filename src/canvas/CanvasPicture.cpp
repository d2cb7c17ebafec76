/*
 * Keeps the flattened document with a chain of ever smaller halved copies, and cuts screen tiles
 * from them. An update rewrites the full-size bitmap, then drops or patches what was derived from
 * it, so later tiles show the new pixels. A tile request picks its source by zoom: magnified
 * document pixels from 2 up, a plain copy where a halved copy matches the zoom exactly, a cut of
 * the whole resampled document below 1, and otherwise a warp of that one tile. Halved copies and
 * the resampled document are made on first use and kept; preparing a zoom only moves that work
 * earlier.
 */
#include "canvas/CanvasPicture.h"

#include "canvas/CanvasLayerStack.h"
#include "kernels/BoxHalving.h"
#include "kernels/KernelError.h"
#include "kernels/Resampler.h"
#include "kernels/RowBands.h"
#include "model/CanvasDocument.h"
#include "render/DownsampleCache.h"

#include <cmath>
#include <cstring>

namespace velmora {

/// The half-size copy of `source`, or a null image when it cannot be made.
static QImage halved(const QImage& source) {
  // Sizes round up so that an odd last column or row keeps a pixel: 5 wide becomes 3, and 1 stays
  // 1, never 0.
  QImage half((source.width() + 1) / 2, (source.height() + 1) / 2,
              QImage::Format_RGBA8888_Premultiplied);
  if (half.isNull())
    return half;
  halveBoxRegion(source.constBits(), static_cast<std::size_t>(source.bytesPerLine()),
                 source.width(), source.height(), half.bits(),
                 static_cast<std::size_t>(half.bytesPerLine()), 0, half.width(), 0, half.height());
  return half;
}

void CanvasPicture::update(const CanvasDocument& document, const CompositeDisplay& display,
                           const CanvasDrafts* drafts) {
  levels_.clear();
  zoomed_ = QImage();
  image_ = drawLayerStack(document, QRect(0, 0, document.width, document.height), display, drafts);
}

void CanvasPicture::update(const CanvasDocument& document, const CompositeDisplay& display,
                           QRect region, const CanvasDrafts* drafts) {
  // A partial redraw can only patch a bitmap that exists and has the document's size; otherwise
  // everything is composited anew.
  if (image_.isNull() || image_.width() != document.width || image_.height() != document.height) {
    update(document, display, drafts);
    return;
  }
  region &= image_.rect();
  if (region.isEmpty())
    return;
  const QImage part = drawLayerStack(document, region, display, drafts);
  if (part.isNull()) {
    update(document, display, drafts);
    return;
  }
  // The resampled document is dropped rather than patched; the next tile that needs it makes it
  // again from the updated copies.
  zoomed_ = QImage();
  for (int y = 0; y < part.height(); ++y)
    std::memcpy(image_.scanLine(region.y() + y) + static_cast<std::size_t>(region.x()) * 4,
                part.constScanLine(y), static_cast<std::size_t>(part.width()) * 4);
  // Each halved copy changes over the half-size blocks the region touches.
  const QImage* source = &image_;
  // The order matters: each level is averaged from the one before it, which has just been brought
  // up to date.
  for (QImage& level : levels_) {
    // QRect's right and bottom are inclusive. Columns 5 to 8 touch the blocks 2 to 4 of the next
    // level, passed below as the half-open range 2 to 5.
    region = QRect(QPoint(region.left() / 2, region.top() / 2),
                   QPoint(region.right() / 2, region.bottom() / 2));
    halveBoxRegion(source->constBits(), static_cast<std::size_t>(source->bytesPerLine()),
                   source->width(), source->height(), level.bits(),
                   static_cast<std::size_t>(level.bytesPerLine()), region.left(),
                   region.right() + 1, region.top(), region.bottom() + 1);
    source = &level;
  }
}

void CanvasPicture::clear() {
  image_ = QImage();
  zoomed_ = QImage();
  levels_.clear();
}

void CanvasPicture::prepare(double zoom) {
  // From zoom 2 up tiles read the full-size picture directly, so there is nothing to make ahead.
  if (image_.isNull() || !std::isfinite(zoom) || zoom <= 0 || zoom >= 2)
    return;
  int level = DownsampleCache::levelForScale(zoom);
  reduced(level);
  if (zoom < 1)
    zoomedDocument(zoom);
}

const QImage& CanvasPicture::reduced(int& level) {
  // Copies are added one at a time up to the wanted level. The chain ends early at a 1 × 1 copy,
  // which would only halve to itself, or when a bitmap cannot be made.
  while (static_cast<int>(levels_.size()) < level) {
    const QImage& from = levels_.empty() ? image_ : levels_.back();
    if (from.width() <= 1 && from.height() <= 1)
      break;
    QImage half = halved(from);
    if (half.isNull())
      break;
    levels_.push_back(std::move(half));
  }
  // The level really reached goes back to the caller, which must compute its scale from it and not
  // from the level it asked for.
  level = std::min(level, static_cast<int>(levels_.size()));
  return level == 0 ? image_ : levels_[static_cast<std::size_t>(level - 1)];
}

/// The part of `source` under `tile` (pixels of `source`), transparent
/// outside it, as a new RGBA8 bitmap of the tile's size.
static QImage copiedTile(const QImage& source, QRect tile) {
  QImage target(tile.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return target;
  const QRect inside = tile & source.rect();
  // A new QImage holds undefined pixels, so a tile reaching past the source is cleared first; a
  // tile fully inside is overwritten entirely and skips that.
  if (inside != tile)
    target.fill(Qt::transparent);
  const std::size_t bytes = static_cast<std::size_t>(inside.width()) * 4;
  for (int y = inside.top(); y <= inside.bottom() && !inside.isEmpty(); ++y)
    std::memcpy(target.scanLine(y - tile.y()) + static_cast<std::size_t>(inside.x() - tile.x()) * 4,
                source.constScanLine(y) + static_cast<std::size_t>(inside.x()) * 4, bytes);
  return target;
}

const QImage* CanvasPicture::zoomedDocument(double zoom) {
  // One zoom is kept at a time and matched exactly; any other value resamples the document and
  // replaces it.
  if (!zoomed_.isNull() && zoomedAt_ == zoom)
    return &zoomed_;
  const QSize size(static_cast<int>(std::lround(image_.width() * zoom)),
                   static_cast<int>(std::lround(image_.height() * zoom)));
  // A 4000 × 3000 document at zoom 0.6 takes 2400 × 1800, about 4.3 million pixels, and fits;
  // 10000 × 8000 would take 28.8 million, so its tiles are warped singly. The product is formed in
  // double because it could overflow an int.
  if (size.isEmpty() || static_cast<double>(size.width()) * size.height() > largestZoomedDocument)
    return nullptr;
  int level = DownsampleCache::levelForScale(zoom);
  const QImage& pixels = reduced(level);
  QImage target(size, QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return nullptr;
  try {
    resample(ResampleLayout::rgba8,
             {pixels.constBits(), pixels.width(), pixels.height(),
              static_cast<std::size_t>(pixels.bytesPerLine())},
             {target.bits(), target.width(), target.height(),
              static_cast<std::size_t>(target.bytesPerLine())});
  } catch (const KernelError&) {
    return nullptr;
  }
  zoomed_ = std::move(target);
  zoomedAt_ = zoom;
  return &zoomed_;
}

QImage CanvasPicture::renderTile(QRect tile, double zoom) {
  if (tile.isEmpty() || image_.isNull() || !std::isfinite(zoom) || zoom <= 0)
    return {};
  if (zoom >= 2)
    return magnifiedTile(tile, zoom);
  int level = DownsampleCache::levelForScale(zoom);
  // The scale left to apply after halving: zoom 0.25 at level 2 gives 0.25 × 4 = 1, so no
  // resampling is needed.
  const double scale = zoom * std::ldexp(1.0, level);
  // 100 %, 50 %, 25 % …: whole pixels of the picture or a halved copy.
  if (scale == 1) {
    // If the chain stopped early, the copy is larger than the zoom calls for and copying it would
    // show the wrong scale, so the resampling paths below take over.
    int reached = level;
    const QImage& pixels = reduced(reached);
    if (reached == level)
      return copiedTile(pixels, tile);
  }
  // Reduced views of a document that fits a few screens: the whole document
  // resampled once for this zoom, separably, and cut into tiles.
  if (zoom < 1)
    if (const QImage* whole = zoomedDocument(zoom))
      return copiedTile(*whole, tile);
  QImage target(tile.size(), QImage::Format_RGBA8888_Premultiplied);
  if (target.isNull())
    return {};
  // This may lower `level`, so the step below must be computed after it. At zoom 0.3 and level 1
  // the step is 1 / 0.6, about 1.67 reduced pixels per device pixel, and a tile at x = 300 starts
  // at reduced column 500.
  const QImage& pixels = reduced(level);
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
  const QImage& pixels = image_;
  // The document column and row under each device pixel's centre; -1 outside.
  auto sourceIndex = [zoom](int zoomed, int limit) {
    // Half a pixel is added to sample at the centre: at zoom 2.5, device pixel 1 gives 1.5 / 2.5 =
    // 0.6, column 0, and device pixel 2 gives 1, column 1.
    const double at = std::floor((zoomed + 0.5) / zoom);
    return at >= 0 && at < limit ? static_cast<int>(at) : -1;
  };
  // The column lookup is the same for every row, so it is worked out once and only read inside the
  // row loop.
  std::vector<int> columns(static_cast<std::size_t>(tile.width()));
  for (int x = 0; x < tile.width(); ++x)
    columns[static_cast<std::size_t>(x)] = sourceIndex(tile.x() + x, pixels.width());
  forEachRow(static_cast<std::size_t>(tile.height()), [&](std::size_t y) {
    auto* to = reinterpret_cast<std::uint32_t*>(target.scanLine(static_cast<int>(y)));
    const int row = sourceIndex(tile.y() + static_cast<int>(y), pixels.height());
    // A row above or below the document must be cleared explicitly, as the new bitmap's pixels are
    // undefined.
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
