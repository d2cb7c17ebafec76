#include "render/composite/TiledLayerRenderer.h"

#include "kernels/planes/AlphaPlaneKernels.h"
#include "kernels/rows/RowBands.h"
#include "model/export/ExportError.h"
#include "model/pixels/BandedConversion.h"
#include "model/pixels/BitmapMemory.h"
#include "model/pixels/ImportedImage.h"
#include "render/composite/DownsampleCache.h"
#include "render/composite/DrawingContext.h"
#include "render/composite/LayerDrawing.h"
#include "render/composite/TiledPieceCache.h"

#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace velmora::TiledLayerRenderer {

namespace {

/// Windows of committed masks laid out so far (maskWindow).
std::atomic<std::uint64_t> windowsLaidOut = 0;
/// Pieces brought up to date in part so far (repaintedPiece).
std::atomic<std::uint64_t> repaintedPieceCount = 0;
/// Pieces cut from a render shared by several cells so far (makeColourCells).
std::atomic<std::uint64_t> piecesMadeTogetherCount = 0;

/// The most pixels one piece renders.
constexpr std::int64_t pieceLimit = 64'000'000;
/// The most pixels one drawn window of a raster holds; larger clips are
/// drawn in bands of device rows.
constexpr std::int64_t windowLimit = 16'000'000;
/// Reduced pixels kept around the drawn window, beyond the resampler's reach.
constexpr int windowPad = 4;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
  return -floorDiv(-a, b);
}

double largerAxisScale(const QTransform& t) {
  return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

/// The number that names `raster` for as long as it lives: the name the
/// pictures of its windows are kept under (ScaledPictureCache). A snapshot
/// made at the address of one gone gets a new number.
std::uint64_t identityOf(const std::shared_ptr<const RasterSnapshot>& raster) {
  struct Named {
    std::weak_ptr<const RasterSnapshot> raster;
    std::uint64_t identity = 0;
  };
  static std::mutex lock;
  static std::unordered_map<const RasterSnapshot*, Named> names;
  std::lock_guard guard(lock);
  Named& named = names[raster.get()];
  if (named.raster.lock() != raster)
    named = {raster, ScaledPictureCache::newIdentity()};
  // The names of snapshots gone are dropped now and then.
  if (names.size() > 4096)
    std::erase_if(names, [](const auto& entry) { return entry.second.raster.expired(); });
  return named.identity;
}

/// A snapshot of `picture` (with the patches of `raster` when given) lying
/// over `rect` of a grid, framed by `frame` of it, the same one for as long
/// as it is among the last few asked for: the pictures of its windows are
/// kept under its name (identityOf), so a stroke's frames find the base
/// they drew before rather than resampling it again.
std::shared_ptr<const RasterSnapshot>
framedSnapshot(const PixelImage& picture, const std::shared_ptr<const RasterSnapshot>& raster,
               const QRect& rect, const QRect& frame) {
  struct Kept {
    std::uint64_t serial = 0;
    const RasterSnapshot* raster = nullptr;
    QRect rect;
    QRect frame;
    std::shared_ptr<const RasterSnapshot> snapshot;
  };
  constexpr std::size_t keptCount = 4;
  static std::mutex lock;
  static std::vector<Kept> kept;
  {
    std::lock_guard guard(lock);
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
      return k.serial == picture.serial() && k.raster == raster.get() && k.rect == rect &&
             k.frame == frame;
    });
    if (found != kept.end()) {
      // The newest last.
      std::rotate(found, found + 1, kept.end());
      return kept.back().snapshot;
    }
  }
  ImportedImage source;
  source.image = picture;
  source.raster = raster;
  std::shared_ptr<const RasterSnapshot> made =
      RasterSnapshot::build(source, {}, false, rect, frame, 0);
  std::lock_guard guard(lock);
  if (kept.size() >= keptCount)
    kept.erase(kept.begin());
  // The snapshot kept holds the raster it was made from, so that address
  // names no other while it is kept.
  kept.push_back({picture.serial(), raster.get(), rect, frame, made});
  return made;
}

/// The device pixels drawing a picture over `rect` of a grid mapped by
/// `gridToDevice` touches: the bounding box of its image, rounded outward
/// as DrawingContext rounds it.
QRect touchedDeviceRect(const QTransform& gridToDevice, const QRect& rect) {
  constexpr double exactness = 1e-9;
  const QRectF mapped = gridToDevice.map(QPolygonF(QRectF(rect))).boundingRect();
  const double left = std::floor(mapped.left() + exactness);
  const double top = std::floor(mapped.top() + exactness);
  const double right = std::ceil(mapped.right() - exactness);
  const double bottom = std::ceil(mapped.bottom() - exactness);
  constexpr double limit = 1 << 30;
  if (!(right > left && bottom > top) || !(std::abs(left) < limit && std::abs(right) < limit &&
                                           std::abs(top) < limit && std::abs(bottom) < limit))
    return {};
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

} // namespace

QRect committedFrame(const std::vector<BrushPatch>& patches, bool stored, const QRect& sourceRect) {
  QRect frame = stored ? sourceRect : QRect();
  for (const BrushPatch& patch : patches) {
    if (frame.contains(patch.rect) || patch.image.isNull())
      continue;
    QImage pixels = patch.image.image();
    if (pixels.format() != QImage::Format_RGBA8888_Premultiplied)
      pixels = convertedInBands(pixels, QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull())
      throw ExportError::render();
    const PixelBox box = opaqueBounds(pixels.constBits(), pixels.width(), pixels.height(),
                                      std::size_t(pixels.bytesPerLine()));
    if (box.maxX > box.minX && box.maxY > box.minY)
      frame |= QRect(patch.rect.left() + box.minX, patch.rect.top() + box.minY, box.maxX - box.minX,
                     box.maxY - box.minY);
  }
  return frame.isEmpty() ? sourceRect : frame;
}

int marginForLevel(int level) {
  return level <= 0 ? 8 : 16 << level;
}

QRect snapOutward(const QRect& rect, int unit, QPoint origin) {
  if (rect.isEmpty() || unit < 1)
    return {};
  const std::int64_t left = origin.x() + unit * floorDiv(rect.left() - origin.x(), unit);
  const std::int64_t top = origin.y() + unit * floorDiv(rect.top() - origin.y(), unit);
  const std::int64_t right =
      origin.x() + unit * ceilDiv(std::int64_t(rect.left()) + rect.width() - origin.x(), unit);
  const std::int64_t bottom =
      origin.y() + unit * ceilDiv(std::int64_t(rect.top()) + rect.height() - origin.y(), unit);
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

std::vector<QRect> dirtyRegions(const std::vector<QRect>& rects,
                                const std::optional<QRectF>& visible, int margin, int cell,
                                int unit, QPoint origin) {
  struct CellHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
      return std::hash<std::int64_t>()(k.first * 73856093 ^ k.second * 19349663);
    }
  };
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, QRect, CellHash> cells;
  std::vector<std::pair<std::int64_t, std::int64_t>> order;
  for (const QRect& rect : rects) {
    if (rect.isEmpty())
      continue;
    const QRect t = rect.adjusted(-margin, -margin, margin, margin);
    if (visible && !QRectF(t).intersects(*visible))
      continue;
    const std::int64_t firstColumn = floorDiv(t.left() - origin.x(), cell);
    const std::int64_t endColumn = ceilDiv(std::int64_t(t.left()) + t.width() - origin.x(), cell);
    const std::int64_t firstRow = floorDiv(t.top() - origin.y(), cell);
    const std::int64_t endRow = ceilDiv(std::int64_t(t.top()) + t.height() - origin.y(), cell);
    for (std::int64_t j = firstRow; j < endRow; ++j)
      for (std::int64_t k = firstColumn; k < endColumn; ++k) {
        const QRect square(int(origin.x() + cell * k), int(origin.y() + cell * j), cell, cell);
        const QRect part = t.intersected(square);
        if (part.isEmpty())
          continue;
        const auto [it, added] = cells.try_emplace({k, j}, part);
        if (added)
          order.push_back({k, j});
        else
          it->second = it->second.united(part);
      }
  }
  std::vector<QRect> regions;
  regions.reserve(order.size());
  for (const auto& key : order) {
    const QRect snapped = snapOutward(cells[key], unit, origin);
    if (visible && !QRectF(snapped).intersects(*visible))
      continue;
    regions.push_back(snapped);
  }
  return regions;
}

namespace {

/// `image`, a grey piece whose pixel (0, 0) is pixel `corner` of a level of
/// a mask `extentX` × `extentY` pixels large, brought to that level's edge
/// as DownsampleCache::halve pads the whole level before halving it: a
/// piece reaching the edge is cut there and, on an odd side, given the
/// padding column or row that repeats the edge. So the piece halves there
/// exactly as the whole does. None when the piece starts past the edge.
std::optional<PixelImage> paddedAsTheWhole(const PixelImage& image, QPoint corner,
                                           std::int64_t extentX, std::int64_t extentY) {
  if (corner.x() >= extentX || corner.y() >= extentY)
    return std::nullopt;
  const bool reachesX = corner.x() + image.width() >= extentX;
  const bool reachesY = corner.y() + image.height() >= extentY;
  if (!reachesX && !reachesY)
    return image;
  const int kept = reachesX ? int(extentX - corner.x()) : image.width();
  const int keptRows = reachesY ? int(extentY - corner.y()) : image.height();
  const int width = reachesX ? int(extentX + (extentX & 1) - corner.x()) : image.width();
  const int height = reachesY ? int(extentY + (extentY & 1) - corner.y()) : image.height();
  const QImage& in = image.image();
  QImage padded = makeBitmap(QSize(width, height), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(padded);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = in.constScanLine(std::min(y, keptRows - 1));
    std::uint8_t* to = bits + std::size_t(y) * std::size_t(padded.bytesPerLine());
    std::memcpy(to, from, std::size_t(kept));
    std::memset(to + kept, from[kept - 1], std::size_t(width - kept));
  }
  return PixelImage(std::move(padded));
}

/// `half`, a colour piece rendered over an area whose top-left is grid pixel
/// `corner` and halved `times` times, with its columns and rows starting at
/// or past the picture's halved extent cleared: they hold only the spill of
/// the edge, which the whole picture's halving cuts away.
PixelImage clearedPastExtent(const PixelImage& half, QPoint corner, int times, std::int64_t extentX,
                             std::int64_t extentY) {
  const std::int64_t step = std::int64_t(1) << times;
  const std::int64_t firstColumn =
      std::max<std::int64_t>(ceilDiv(extentX * step - corner.x(), step), 0);
  const std::int64_t firstRow =
      std::max<std::int64_t>(ceilDiv(extentY * step - corner.y(), step), 0);
  if (firstColumn >= half.width() && firstRow >= half.height())
    return half;
  QImage cut = half.image();
  std::uint8_t* bits = writablePixels(cut);
  for (int y = 0; y < cut.height(); ++y) {
    std::uint8_t* row = bits + std::size_t(y) * std::size_t(cut.bytesPerLine());
    if (y >= firstRow)
      std::memset(row, 0, std::size_t(cut.width()) * 4);
    else if (firstColumn < cut.width())
      std::memset(row + firstColumn * 4, 0, std::size_t(cut.width() - firstColumn) * 4);
  }
  return PixelImage(std::move(cut));
}

} // namespace

std::optional<TiledPiece> renderPiece(const QRect& region, int margin, int unit, QPoint origin,
                                      const QRect& bounds, int level, bool mask, QSize picture,
                                      const std::function<void(QImage&, const QRect&)>& content) {
  return renderPiece(region, margin, unit, origin, bounds, level, mask,
                     QRect(QPoint(0, 0), picture), content);
}

std::optional<TiledPiece> renderPiece(const QRect& region, int margin, int unit, QPoint origin,
                                      const QRect& bounds, int level, bool mask,
                                      const QRect& picture,
                                      const std::function<void(QImage&, const QRect&)>& content) {
  const QRect area = snapOutward(region.adjusted(-margin, -margin, margin, margin), unit, origin)
                         .intersected(bounds);
  const QPoint at = picture.topLeft();
  // A mask piece holds only the picture's own pixels: beyond them the mask
  // is drawn with the value it has outside, as the whole mask is.
  const QRect rendered = mask ? area & picture : area;
  if (rendered.isEmpty() || std::int64_t(rendered.width()) * rendered.height() > pieceLimit)
    return std::nullopt;
  try {
    QImage bitmap = makeBitmap(rendered.size(), mask ? QImage::Format_Grayscale8
                                                     : QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(mask ? 255 : 0);
    content(bitmap, rendered);
    PixelImage image(std::move(bitmap));
    std::int64_t extentX = picture.width(), extentY = picture.height();
    for (int i = 1; i <= level; ++i) {
      // A mask halves as the whole grey mask does, padded at its edge.
      if (mask) {
        const std::int64_t step = std::int64_t(1) << (i - 1);
        const std::optional<PixelImage> padded =
            paddedAsTheWhole(image,
                             QPoint(int(floorDiv(rendered.x() - at.x(), step)),
                                    int(floorDiv(rendered.y() - at.y(), step))),
                             extentX, extentY);
        if (!padded)
          return std::nullopt;
        image = *padded;
      }
      std::optional<PixelImage> half = DownsampleCache::halve(image);
      if (!half)
        return std::nullopt;
      extentX = (extentX + 1) / 2;
      extentY = (extentY + 1) / 2;
      image = mask ? std::move(*half)
                   : clearedPastExtent(*half, area.topLeft() - at, i, extentX, extentY);
    }
    const QRect interior = region.intersected(area);
    if (interior.isEmpty())
      return std::nullopt;
    return TiledPiece{interior, rendered, std::move(image)};
  } catch (const ExportError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

int levelFor(const QTransform& gridToDevice, LayerSampling sampling) {
  if (sampling == LayerSampling::nearest)
    return 0;
  return DownsampleCache::levelForScale(largerAxisScale(gridToDevice));
}

namespace {

/// Lays `image` (a picture whose pixel (0, 0) lies at `at` on the window's
/// lattice, each of its pixels `span` lattice pixels wide) into the window.
void pasteReduced(QImage& window, const QImage& image, double atX, double atY, double spanX,
                  double spanY) {
  const int bytes = window.format() == QImage::Format_Grayscale8 ? 1 : 4;
  const int w = window.width();
  // Runs of window columns that take consecutive source columns: one copy
  // each, the same on every row.
  struct Run {
    int x, u, length;
  };
  std::vector<Run> runs;
  for (int x = 0; x < w; ++x) {
    const double u = std::floor((x + 0.5 - atX) / spanX);
    if (!(u >= 0 && u < image.width()))
      continue;
    if (!runs.empty() && runs.back().x + runs.back().length == x &&
        runs.back().u + runs.back().length == int(u))
      ++runs.back().length;
    else
      runs.push_back({x, int(u), 1});
  }
  if (runs.empty())
    return;
  std::uint8_t* bits = writablePixels(window);
  const std::size_t rowBytes = std::size_t(window.bytesPerLine());
  forEachRowBand(std::size_t(window.height()), [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const double v = std::floor((double(y) + 0.5 - atY) / spanY);
      if (!(v >= 0 && v < image.height()))
        continue;
      const std::uint8_t* from = image.constScanLine(int(v));
      std::uint8_t* to = bits + y * rowBytes;
      for (const Run& run : runs)
        std::memcpy(to + std::size_t(run.x) * bytes, from + std::size_t(run.u) * bytes,
                    std::size_t(run.length) * bytes);
    }
  });
}

void drawWindow(DrawingContext& context, const std::shared_ptr<const RasterSnapshot>& raster,
                const LayerTransform& placement, BlendKernelMode mode, const PixelImage& mask,
                float maskOutside, float opacity) {
  const RasterSnapshot& s = *raster;
  const QTransform gridToUser = layerPlacementTransform(placement, s.width, s.height);
  const QTransform gridToDevice = gridToUser * context.transform();
  bool invertible = false;
  const QTransform deviceToGrid = gridToDevice.inverted(&invertible);
  if (!invertible)
    return;
  const QRectF visible = deviceToGrid.map(QPolygonF(QRectF(context.clipRect())))
                             .boundingRect()
                             .intersected(QRectF(0, 0, s.width, s.height));
  if (visible.isEmpty() || !std::isfinite(visible.left()) || !std::isfinite(visible.right()))
    return;
  const int level = levelFor(gridToDevice, placement.sampling);
  const int unit = 1 << level;
  const QPoint o = s.alignment;
  // The window's lattice: whole reduced pixels anchored at the alignment.
  const std::int64_t iMin = floorDiv(-o.x(), unit), iMax = ceilDiv(s.width - o.x(), unit);
  const std::int64_t jMin = floorDiv(-o.y(), unit), jMax = ceilDiv(s.height - o.y(), unit);
  const std::int64_t i0 =
      std::max(iMin, std::int64_t(std::floor((visible.left() - o.x()) / unit)) - windowPad);
  const std::int64_t i1 =
      std::min(iMax, std::int64_t(std::ceil((visible.right() - o.x()) / unit)) + windowPad);
  const std::int64_t j0 =
      std::max(jMin, std::int64_t(std::floor((visible.top() - o.y()) / unit)) - windowPad);
  const std::int64_t j1 =
      std::min(jMax, std::int64_t(std::ceil((visible.bottom() - o.y()) / unit)) + windowPad);
  if (i1 <= i0 || j1 <= j0)
    return;
  const std::int64_t windowPixels = (i1 - i0) * (j1 - j0);
  const QRect clip = context.clipRect();
  if (windowPixels > windowLimit && clip.height() > 1) {
    // Bands of whole device rows: every device pixel is drawn by one band,
    // from the same pixels, so bands meet without seams.
    const std::int64_t bands =
        std::min<std::int64_t>((windowPixels + windowLimit - 1) / windowLimit, clip.height());
    const int rows = int((clip.height() + bands - 1) / bands);
    for (int top = clip.top(); top <= clip.bottom(); top += rows) {
      const DrawingStateSaver saver(context);
      context.clipToDeviceRect(QRect(clip.left(), top, clip.width(), rows));
      drawWindow(context, raster, placement, mode, mask, maskOutside, opacity);
    }
    return;
  }
  const QRect windowGrid(int(o.x() + unit * i0), int(o.y() + unit * j0), int(unit * (i1 - i0)),
                         int(unit * (j1 - j0)));
  const QSize windowSize(int(i1 - i0), int(j1 - j0));
  // The window is laid out only when drawn: a picture kept from an earlier
  // drawing of this snapshot by the same map over the same clip
  // (ScaledPictureCache) is blended without it.
  const auto layOut = [raster, level, unit, windowGrid, windowSize] {
    const RasterSnapshot& s = *raster;
    QImage window = makeBitmap(windowSize, s.format());
    window.fill(0);
    if (s.isMask)
      window.fill(int(std::lround(s.fill * 255)));
    if (s.base && !s.base->isNull() && !s.baseRect.isEmpty()) {
      const DownsampleCache::Reduced reduced =
          DownsampleCache::shared().imageAtLevel(*s.base, level);
      QImage base = reduced.image.image();
      if (base.format() != window.format())
        base = convertedInBands(base, window.format());
      if (base.isNull())
        throw ExportError::render();
      // The base's rectangle in window pixels: the whole raster spans
      // width ÷ 2^level window pixels from the window's corner, top row first.
      const QRectF placed =
          mapRasterRect(s, QRectF(s.baseRect),
                        QRectF(-double(windowGrid.x()) / unit, -double(windowGrid.y()) / unit,
                               double(s.width) / unit, double(s.height) / unit));
      // Each reduced base pixel spans 2^L base pixels, stretched over it.
      const double factor = double(1 << reduced.level);
      pasteReduced(window, base, placed.x(), placed.y(), factor * placed.width() / s.base->width(),
                   factor * placed.height() / s.base->height());
    }
    const int bytes = s.isMask ? 1 : 4;
    std::uint8_t* bits = writablePixels(window);
    for (const TiledPiece& piece : TiledPieceCache::shared().pieces(raster, level)) {
      const QRect part = piece.interior.intersected(windowGrid);
      if (part.isEmpty())
        continue;
      const QImage& image = piece.image.image();
      const int wx = (part.x() - windowGrid.x()) / unit;
      const int wy = (part.y() - windowGrid.y()) / unit;
      const int px = (part.x() - piece.region.x()) / unit;
      const int py = (part.y() - piece.region.y()) / unit;
      const int columns = std::min({part.width() / unit, image.width() - px, window.width() - wx});
      const int rows = std::min({part.height() / unit, image.height() - py, window.height() - wy});
      for (int r = 0; r < rows; ++r)
        std::memcpy(bits + std::size_t(wy + r) * std::size_t(window.bytesPerLine()) +
                        std::size_t(wx) * bytes,
                    image.constScanLine(py + r) + std::size_t(px) * bytes,
                    std::size_t(std::max(columns, 0)) * bytes);
    }
    return window;
  };
  const PixelImage window =
      PixelImage::deferred(windowSize.width(), windowSize.height(), s.format(), layOut,
                           [] { throw ExportError::render(); });
  const QTransform windowToUser = QTransform::fromScale(unit, unit) *
                                  QTransform::fromTranslate(windowGrid.x(), windowGrid.y()) *
                                  gridToUser;
  const DrawingStateSaver saver(context);
  if (!mask.isNull())
    context.clipToMask(mask, layerPlacementTransform(placement, mask.width(), mask.height()),
                       placement.sampling, maskOutside);
  // Sampled as the raster's full picture is: a window at its own scale
  // lying off whole device pixels is resampled, not copied.
  context.drawImage(window, windowToUser, placement.sampling, opacity, mode, {},
                    ScaledPictureCache::Name{identityOf(raster), windowGrid}, unit);
}

} // namespace

void drawRaster(DrawingContext& context, const std::shared_ptr<const RasterSnapshot>& raster,
                const LayerTransform& placement, BlendKernelMode mode, const PixelImage& mask,
                float maskOutside, float opacity) {
  if (!raster || raster->width <= 0 || raster->height <= 0 || context.clipRect().isEmpty() ||
      !(opacity > 0) || !(placement.size.width() > 0) || !(placement.size.height() > 0))
    return;
  drawWindow(context, raster, placement, mode, mask, maskOutside, opacity);
}

namespace {

/// Lays the pixels of `image` (RGBA8 premultiplied after conversion) that
/// fall in `area` and `within` into `bitmap`, whose pixel (0, 0) is
/// `area`'s top-left, the image covering `rect` of the grid: 1 : 1 when the
/// sizes agree, else each grid pixel taking the image pixel under its
/// centre. Each pixel laid is the same whatever `within` leaves out.
void layStretched(QImage& bitmap, const QRect& area, const QImage& image, const QRect& rect,
                  const QRect& within) {
  const QRect part = area & rect & within;
  if (part.isEmpty() || image.isNull())
    return;
  constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;
  if (image.size() == rect.size()) {
    // A picture already in the bitmap's format is read in place, not copied first.
    const QRect inImage = part.translated(-rect.topLeft());
    const bool inPlace = image.format() == format;
    const QImage from = inPlace ? image : convertedInBands(image.copy(inImage), format);
    if (from.isNull())
      return;
    const QPoint corner = inPlace ? inImage.topLeft() : QPoint(0, 0);
    for (int y = 0; y < part.height(); ++y)
      std::memcpy(bitmap.scanLine(part.y() - area.y() + y) + std::size_t(part.x() - area.x()) * 4,
                  from.constScanLine(corner.y() + y) + std::size_t(corner.x()) * 4,
                  std::size_t(part.width()) * 4);
    return;
  }
  const auto index = [](int at, int start, int length, int count) {
    const double mapped = std::floor((at - start + 0.5) * count / double(length));
    return std::clamp(int(mapped), 0, count - 1);
  };
  const QImage from = convertedInBands(image, format);
  std::vector<int> columns(std::size_t(part.width()));
  for (int x = 0; x < part.width(); ++x)
    columns[std::size_t(x)] = index(part.x() + x, rect.x(), rect.width(), from.width());
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(
        from.constScanLine(index(y, rect.y(), rect.height(), from.height())));
    auto* out =
        reinterpret_cast<std::uint32_t*>(bitmap.scanLine(y - area.y())) + (part.x() - area.x());
    for (std::size_t x = 0; x < columns.size(); ++x)
      out[x] = in[columns[x]];
  }
}

/// The pixels of a bitmap over `area` (its pixel (0, 0) is `area`'s
/// top-left) that layStretched writes from `patches` whatever lay there:
/// those of the patches laid 1 : 1 from a picture in the bitmap's format.
QRegion laidWhole(const std::vector<BrushPatch>& patches, const QRect& area) {
  QRegion laid;
  for (const BrushPatch& patch : patches) {
    if (patch.image.isNull() || !patch.rect.intersects(area))
      continue;
    const QImage& image = patch.image.image();
    if (image.size() == patch.rect.size() &&
        image.format() == QImage::Format_RGBA8888_Premultiplied)
      laid += (patch.rect & area).translated(-area.topLeft());
  }
  return laid;
}

/// The device pixels a piece interior stands for under an unturned map: its
/// mapped edges rounded to whole pixels, so that neighbouring interiors
/// and the base around them share every pixel exactly once. An edge on the
/// edge of `bounds` (all the pixels drawn) takes the device pixels it
/// partly covers too: nothing lies beyond it to share them with.
QRect snappedDeviceRect(const QTransform& gridToDevice, const QRect& interior,
                        const QRect& bounds) {
  const QRectF mapped = gridToDevice.mapRect(QRectF(interior));
  const int left = interior.left() <= bounds.left() ? int(std::floor(mapped.left()))
                                                    : int(std::lround(mapped.left()));
  const int top = interior.top() <= bounds.top() ? int(std::floor(mapped.top()))
                                                 : int(std::lround(mapped.top()));
  const int right = interior.right() >= bounds.right() ? int(std::ceil(mapped.right()))
                                                       : int(std::lround(mapped.right()));
  const int bottom = interior.bottom() >= bounds.bottom() ? int(std::ceil(mapped.bottom()))
                                                          : int(std::lround(mapped.bottom()));
  return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

/// The device pixels one piece gives their values: `rect`, or with a
/// `plane` (one byte a pixel of `rect`, rows `rect.width()` apart) those
/// of its pixels marked 255.
struct DeviceShare {
  QRect rect;
  std::vector<std::uint8_t> plane;
};

/// Narrows [lo, hi) to the centres c with low ≤ slope × c + offset < high.
void narrowToBand(double& lo, double& hi, double slope, double offset, double low, double high) {
  if (slope > 0) {
    lo = std::max(lo, (low - offset) / slope);
    hi = std::min(hi, (high - offset) / slope);
  } else if (slope < 0) {
    lo = std::max(lo, (high - offset) / slope);
    hi = std::min(hi, (low - offset) / slope);
  } else if (!(offset >= low && offset < high)) {
    hi = lo;
  }
}

/// The device pixels of `clip` whose centres `deviceToGrid` (affine) takes
/// into `area` (grid pixels; its right and bottom edges left out), for a
/// map that turns, skews or mirrors the grid. Every centre is tested by the
/// same sums wherever it is tested, so of two areas that meet along an edge
/// exactly one takes each pixel on it, and the pixels no area takes are
/// left to the rest. The columns each row takes are worked out from the
/// edges, then settled centre by centre, so the cost follows the area's
/// device pixels.
DeviceShare centreShare(const QTransform& gridToDevice, const QTransform& deviceToGrid,
                        const QRectF& area, const QRect& clip) {
  DeviceShare share;
  share.rect = gridToDevice.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1) & clip;
  if (share.rect.isEmpty())
    return share;
  const QRect& rect = share.rect;
  const std::size_t width = std::size_t(rect.width());
  share.plane.assign(width * std::size_t(rect.height()), 0);
  const double a = deviceToGrid.m11(), c = deviceToGrid.m21(), e = deviceToGrid.dx();
  const double b = deviceToGrid.m12(), d = deviceToGrid.m22(), f = deviceToGrid.dy();
  const double left = area.left(), right = area.right();
  const double top = area.top(), bottom = area.bottom();
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const double cy = y + 0.5;
    const double u0 = c * cy + e, v0 = d * cy + f;
    const auto inside = [&](int x) {
      const double cx = x + 0.5;
      const double u = a * cx + u0, v = b * cx + v0;
      return u >= left && u < right && v >= top && v < bottom;
    };
    double lo = -std::numeric_limits<double>::infinity();
    double hi = std::numeric_limits<double>::infinity();
    narrowToBand(lo, hi, a, u0, left, right);
    narrowToBand(lo, hi, b, v0, top, bottom);
    // Centres within a pixel of the worked-out columns are tested: the
    // sums' rounding moves an edge by far less.
    if (!(hi > lo - 2))
      continue;
    const int from =
        int(std::clamp(std::floor(lo - 0.5) - 1, double(rect.left()), double(rect.right()) + 1));
    const int to =
        int(std::clamp(std::ceil(hi - 0.5) + 1, double(rect.left()) - 1, double(rect.right())));
    int first = from;
    while (first <= to && !inside(first))
      ++first;
    if (first > to)
      continue;
    while (first > rect.left() && inside(first - 1))
      --first;
    int end = first + 1;
    while (end <= rect.right() && inside(end))
      ++end;
    std::memset(share.plane.data() + std::size_t(y - rect.y()) * width +
                    std::size_t(first - rect.x()),
                255, std::size_t(end - first));
  }
  return share;
}

/// The maps of a stroke's grid placed by `placement` into user space, onto
/// the device and back, and whether the grid is drawn turned: off the
/// device's axes or mirrored, when its pieces cannot meet the rest on whole
/// device pixels and share them by their centres instead. None for a map
/// that cannot be inverted or is not affine.
struct GridMaps {
  QTransform toUser;
  QTransform toDevice;
  QTransform toGrid;
  bool turned = false;
};

bool isUpright(const QTransform& t) {
  return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
}

std::optional<GridMaps> gridMaps(const DrawingContext& context, QSize grid,
                                 const LayerTransform& placement) {
  GridMaps maps;
  maps.toUser = layerPlacementTransform(placement, grid.width(), grid.height());
  maps.toDevice = maps.toUser * context.transform();
  if (maps.toDevice.type() == QTransform::TxProject)
    return std::nullopt;
  bool invertible = false;
  maps.toGrid = maps.toDevice.inverted(&invertible);
  const auto finite = [](const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
  };
  if (!invertible || !finite(maps.toDevice) || !finite(maps.toGrid))
    return std::nullopt;
  maps.turned = !isUpright(maps.toUser) || !isUpright(maps.toDevice);
  return maps;
}

/// The device pixels each of `pieces` gives their values within `clip`.
/// Unturned, its interior's device rectangle (snappedDeviceRect); turned,
/// the pixels whose centres lie in its interior, an interior edge on the
/// edge of `bounds` pushed out by `margin` (grid pixels): nothing lies
/// beyond it to share them with, and the piece holds what the resampler
/// reaches there.
std::vector<DeviceShare> sharesOf(const std::vector<TiledPiece>& pieces, const GridMaps& maps,
                                  const QRect& bounds, int margin, const QRect& clip) {
  std::vector<DeviceShare> shares;
  shares.reserve(pieces.size());
  for (const TiledPiece& piece : pieces) {
    if (!maps.turned) {
      shares.push_back({snappedDeviceRect(maps.toDevice, piece.interior, bounds) & clip, {}});
      continue;
    }
    const QRect& inner = piece.interior;
    const QRectF area(
        QPointF(inner.left() <= bounds.left() ? inner.left() - margin : inner.left(),
                inner.top() <= bounds.top() ? inner.top() - margin : inner.top()),
        QPointF(inner.right() >= bounds.right() ? inner.right() + 1 + margin : inner.right() + 1,
                inner.bottom() >= bounds.bottom() ? inner.bottom() + 1 + margin
                                                  : inner.bottom() + 1));
    shares.push_back(centreShare(maps.toDevice, maps.toGrid, area, clip));
  }
  return shares;
}

/// The context clipped to everything in `clip` that none of `shares`
/// takes, so what is drawn next fills the rest. Returns whether the shares
/// take the whole clip, when nothing is left to draw outside.
bool clipOutsideShares(DrawingContext& context, const std::vector<DeviceShare>& shares,
                       const QRect& clip) {
  if (shares.empty())
    return false;
  const std::size_t width = std::size_t(clip.width());
  std::vector<std::uint8_t> plane(width * std::size_t(clip.height()), 255);
  for (const DeviceShare& share : shares) {
    const QRect& rect = share.rect;
    if (rect.isEmpty())
      continue;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      std::uint8_t* row =
          plane.data() + std::size_t(y - clip.y()) * width + std::size_t(rect.x() - clip.x());
      if (share.plane.empty()) {
        std::memset(row, 0, std::size_t(rect.width()));
        continue;
      }
      const std::uint8_t* taken =
          share.plane.data() + std::size_t(y - rect.y()) * std::size_t(rect.width());
      for (int x = 0; x < rect.width(); ++x)
        row[x] &= std::uint8_t(~taken[x]);
    }
  }
  if (std::all_of(plane.begin(), plane.end(), [](std::uint8_t v) { return v == 0; }))
    return true;
  context.clipToCoverage(plane.data(), width, clip);
  return false;
}

/// What a piece is made from, in numbers: the pictures' names, the
/// rectangles and the level. Pieces of equal recipes hold equal pixels.
using PieceRecipe = std::vector<std::uint64_t>;

struct RecipeHash {
  std::size_t operator()(const PieceRecipe& recipe) const {
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::uint64_t value : recipe)
      hash = (hash ^ value) * 1099511628211ull;
    return std::size_t(hash);
  }
};

void addRect(PieceRecipe& recipe, const QRect& rect) {
  for (const int value : {rect.x(), rect.y(), rect.width(), rect.height()})
    recipe.push_back(std::uint64_t(std::int64_t(value)));
}

/// Pieces kept from earlier drawings by their recipes, so that a stroke's
/// frames make anew only the cells its latest dabs changed, and the
/// pictures resampled from the others (ScaledPictureCache, named by the
/// pieces' images) are found again. Past a budget of pixels the piece used
/// longest ago goes first. Safe on any thread.
class KeptPieces {
public:
  static KeptPieces& shared() {
    static KeptPieces kept;
    return kept;
  }

  std::optional<TiledPiece> find(const PieceRecipe& recipe) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(recipe);
    if (found == entries_.end())
      return std::nullopt;
    order_.splice(order_.end(), order_, found->second.place);
    return found->second.piece;
  }

  void store(const PieceRecipe& recipe, const TiledPiece& piece) {
    const std::int64_t pixels = std::int64_t(piece.image.width()) * piece.image.height();
    if (pixels > budget)
      return;
    std::lock_guard guard(lock_);
    auto [it, added] = entries_.try_emplace(recipe);
    if (added) {
      try {
        order_.push_back(&it->first);
      } catch (...) {
        entries_.erase(it);
        throw;
      }
      it->second.place = std::prev(order_.end());
    } else {
      pixels_ -= it->second.pixels;
      order_.splice(order_.end(), order_, it->second.place);
    }
    it->second.piece = piece;
    it->second.pixels = pixels;
    pixels_ += pixels;
    // The piece just stored is last in the order: the first is another.
    while (pixels_ > budget && entries_.size() > 1) {
      const auto oldest = entries_.find(*order_.front());
      pixels_ -= oldest->second.pixels;
      order_.pop_front();
      entries_.erase(oldest);
    }
  }

  /// The recipe of the piece last made or found for the cell laid out as
  /// `layout` (its recipe but for the patches' names), with the patches'
  /// pictures it was made from; none when no piece of that cell is known.
  std::optional<std::pair<PieceRecipe, std::vector<PixelImage>>>
  lastOfCell(const PieceRecipe& layout) {
    std::lock_guard guard(lock_);
    const auto found = cells_.find(layout);
    if (found == cells_.end())
      return std::nullopt;
    found->second.used = ++clock_;
    return std::pair{found->second.recipe, found->second.patches};
  }

  /// Remembers that the cell laid out as `layout` last held the piece of
  /// `recipe`, made from `patches`. Only the cells used last are
  /// remembered, so that few superseded patch pictures stay alive.
  void rememberCell(const PieceRecipe& layout, const PieceRecipe& recipe,
                    std::vector<PixelImage> patches) {
    std::lock_guard guard(lock_);
    Cell& cell = cells_[layout];
    cell = Cell{recipe, std::move(patches), ++clock_};
    while (cells_.size() > cellLimit) {
      auto oldest = cells_.begin();
      for (auto it = cells_.begin(); it != cells_.end(); ++it)
        if (it->second.used < oldest->second.used)
          oldest = it;
      cells_.erase(oldest);
    }
  }

private:
  /// A kept piece, with its place in `order_`.
  struct Entry {
    TiledPiece piece;
    std::int64_t pixels = 0;
    std::list<const PieceRecipe*>::iterator place;
  };
  struct Cell {
    PieceRecipe recipe;
    std::vector<PixelImage> patches;
    std::uint64_t used = 0;
  };
  static constexpr std::int64_t budget = 4'000'000;
  static constexpr std::size_t cellLimit = 48;
  std::mutex lock_;
  std::unordered_map<PieceRecipe, Entry, RecipeHash> entries_;
  /// The recipes of `entries_` (their keys, which stay put), the one used
  /// longest ago first: the piece to drop is found without a search.
  std::list<const PieceRecipe*> order_;
  std::unordered_map<PieceRecipe, Cell, RecipeHash> cells_;
  std::uint64_t clock_ = 0;
  std::int64_t pixels_ = 0;
};

/// `before` and `after`, two pictures of the patch over `rect`, lay the
/// same pixels over the grid pixels `reach`.
bool samePixelsWithin(const PixelImage& before, const PixelImage& after, const QRect& rect,
                      const QRect& reach) {
  if (before.serial() == after.serial())
    return true;
  if (before.isNull() || after.isNull())
    return before.isNull() == after.isNull();
  const QImage& a = before.image();
  const QImage& b = after.image();
  if (a.format() != b.format() || a.size() != b.size() || a.depth() % 8 != 0)
    return false;
  // A picture stretched over its rectangle is compared whole.
  QRect part(QPoint(0, 0), a.size());
  if (a.size() == rect.size())
    part = (rect & reach).translated(-rect.topLeft());
  if (part.isEmpty())
    return true;
  const std::size_t bytes = std::size_t(part.width()) * std::size_t(a.depth() / 8);
  const std::size_t offset = std::size_t(part.x()) * std::size_t(a.depth() / 8);
  for (int y = part.top(); y <= part.bottom(); ++y)
    if (std::memcmp(a.constScanLine(y) + offset, b.constScanLine(y) + offset, bytes) != 0)
      return false;
  return true;
}

/// Whether pixel `x` of two rows of `pixel`-byte pixels holds the same bytes:
/// a word compared at once for the 4-byte colour and the 1-byte grey pixels.
inline bool samePixelAt(const std::uint8_t* p, const std::uint8_t* q, std::size_t pixel, int x) {
  const std::size_t at = std::size_t(x) * pixel;
  if (pixel == 4) {
    std::uint32_t a = 0, b = 0;
    std::memcpy(&a, p + at, 4);
    std::memcpy(&b, q + at, 4);
    return a == b;
  }
  if (pixel == 1)
    return p[at] == q[at];
  return std::memcmp(p + at, q + at, pixel) == 0;
}

/// The bounding rectangle (grid pixels) of the pixels within `reach` where
/// `before` and `after`, two pictures of the patch over `rect`, differ: the
/// whole of `rect` within `reach` when a picture is stretched over its
/// rectangle or the two are not alike, and as soon as the pixels found
/// span more than `most` pixels (the caller then has no use for the rest).
QRect differingWithin(const PixelImage& before, const PixelImage& after, const QRect& rect,
                      const QRect& reach, std::int64_t most) {
  const QRect all = rect & reach;
  if (before.serial() == after.serial() || all.isEmpty())
    return {};
  if (before.isNull() || after.isNull())
    return all;
  const QImage& a = before.image();
  const QImage& b = after.image();
  if (a.format() != b.format() || a.size() != b.size() || a.size() != rect.size() ||
      a.depth() % 8 != 0)
    return all;
  const QRect part = all.translated(-rect.topLeft());
  const std::size_t pixel = std::size_t(a.depth() / 8);
  int left = part.right() + 1, right = part.left() - 1, top = -1, bottom = -1;
  for (int y = part.top(); y <= part.bottom(); ++y) {
    const std::uint8_t* p = a.constScanLine(y) + std::size_t(part.left()) * pixel;
    const std::uint8_t* q = b.constScanLine(y) + std::size_t(part.left()) * pixel;
    const std::size_t bytes = std::size_t(part.width()) * pixel;
    if (std::memcmp(p, q, bytes) == 0)
      continue;
    if (top < 0)
      top = y;
    bottom = y;
    // The row's first and last differing pixels, looked for only where they
    // would widen what was found.
    const auto samePixel = [p, q, pixel](int x) { return samePixelAt(p, q, pixel, x); };
    int x = 0;
    while (part.left() + x < left && samePixel(x))
      ++x;
    left = std::min(left, part.left() + x);
    x = part.width() - 1;
    while (part.left() + x > right && samePixel(x))
      --x;
    right = std::max(right, part.left() + x);
    if (std::int64_t(right - left + 1) * (bottom - top + 1) > most)
      return all;
  }
  if (top < 0)
    return {};
  return QRect(QPoint(left, top), QPoint(right, bottom)).translated(rect.topLeft());
}

/// The colour pixels `content` lays over `rect` (grid pixels, whole units of
/// `level` from the grid's origin), halved `level` times as renderPiece
/// halves a piece, with what lies past the picture's halved extent cleared.
/// Throws ExportError::render or std::bad_alloc when a bitmap cannot be had;
/// none when the halving fails.
std::optional<PixelImage> halvedArea(const QRect& rect, int level, const QRect& picture,
                                     const std::function<void(QImage&, const QRect&)>& content) {
  QImage bitmap = makeBitmap(rect.size(), QImage::Format_RGBA8888_Premultiplied);
  bitmap.fill(0);
  content(bitmap, rect);
  PixelImage image(std::move(bitmap));
  const QPoint at = picture.topLeft();
  std::int64_t extentX = picture.width(), extentY = picture.height();
  for (int i = 1; i <= level; ++i) {
    std::optional<PixelImage> half = DownsampleCache::halve(image);
    if (!half)
      return std::nullopt;
    extentX = (extentX + 1) / 2;
    extentY = (extentY + 1) / 2;
    image = clearedPastExtent(*half, rect.topLeft() - at, i, extentX, extentY);
  }
  return image;
}

/// `kept` (a colour piece over `area`, whole units of `level`) with its
/// pixels over `zone` taken from `halved`, the halving of `rect`; none when
/// the zone does not lie within both.
std::optional<TiledPiece> withZoneFrom(const TiledPiece& kept, const QRect& zone, int unit,
                                       const PixelImage& halved, const QRect& rect) {
  const QRect& area = kept.region;
  QImage laid = kept.image.image().copy();
  if (laid.isNull() || laid.format() != QImage::Format_RGBA8888_Premultiplied)
    return std::nullopt;
  const QImage& part = halved.image();
  const int width = zone.width() / unit;
  const int rows = zone.height() / unit;
  const QPoint from = (zone.topLeft() - rect.topLeft()) / unit;
  const QPoint into = (zone.topLeft() - area.topLeft()) / unit;
  if (from.x() < 0 || from.y() < 0 || into.x() < 0 || into.y() < 0 ||
      from.x() + width > part.width() || into.x() + width > laid.width() ||
      from.y() + rows > part.height() || into.y() + rows > laid.height())
    return std::nullopt;
  for (int y = 0; y < rows; ++y)
    std::memcpy(laid.scanLine(into.y() + y) + std::size_t(into.x()) * 4,
                part.constScanLine(from.y() + y) + std::size_t(from.x()) * 4,
                std::size_t(width) * 4);
  return TiledPiece{kept.interior, kept.region, PixelImage(std::move(laid))};
}

/// `kept`, a colour piece of `level` rendered as renderPiece renders it,
/// brought up to date with a change of its content over `changed` (grid
/// pixels) alone: the part of the piece's area within the halvings' reach
/// of the change is rendered again with that reach around it, halved on
/// the same grid and laid into a copy of the piece, so that it holds what
/// renderPiece would make now. None when that part is over half the piece
/// (the piece is then made whole) or a bitmap cannot be had.
std::optional<TiledPiece>
repaintedPiece(const TiledPiece& kept, const QRect& changed, int margin, int unit, QPoint origin,
               int level, const QRect& picture,
               const std::function<void(QImage&, const QRect&)>& content) {
  const QRect& area = kept.region;
  // A halving reads three pixels of its result's level on either side
  // (Lanczos-3 at half): the halved pixels a change moves lie within 6
  // pixels of the last level around it, and those are made from the
  // pixels within 6 more.
  const int reached = level > 0 ? margin / 2 : 0;
  const QRect zone =
      snapOutward(changed.adjusted(-reached, -reached, reached, reached), unit, origin) & area;
  if (zone.isEmpty())
    return kept;
  const QRect redo =
      snapOutward(changed.adjusted(-2 * reached, -2 * reached, 2 * reached, 2 * reached), unit,
                  origin) &
      area;
  if (2 * std::int64_t(redo.width()) * redo.height() > std::int64_t(area.width()) * area.height())
    return std::nullopt;
  try {
    const std::optional<PixelImage> image = halvedArea(redo, level, picture, content);
    if (!image)
      return std::nullopt;
    return withZoneFrom(kept, zone, unit, *image, redo);
  } catch (const ExportError&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

/// A colour cell whose piece renderCells makes again: its slot among the
/// pieces, its part of the grid and its area (renderPiece), the recipe and
/// layout it is kept under with the patches' pictures, and the piece made
/// before over the same area, if any, with the grid pixels where the
/// patches changed since.
struct CellToMake {
  std::size_t slot = 0;
  QRect part;
  QRect area;
  PieceRecipe recipe;
  PieceRecipe layout;
  std::vector<PixelImage> pictures;
  std::optional<TiledPiece> previous;
  QRect changed;
};

/// Makes the pieces of `cells` into their slots of `inOrder`, each holding what
/// renderPiece makes of it now. A cell made before gets again only the
/// pixels its change reaches (repaintedPiece); one not made before is made
/// whole. The pixels they need are rendered and halved once for all of
/// them, as one rectangle around them, when that renders no more pixels
/// than making them apart would: the cells a large dab covers then share
/// one halving rather than each halving its own margin. Each piece's
/// pixels within the halvings' reach of its interior are those of the
/// whole picture's halving either way.
void makeColourCells(std::vector<CellToMake>& cells,
                     std::vector<std::optional<TiledPiece>>& inOrder, int margin, int level,
                     QPoint origin, const QRect& bounds, const QRect& picture,
                     const std::function<void(QImage&, const QRect&)>& content) {
  if (cells.empty())
    return;
  const int unit = 1 << level;
  const int reached = level > 0 ? margin / 2 : 0;
  const auto pixelsOf = [](const QRect& rect) {
    return rect.isEmpty() ? std::int64_t(0) : std::int64_t(rect.width()) * rect.height();
  };
  // What each cell needs rendered (its zone: the pixels it takes), and
  // what making it apart would render.
  std::vector<QRect> zones(cells.size());
  QRect shared;
  std::int64_t apart = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellToMake& cell = cells[i];
    QRect needed = cell.area;
    std::int64_t alone = pixelsOf(cell.area);
    if (cell.previous) {
      const QRect& c = cell.changed;
      zones[i] =
          snapOutward(c.adjusted(-reached, -reached, reached, reached), unit, origin) & cell.area;
      needed = zones[i].isEmpty()
                   ? QRect()
                   : snapOutward(c.adjusted(-2 * reached, -2 * reached, 2 * reached, 2 * reached),
                                 unit, origin) &
                         cell.area;
      if (2 * pixelsOf(needed) <= alone)
        alone = pixelsOf(needed);
    }
    shared |= needed;
    apart += needed.isEmpty() ? 0 : alone;
  }
  std::optional<PixelImage> halved;
  if (!shared.isEmpty() && pixelsOf(shared) <= apart && pixelsOf(shared) <= pieceLimit) {
    try {
      halved = halvedArea(shared, level, picture, content);
    } catch (const ExportError&) {
    } catch (const std::bad_alloc&) {
    }
  }
  KeptPieces& kept = KeptPieces::shared();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    CellToMake& cell = cells[i];
    std::optional<TiledPiece> piece;
    if (cell.previous && zones[i].isEmpty()) {
      piece = cell.previous;
    } else if (halved) {
      if (cell.previous) {
        piece = withZoneFrom(*cell.previous, zones[i], unit, *halved, shared);
      } else if (!(cell.part & cell.area).isEmpty()) {
        const QImage whole = halved->image().copy(
            QRect((cell.area.topLeft() - shared.topLeft()) / unit, cell.area.size() / unit));
        if (!whole.isNull())
          piece = TiledPiece{cell.part & cell.area, cell.area, PixelImage(whole)};
      }
      if (piece && cells.size() > 1)
        ++piecesMadeTogetherCount;
    }
    if (!piece && cell.previous)
      piece = repaintedPiece(*cell.previous, cell.changed, margin, unit, origin, level, picture,
                             content);
    const bool fromPrevious = piece && cell.previous;
    if (!piece)
      piece = renderPiece(cell.part, margin, unit, origin, bounds, level, false, picture, content);
    if (!piece)
      continue;
    if (fromPrevious)
      ++repaintedPieceCount;
    kept.store(cell.recipe, *piece);
    kept.rememberCell(cell.layout, cell.recipe, std::move(cell.pictures));
    inOrder[cell.slot] = std::move(piece);
  }
}

/// The pieces of the 256-pixel cells around `patches` (grid pixels) that
/// `visible` (the grid pixels the clip shows) reaches, each filled by
/// `content` and halved to `level` on the grid anchored at `origin`,
/// within `bounds` (renderPiece). A piece stands only for the part of its
/// cell around what the clip shows. One made before from the same `source`
/// (the names of what `content` lays beneath the patches) and the same
/// patches around it is taken as it was kept, and marked in `reused`. A
/// piece that cannot be made is left out.
std::vector<TiledPiece> renderCells(const std::vector<BrushPatch>& patches, const QRect& within,
                                    const QRectF& visible, int level, QPoint origin,
                                    const QRect& bounds, bool mask, const QRect& picture,
                                    const PieceRecipe& source,
                                    const std::function<void(QImage&, const QRect&)>& content,
                                    std::vector<bool>& reused) {
  const int unit = 1 << level;
  const int margin = marginForLevel(level);
  std::vector<QRect> rects;
  rects.reserve(patches.size());
  for (const BrushPatch& patch : patches)
    if (const QRect rect = within.isNull() ? patch.rect : patch.rect & within; !rect.isEmpty())
      rects.push_back(rect);
  const QRectF around = visible.adjusted(-2 * unit, -2 * unit, 2 * unit, 2 * unit);
  const std::vector<QRect> regions = dirtyRegions(rects, around, margin, 256, unit, origin);
  const QRect shown = snapOutward(around.toAlignedRect(), unit, origin);
  // Each region's piece in order, once known, and whether it was reused.
  std::vector<std::optional<TiledPiece>> inOrder;
  std::vector<bool> pieceReused;
  inOrder.reserve(regions.size());
  pieceReused.reserve(regions.size());
  // The colour cells to make again, made once every region is known.
  std::vector<CellToMake> toMake;
  for (const QRect& region : regions) {
    const QRect part = region & shown;
    if (part.isEmpty())
      continue;
    // The piece's pixels come from the area its margin reaches (rounded
    // out to whole units): the patches there name its content.
    PieceRecipe recipe = source;
    recipe.insert(recipe.end(), {std::uint64_t(level), std::uint64_t(mask)});
    const QRect reach = part.adjusted(-margin - unit, -margin - unit, margin + unit, margin + unit);
    // The bounds and the picture's edges count only where the piece
    // reaches them: a frame that grows far from it leaves it as it was.
    for (const QRect& rect : {QRect(origin, QSize(1, 1)), bounds & reach, picture & reach, part})
      addRect(recipe, rect);
    // The halvings' extents, measured from the picture's corner, where
    // they fall within the piece.
    for (int i = 1; i <= level; ++i) {
      const std::int64_t step = std::int64_t(1) << i;
      const std::int64_t endX = picture.x() + ceilDiv(picture.width(), step) * step;
      const std::int64_t endY = picture.y() + ceilDiv(picture.height(), step) * step;
      recipe.push_back(std::uint64_t(std::min<std::int64_t>(endX, reach.right() + 1)));
      recipe.push_back(std::uint64_t(std::min<std::int64_t>(endY, reach.bottom() + 1)));
      recipe.push_back(std::uint64_t(std::max<std::int64_t>(picture.x(), reach.left())));
      recipe.push_back(std::uint64_t(std::max<std::int64_t>(picture.y(), reach.top())));
    }
    std::vector<const BrushPatch*> within;
    for (const BrushPatch& patch : patches)
      if (patch.rect.intersects(reach)) {
        addRect(recipe, patch.rect);
        within.push_back(&patch);
      }
    // The cell's layout: the recipe but for the patches' names.
    const PieceRecipe layout = recipe;
    std::vector<PixelImage> pictures;
    pictures.reserve(within.size());
    for (const BrushPatch* patch : within) {
      recipe.push_back(patch->image.serial());
      pictures.push_back(patch->image);
    }
    KeptPieces& kept = KeptPieces::shared();
    if (std::optional<TiledPiece> found = kept.find(recipe)) {
      inOrder.push_back(std::move(*found));
      pieceReused.push_back(true);
      continue;
    }
    const QRect area =
        snapOutward(part.adjusted(-margin, -margin, margin, margin), unit, origin) & bounds;
    std::optional<TiledPiece> previous;
    QRect changed;
    // A patch repainted only beyond the cell's reach (a dab in the next
    // cell) leaves the piece made before as it was.
    if (const auto last = kept.lastOfCell(layout); last && last->second.size() == within.size()) {
      bool same = true;
      for (std::size_t i = 0; i < within.size() && same; ++i)
        same = samePixelsWithin(last->second[i], within[i]->image, within[i]->rect, reach);
      if (same)
        if (std::optional<TiledPiece> found = kept.find(last->first)) {
          kept.store(recipe, *found);
          kept.rememberCell(layout, recipe, std::move(pictures));
          inOrder.push_back(std::move(*found));
          pieceReused.push_back(true);
          continue;
        }
      // A dab that repainted a part of the cell: that part alone is made
      // again and halved, laid into the piece made before.
      if (!mask)
        if (std::optional<TiledPiece> found = kept.find(last->first);
            found && found->region == area) {
          const std::int64_t all = std::int64_t(area.width()) * area.height();
          for (std::size_t i = 0; i < within.size(); ++i)
            changed |= differingWithin(last->second[i], within[i]->image, within[i]->rect,
                                       found->region, all);
          previous = std::move(found);
        }
    }
    if (!mask) {
      toMake.push_back({inOrder.size(), part, area, std::move(recipe), layout, std::move(pictures),
                        std::move(previous), changed});
      inOrder.emplace_back();
      pieceReused.push_back(false);
      continue;
    }
    if (std::optional<TiledPiece> piece =
            renderPiece(part, margin, unit, origin, bounds, level, mask, picture, content)) {
      kept.store(recipe, *piece);
      kept.rememberCell(layout, recipe, std::move(pictures));
      inOrder.push_back(std::move(*piece));
    } else {
      inOrder.emplace_back();
    }
    pieceReused.push_back(false);
  }
  makeColourCells(toMake, inOrder, margin, level, origin, bounds, picture, content);
  std::vector<TiledPiece> pieces;
  pieces.reserve(inOrder.size());
  reused.clear();
  for (std::size_t i = 0; i < inOrder.size(); ++i)
    if (inOrder[i]) {
      pieces.push_back(std::move(*inOrder[i]));
      reused.push_back(pieceReused[i]);
    }
  return pieces;
}

/// Sets a context's picture cache aside while it lives: nothing drawn is kept.
class PicturesSetAside {
public:
  explicit PicturesSetAside(DrawingContext& context)
      : context_(context), kept_(context.pictureCache()) {
    context_.setPictureCache(nullptr);
  }
  ~PicturesSetAside() { context_.setPictureCache(kept_); }
  PicturesSetAside(const PicturesSetAside&) = delete;
  PicturesSetAside& operator=(const PicturesSetAside&) = delete;

private:
  DrawingContext& context_;
  ScaledPictureCache* kept_;
};

/// Runs `draw` for each of `pieces` (of `level`) with the context clipped
/// to the device pixels of its share in `shares`, handing it the map of the
/// piece's pixels into user space. What is drawn from a piece made afresh
/// is not kept (ScaledPictureCache): a piece that changes with each dab
/// would only crowd the pictures kept. A piece `reused` from an earlier
/// drawing is drawn with the context's picture cache, so the picture kept
/// from it is blended again.
void drawEachPiece(DrawingContext& context, const std::vector<TiledPiece>& pieces,
                   const std::vector<bool>& reused, const std::vector<DeviceShare>& shares,
                   int level, const QTransform& gridToUser,
                   const std::function<void(const TiledPiece&, const QTransform&)>& draw) {
  const int unit = 1 << level;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const DeviceShare& share = shares[i];
    if (share.rect.isEmpty())
      continue;
    std::optional<PicturesSetAside> keepingNothing;
    if (!reused[i])
      keepingNothing.emplace(context);
    const DrawingStateSaver pieceSaver(context);
    if (share.plane.empty())
      context.clipToDeviceRect(share.rect);
    else
      context.clipToCoverage(share.plane.data(), std::size_t(share.rect.width()), share.rect);
    const TiledPiece& piece = pieces[i];
    draw(piece, QTransform::fromScale(unit, unit) *
                    QTransform::fromTranslate(piece.region.x(), piece.region.y()) * gridToUser);
  }
}

} // namespace

bool drawLayer(DrawingContext& context, QSize grid, const std::vector<BrushPatch>& patches,
               const PixelImage& base, const std::shared_ptr<const RasterSnapshot>& raster,
               const QRect& sourceRect, const LayerTransform& gridPlacement, BlendKernelMode mode,
               const PixelImage& mask, float maskOutside, float opacity) {
  if (grid.width() < 1 || grid.height() < 1 || !(gridPlacement.size.width() > 0) ||
      !(gridPlacement.size.height() > 0))
    return true;
  const std::optional<GridMaps> maps = gridMaps(context, grid, gridPlacement);
  if (!maps)
    return false;
  const QTransform& gridToUser = maps->toUser;
  const QTransform& gridToDevice = maps->toDevice;
  const QRect clip = context.clipRect();
  if (clip.isEmpty() || !(opacity > 0))
    return true;
  const QRectF visible = maps->toGrid.mapRect(QRectF(clip));
  const int level = levelFor(gridToDevice, gridPlacement.sampling);
  const int unit = 1 << level;
  // The pieces halve on the grid the base's reduced copies halve on.
  const bool fromRaster =
      raster && raster->width == base.width() && raster->height == base.height();
  // The base is drawn as the committed layer is, a snapshot drawn in
  // windows: a plain picture becomes a snapshot of itself alone. Turned
  // over a base set inside the grid, it is framed as the commit frames the
  // layer, so that it reaches the device pixels the committed layer's
  // drawing reaches around its edges, and no others.
  const bool laidOut = fromRaster || (!base.isNull() && base.width() == sourceRect.width() &&
                                      base.height() == sourceRect.height());
  const QRect gridRect(QPoint(0, 0), grid);
  // A base set inside the grid is committed framed by what the stroke
  // painted around it, and halved as that picture: the base is drawn so
  // framed (with the spill of its edges inside the frame) and the pieces
  // are made as the committed picture's are, within the frame.
  const bool framed = sourceRect != gridRect && (maps->turned || level > 0);
  if (framed && !laidOut && !base.isNull())
    return false;
  const std::optional<QRect> frame =
      framed ? std::optional<QRect>(committedFrame(patches, !base.isNull(), sourceRect))
             : std::nullopt;
  std::shared_ptr<const RasterSnapshot> baseRaster = fromRaster && !frame ? raster : nullptr;
  if (!baseRaster && laidOut)
    baseRaster =
        framedSnapshot(base, fromRaster ? raster : nullptr, sourceRect, frame.value_or(sourceRect));
  // A picture stretched over its rectangle is halved at its own size.
  if (level > 0 && !baseRaster && !base.isNull())
    return false;
  const QPoint origin = sourceRect.topLeft() + (fromRaster ? raster->alignment : QPoint());
  QRect reach(QPoint(0, 0), grid);
  for (const BrushPatch& patch : patches)
    reach |= patch.rect;
  const QRect bounds = snapOutward(frame ? *frame : reach, unit, origin);
  // Framed, the pieces are made as the committed picture's are: within the
  // frame, halved up to its extent and no further.
  const QRect picture = frame ? *frame : gridRect;
  // The pieces are laid out from the raster or the picture under the patches.
  PieceRecipe source = {fromRaster ? identityOf(raster) : 0, base.serial()};
  addRect(source, sourceRect);
  std::vector<bool> reused;
  const std::vector<TiledPiece> pieces = renderCells(
      patches, frame.value_or(QRect()), visible, level, origin, bounds, false, picture, source,
      [&](QImage& bitmap, const QRect& area) {
        if (fromRaster && !sourceRect.isEmpty()) {
          const QRect inside = (area & sourceRect).translated(-area.topLeft());
          const QRectF placed(sourceRect.translated(-area.topLeft()));
          // The snapshot goes only where no patch lays its pixels over it.
          if (!inside.isEmpty() && bitmap.format() == raster->format()) {
            for (const QRect& part : QRegion(inside).subtracted(laidWhole(patches, area)))
              raster->draw(bitmap, placed, part);
          } else if (!inside.isEmpty()) {
            raster->draw(bitmap, placed, inside);
          }
        } else if (!base.isNull()) {
          const QImage& picture = base.image();
          if (picture.size() != sourceRect.size()) {
            layStretched(bitmap, area, picture, sourceRect, area);
          } else {
            // A base laid 1 : 1 goes only where no patch lays its pixels over it.
            const QRegion bare = QRegion((area & sourceRect).translated(-area.topLeft()))
                                     .subtracted(laidWhole(patches, area));
            for (const QRect& part : bare)
              layStretched(bitmap, area, picture, sourceRect, part.translated(area.topLeft()));
          }
        }
        for (const BrushPatch& patch : patches)
          if (patch.rect.intersects(area) && !patch.image.isNull())
            layStretched(bitmap, area, patch.image.image(), patch.rect, area);
      },
      reused);
  const DrawingStateSaver saver(context);
  if (!mask.isNull())
    context.clipToMask(mask, layerPlacementTransform(gridPlacement, mask.width(), mask.height()),
                       gridPlacement.sampling, maskOutside);
  const std::vector<DeviceShare> shares =
      sharesOf(pieces, *maps, bounds, marginForLevel(level), clip);
  // The base everywhere but under the pieces.
  {
    const DrawingStateSaver baseSaver(context);
    const bool covered = clipOutsideShares(context, shares, clip);
    LayerTransform basePlacement = gridPlacement;
    if (isUpright(gridToUser)) {
      // Under an unturned map the base's placement is the rectangle its
      // source rectangle (or its frame) takes in user space.
      const QRectF baseRect = gridToUser.mapRect(QRectF(frame && baseRaster ? *frame : sourceRect));
      basePlacement = LayerTransform();
      basePlacement.origin = baseRect.topLeft();
      basePlacement.size = baseRect.size();
      basePlacement.sampling = gridPlacement.sampling;
    } else if (sourceRect != gridRect) {
      // Turned, the placement whose unit square the image in user space of
      // the base's frame (or of the source rectangle) is.
      const QRect placed = frame && baseRaster ? *frame : sourceRect;
      basePlacement = LayerTransform::fromUnitAffine(
          QTransform::fromScale(placed.width(), placed.height()) *
              QTransform::fromTranslate(placed.x(), placed.y()) * gridToUser,
          gridPlacement);
    }
    if (!covered && !sourceRect.isEmpty()) {
      if (baseRaster)
        drawRaster(context, baseRaster, basePlacement, mode, PixelImage(), 0, opacity);
      else if (!base.isNull())
        context.drawImage(base, layerPlacementTransform(basePlacement, base.width(), base.height()),
                          basePlacement.sampling, opacity, mode);
    }
  }
  // Turned, the committed layer's drawing touches no device pixel beyond
  // the image of its frame out to whole reduced pixels (the window it is
  // drawn from ends there): nor do the pieces.
  if (frame && maps->turned)
    context.clipToDeviceRect(touchedDeviceRect(gridToDevice, bounds));
  drawEachPiece(context, pieces, reused, shares, level, gridToUser,
                [&](const TiledPiece& piece, const QTransform& pieceToUser) {
                  context.drawImage(piece.image, pieceToUser, gridPlacement.sampling, opacity, mode,
                                    {}, std::nullopt, unit);
                });
  return true;
}

namespace {

/// Copies the grey pixels of `image` lying 1 : 1 over `rect` of the grid
/// that fall in `area` into `bitmap`, whose pixel (0, 0) is grid pixel `corner`.
void layGreyInPlace(QImage& bitmap, const QRect& area, QPoint corner, const QImage& image,
                    const QRect& rect) {
  const QRect part = area & rect & QRect(rect.topLeft(), image.size());
  if (part.isEmpty())
    return;
  const QImage from = image.format() == QImage::Format_Grayscale8
                          ? image
                          : image.convertToFormat(QImage::Format_Grayscale8);
  if (from.isNull())
    throw ExportError::render();
  for (int y = part.top(); y <= part.bottom(); ++y)
    std::memcpy(bitmap.scanLine(y - corner.y()) + (part.x() - corner.x()),
                from.constScanLine(y - rect.y()) + (part.x() - rect.x()),
                std::size_t(part.width()));
}

/// The level the DownsampleCache delivers for a `size` picture asked for
/// at `level`: its halvings stop at 1 × 1.
int deliveredLevel(QSize size, int level) {
  int delivered = 0;
  for (; delivered < level && (size.width() > 1 || size.height() > 1); ++delivered)
    size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
  return delivered;
}

/// The rectangle (grid pixels) a mask stroke's commit gives the mask: the
/// stored mask's rectangle grown by every tile the brush laid, within the
/// grid.
QRect maskStrokeFrame(const std::vector<BrushPatch>& patches, const QRect& sourceRect,
                      const QRect& gridRect) {
  QRect frame = sourceRect;
  for (const BrushPatch& patch : patches)
    frame |= patch.rect & gridRect;
  return frame & gridRect;
}

/// The mask a mask stroke commits, before its paint: `stored` laid over
/// `sourceRect` (each pixel taking the stored pixel under its centre, as
/// the commit lays a mask stretched over its rectangle) of `frame`, which
/// holds `background` beyond it. Nothing is drawn until asked for.
std::shared_ptr<const RasterSnapshot> committedMaskOf(const PixelImage& stored,
                                                      const QRect& sourceRect, const QRect& frame,
                                                      std::uint8_t background) {
  ImportedImage source;
  source.image = stored;
  return RasterSnapshot::build(source, {}, true, sourceRect, frame, background / 255.0);
}

/// A window of a committed mask at a level: `image` holds the pixels the
/// mask halved `level` times from its frame's corner has over `rect` (grid
/// pixels, whole reduced pixels from that corner, within the frame).
struct KeptMaskWindow {
  QRect rect;
  PixelImage image;
};

/// The window of `mask` (framed by `frame` of the grid) halved `level` times
/// that the grid pixels `visible` show, with a few reduced pixels around
/// them for the resampler, grown to whole blocks of 256 reduced pixels. It is laid out in bands of
/// whole reduced rows, each band at full resolution and halved as the whole mask is (its odd edges
/// at the frame's edges padded as the whole's), so neither the whole mask nor the window at full
/// resolution is ever held. The last few windows are kept: a stroke's frames find the one they drew
/// before. None when the frame is not in view or the window would be too large.
std::optional<KeptMaskWindow> maskWindow(const std::shared_ptr<const RasterSnapshot>& mask,
                                         const QRect& frame, int level, const QRectF& visible) {
  const int unit = 1 << level;
  const QPoint o = frame.topLeft();
  const std::int64_t columns = ceilDiv(frame.width(), unit);
  const std::int64_t rows = ceilDiv(frame.height(), unit);
  // Whole blocks of reduced pixels, so that the clips of a stroke's frames
  // around nearby dabs find the same window.
  constexpr std::int64_t block = 256;
  const std::int64_t i0 = std::max<std::int64_t>(
      0, floorDiv(std::int64_t(std::floor((visible.left() - o.x()) / unit)) - windowPad, block) *
             block);
  const std::int64_t i1 = std::min<std::int64_t>(
      columns,
      ceilDiv(std::int64_t(std::ceil((visible.right() - o.x()) / unit)) + windowPad, block) *
          block);
  const std::int64_t j0 = std::max<std::int64_t>(
      0, floorDiv(std::int64_t(std::floor((visible.top() - o.y()) / unit)) - windowPad, block) *
             block);
  const std::int64_t j1 = std::min<std::int64_t>(
      rows, ceilDiv(std::int64_t(std::ceil((visible.bottom() - o.y()) / unit)) + windowPad, block) *
                block);
  if (i1 <= i0 || j1 <= j0 || (i1 - i0) * (j1 - j0) > windowLimit)
    return std::nullopt;
  const QRect rect(int(o.x() + unit * i0), int(o.y() + unit * j0), int(unit * (i1 - i0)),
                   int(unit * (j1 - j0)));
  // The full-resolution pixels the window stands for, cut at the frame.
  const QRect full = rect & frame;
  struct Kept {
    std::uint64_t base = 0;
    QRect baseRect;
    double fill = 0;
    QRect frame;
    int level = 0;
    KeptMaskWindow window;
  };
  // A few windows, of at most so many pixels together.
  constexpr std::size_t keptCount = 8;
  constexpr std::int64_t keptPixels = 32'000'000;
  static std::mutex lock;
  static std::vector<Kept> kept;
  const std::uint64_t base = mask->base ? mask->base->serial() : 0;
  const auto same = [&](const Kept& k) {
    return k.base == base && k.baseRect == mask->baseRect && k.fill == mask->fill &&
           k.frame == frame && k.level == level && k.window.rect == rect;
  };
  {
    std::lock_guard guard(lock);
    const auto found = std::find_if(kept.begin(), kept.end(), same);
    if (found != kept.end()) {
      std::rotate(found, found + 1, kept.end());
      return kept.back().window;
    }
  }
  QImage window = makeBitmap(QSize(int(i1 - i0), int(j1 - j0)), QImage::Format_Grayscale8);
  std::uint8_t* bits = writablePixels(window);
  const std::size_t windowRowBytes = std::size_t(window.bytesPerLine());
  // Bands of whole reduced rows, about a million full-resolution pixels each.
  const int bandRows =
      unit * std::max(1, int(std::min<std::int64_t>(1'000'000 / (std::int64_t(full.width()) * unit),
                                                    1 << 20)));
  for (int top = full.top(); top <= full.bottom(); top += bandRows) {
    const QRect band(full.left(), top, full.width(), std::min(bandRows, full.bottom() + 1 - top));
    QImage pixels = makeBitmap(band.size(), QImage::Format_Grayscale8);
    mask->draw(pixels, QRectF(frame.translated(-band.topLeft())));
    PixelImage halved(std::move(pixels));
    for (int i = 0; i < level; ++i) {
      std::optional<PixelImage> half = DownsampleCache::halve(halved);
      if (!half)
        throw ExportError::render();
      halved = std::move(*half);
    }
    const QImage& from = halved.image();
    const int firstRow = (top - rect.y()) / unit;
    const int count = std::min(from.height(), window.height() - firstRow);
    const int width = std::min(from.width(), window.width());
    for (int r = 0; r < count; ++r)
      std::memcpy(bits + std::size_t(firstRow + r) * windowRowBytes, from.constScanLine(r),
                  std::size_t(width));
  }
  ++windowsLaidOut;
  KeptMaskWindow made{rect, PixelImage(std::move(window))};
  std::lock_guard guard(lock);
  kept.push_back({base, mask->baseRect, mask->fill, frame, level, made});
  const auto pixelsOf = [](const Kept& k) {
    return std::int64_t(k.window.image.width()) * k.window.image.height();
  };
  std::int64_t total = 0;
  for (const Kept& k : kept)
    total += pixelsOf(k);
  while (kept.size() > 1 && (kept.size() > keptCount || total > keptPixels)) {
    total -= pixelsOf(kept.front());
    kept.erase(kept.begin());
  }
  return made;
}

} // namespace

bool drawMaskStroke(DrawingContext& context, QSize grid, const std::vector<BrushPatch>& patches,
                    const PixelImage& storedMask, const QRect& sourceRect,
                    const LayerTransform& gridPlacement, std::uint8_t background,
                    const std::function<void(DrawingContext&)>& drawContent) {
  if (grid.width() < 1 || grid.height() < 1 || !(gridPlacement.size.width() > 0) ||
      !(gridPlacement.size.height() > 0))
    return true;
  const std::optional<GridMaps> maps = gridMaps(context, grid, gridPlacement);
  if (!maps)
    return false;
  const QTransform& gridToUser = maps->toUser;
  const QRect gridRect(QPoint(0, 0), grid);
  const int drawnLevel = levelFor(maps->toDevice, gridPlacement.sampling);
  // The committed mask: the stored mask laid over the background of the
  // grid; below half size over a stored mask set inside the grid, framed
  // as the commit frames it (the stored mask's rectangle grown by the
  // brush's tiles) and halved from that frame's corner.
  const bool framed = drawnLevel > 0 && sourceRect != gridRect;
  if (framed && storedMask.isNull())
    return false;
  const QRect frame = framed ? maskStrokeFrame(patches, sourceRect, gridRect) : gridRect;
  const int level = deliveredLevel(frame.size(), drawnLevel);
  const int unit = 1 << level;
  const QPoint origin = frame.topLeft();
  // Stretched over its rectangle, or halved from another corner than the
  // frame's, the stored mask's own reduced copies do not hold the
  // committed mask's pixels: the rest is drawn from windows of it laid out
  // as the commit lays it.
  const bool stretched =
      !storedMask.isNull() && QSize(storedMask.width(), storedMask.height()) != sourceRect.size();
  const bool windowed = stretched || (level > 0 && frame != sourceRect);
  const QRect clip = context.clipRect();
  if (clip.isEmpty())
    return true;
  const QRectF visible = maps->toGrid.mapRect(QRectF(clip));
  const int margin = marginForLevel(level);
  // Pieces reach past the grid's edge, where the mask holds the
  // background: the device pixels beyond it that the resampler blends with
  // the edge are theirs.
  const QRect bounds = snapOutward(
      gridRect.adjusted(-2 * margin, -2 * margin, 2 * margin, 2 * margin), unit, origin);
  const std::shared_ptr<const RasterSnapshot> committed =
      committedMaskOf(storedMask, sourceRect, frame, background);
  std::optional<KeptMaskWindow> window;
  if (windowed) {
    window = maskWindow(committed, frame, level, visible);
    // A window too large to lay out: the caller draws the stroke otherwise.
    if (!window && visible.intersects(QRectF(frame)))
      return false;
  }
  // The pieces are laid out from the stored mask over the background.
  PieceRecipe source = {storedMask.serial(), background};
  addRect(source, sourceRect);
  std::vector<bool> reused;
  // Paint past the grid's edge is not part of the mask: only the cells
  // around the paint within it are made.
  const std::vector<TiledPiece> pieces = renderCells(
      patches, gridRect, visible, level, origin, bounds, true, frame, source,
      [&](QImage& bitmap, const QRect& area) {
        // The area lies in the frame, which holds the background beyond
        // the stored mask.
        committed->draw(bitmap, QRectF(frame.translated(-area.topLeft())));
        for (const BrushPatch& patch : patches)
          if (patch.rect.intersects(area) && !patch.image.isNull())
            layGreyInPlace(bitmap, area, area.topLeft(), patch.image.image(), patch.rect);
      },
      reused);
  const std::vector<DeviceShare> shares = sharesOf(pieces, *maps, bounds, margin, clip);
  // The layer through the stored mask everywhere but under the pieces.
  {
    const DrawingStateSaver baseSaver(context);
    const bool covered = clipOutsideShares(context, shares, clip);
    if (!covered && window) {
      context.clipToMask(window->image,
                         QTransform::fromScale(unit, unit) *
                             QTransform::fromTranslate(window->rect.x(), window->rect.y()) *
                             gridToUser,
                         gridPlacement.sampling, background);
      drawContent(context);
    } else if (!covered && (!storedMask.isNull() || background > 0)) {
      if (!storedMask.isNull() && !windowed) {
        context.clipToMask(storedMask,
                           QTransform::fromTranslate(sourceRect.x(), sourceRect.y()) * gridToUser,
                           gridPlacement.sampling, background);
      } else {
        QImage flat = makeBitmap(QSize(1, 1), QImage::Format_Grayscale8);
        flat.fill(QColor(background, background, background));
        context.clipToMask(PixelImage(std::move(flat)), QTransform(), LayerSampling::nearest,
                           background);
      }
      drawContent(context);
    }
  }
  // The layer through the mask as painted, piece by piece.
  drawEachPiece(context, pieces, reused, shares, level, gridToUser,
                [&](const TiledPiece& piece, const QTransform& pieceToUser) {
                  context.clipToMask(piece.image, pieceToUser, gridPlacement.sampling, background);
                  drawContent(context);
                });
  return true;
}

std::uint64_t maskWindowCount() {
  return windowsLaidOut;
}

std::uint64_t repaintedPieces() {
  return repaintedPieceCount;
}

std::uint64_t piecesMadeTogether() {
  return piecesMadeTogetherCount;
}

} // namespace velmora::TiledLayerRenderer
