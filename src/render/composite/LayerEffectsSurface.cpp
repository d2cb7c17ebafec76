#include "render/composite/LayerEffectsSurface.h"

#include "kernels/planes/PlaneMemory.h"
#include "model/effects/LayerEffectsPass.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/pixels/BandedConversion.h"
#include "model/project/ProjectError.h"
#include "render/composite/DownsampleCache.h"

#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace velmora {

namespace {

constexpr QImage::Format rgbaFormat = QImage::Format_RGBA8888_Premultiplied;

QString patchKey(const QRect& rect) {
  return QString::number(rect.x()) + u',' + QString::number(rect.y());
}

/// Round-to-nearest v × k / 255.
inline std::uint8_t scaled(std::uint8_t v, std::uint8_t k) {
  std::uint32_t x = std::uint32_t(v) * k + 128;
  return std::uint8_t((x + (x >> 8)) >> 8);
}

/// Copies the pixels of `picture` (laid at `rect` of the grid) that fall in
/// `region` into `target`, whose pixel (0, 0) is the top-left of `region`;
/// a picture in another format has only that part converted.
void copyInto(QImage& target, const QRect& region, const QImage& picture, const QRect& rect) {
  const QRect place = region & rect;
  if (place.isEmpty() || picture.isNull() || picture.size() != rect.size())
    return;
  QImage part;
  const QImage* from = &picture;
  QPoint corner = rect.topLeft();
  if (picture.format() != rgbaFormat) {
    part = picture.copy(place.translated(-rect.topLeft())).convertToFormat(rgbaFormat);
    if (part.isNull())
      throw ExportError::render();
    from = &part;
    corner = place.topLeft();
  }
  for (int y = place.top(); y <= place.bottom(); ++y)
    std::memcpy(target.scanLine(y - region.top()) + 4 * (place.left() - region.left()),
                from->constScanLine(y - corner.y()) + 4 * (place.left() - corner.x()),
                std::size_t(place.width()) * 4);
}

/// The bounding rectangle of the pixels in which two pictures differ; all
/// of `now` when their sizes or formats differ.
QRect differingPixels(const QImage& before, const QImage& now) {
  const QRect whole(QPoint(0, 0), now.size());
  if (before.size() != now.size() || before.format() != now.format() || now.depth() % 8 != 0)
    return whole;
  const std::size_t pixelBytes = std::size_t(now.depth() / 8);
  int left = now.width();
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < now.height(); ++y) {
    const uchar* a = before.constScanLine(y);
    const uchar* b = now.constScanLine(y);
    if (std::memcmp(a, b, pixelBytes * std::size_t(now.width())) == 0)
      continue;
    if (top < 0)
      top = y;
    bottom = y;
    int x = 0;
    while (x < left && std::memcmp(a + x * pixelBytes, b + x * pixelBytes, pixelBytes) == 0)
      ++x;
    left = std::min(left, x);
    x = now.width() - 1;
    while (x > right && std::memcmp(a + x * pixelBytes, b + x * pixelBytes, pixelBytes) == 0)
      --x;
    right = std::max(right, x);
  }
  if (top < 0)
    return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// Scales the pixels of `target` (over `region`) inside `area` by the grey
/// values of `grey`, whose pixel (0, 0) lies at `greyOrigin` of the grid.
void applyMask(QImage& target, const QRect& region, const QRect& area, const QImage& grey,
               QPoint greyOrigin) {
  const QRect place = region & area & QRect(greyOrigin, grey.size());
  for (int y = place.top(); y <= place.bottom(); ++y) {
    std::uint8_t* row = target.scanLine(y - region.top()) + 4 * (place.left() - region.left());
    const std::uint8_t* k =
        grey.constScanLine(y - greyOrigin.y()) + (place.left() - greyOrigin.x());
    for (int x = 0, n = place.width(); x < n; ++x)
      for (int c = 0; c < 4; ++c)
        row[4 * x + c] = scaled(row[4 * x + c], k[x]);
  }
}

/// A transparent premultiplied RGBA8 bitmap of `size`; null when it cannot be had.
QImage clearSourceBitmap(QSize size) {
  QImage target;
  try {
    target = QImage(size, rgbaFormat);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (!target.isNull())
    target.fill(Qt::transparent);
  return target;
}

/// The layer's pixels over `region` (grid pixels): `base` at `sourceRect`,
/// the patches over it, through `mask` within `sourceRect`.
QImage plainSurfaceSource(const PixelImage& base, const std::vector<BrushPatch>& patches,
                          const QImage& mask, const QRect& sourceRect, const QRect& region) {
  QImage target = clearSourceBitmap(region.size());
  if (target.isNull())
    return {};
  const QImage basePixels = base.isNull() ? QImage() : base.image();
  copyInto(target, region, basePixels, sourceRect);
  for (const BrushPatch& patch : patches)
    if (patch.rect.intersects(region) && !patch.image.isNull())
      copyInto(target, region, patch.image.image(), patch.rect);
  if (!mask.isNull()) {
    QImage grey = mask.format() == QImage::Format_Grayscale8
                      ? mask
                      : convertedInBands(mask, QImage::Format_Grayscale8);
    // Pixels beyond the mask's rectangle stay as painted.
    applyMask(target, region, sourceRect, grey, sourceRect.topLeft());
  }
  return target;
}

/// The effects of `source` over `inSource` (its pixels): the layer-effects
/// pass, else the renderer's own path over the same pixels; null when
/// neither can be had.
QImage surfaceEffectsOver(const QImage& source, const LayerEffects& effects,
                          const QRect& inSource) {
  try {
    return LayerEffectsPass::renderArea(source, effects, inSource);
  } catch (const std::exception&) {
    // The renderer's own path over the same pixels, padded by its margin.
    try {
      const LayerEffectsRender fallback = LayerEffectsRenderer::render(source, {}, effects);
      const int m = int(fallback.margin);
      return fallback.image.image().copy(inSource.translated(m, m));
    } catch (const std::exception&) {
      return {};
    }
  }
}

} // namespace

std::unique_ptr<LayerEffectsSurface> LayerEffectsSurface::make(const QUuid& layerID,
                                                               const LayerEffects& effects,
                                                               QSize grid,
                                                               const QRect& sourceRect) {
  return make(layerID, effects, grid, sourceRect, QRect(QPoint(0, 0), grid));
}

namespace {

/// A surface's size: the frame grown by the effects' margin on every side.
struct SurfaceExtent {
  double margin;
  std::int64_t width, height;
};

/// The extent of a surface for `effects` over `frame` of `grid`; none when
/// the margin is unusable or the surface would pass its pixel limit.
std::optional<SurfaceExtent> surfaceExtent(const LayerEffects& effects, QSize grid,
                                           const QRect& frame) {
  const double m = LayerEffectsRenderer::margin(effects);
  if (!(m >= 0 && m <= 1e6))
    return std::nullopt;
  const std::int64_t width = std::int64_t(frame.width()) + 2 * std::int64_t(m);
  const std::int64_t height = std::int64_t(frame.height()) + 2 * std::int64_t(m);
  if (grid.width() < 1 || grid.height() < 1 || frame.isEmpty() ||
      width * height > LayerEffectsSurface::maxPixels)
    return std::nullopt;
  return SurfaceExtent{m, width, height};
}

} // namespace

std::unique_ptr<LayerEffectsSurface> LayerEffectsSurface::make(const QUuid& layerID,
                                                               const LayerEffects& effects,
                                                               QSize grid, const QRect& sourceRect,
                                                               const QRect& frame) {
  const std::optional<SurfaceExtent> extent = surfaceExtent(effects, grid, frame);
  if (!extent)
    return nullptr;
  const std::int64_t width = extent->width, height = extent->height;
  const double m = extent->margin;
  QImage bitmap;
  try {
    bitmap = QImage(int(width), int(height), rgbaFormat);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (bitmap.isNull())
    return nullptr;
  bitmap.fill(Qt::transparent);
  return holding(std::move(bitmap), layerID, effects, grid, sourceRect, frame, int(m));
}

std::unique_ptr<LayerEffectsSurface>
LayerEffectsSurface::holding(QImage bitmap, const QUuid& layerID, const LayerEffects& effects,
                             QSize grid, const QRect& sourceRect, const QRect& frame, int margin) {
  std::unique_ptr<LayerEffectsSurface> surface(new LayerEffectsSurface());
  surface->bitmaps_.reset(std::move(bitmap));
  surface->layerID_ = layerID;
  surface->effects_ = effects;
  surface->grid_ = grid;
  surface->sourceRect_ = sourceRect;
  surface->frame_ = frame;
  surface->margin_ = margin;
  return surface;
}

std::unique_ptr<LayerEffectsSurface>
LayerEffectsSurface::makeDeferred(const QUuid& layerID, const LayerEffects& effects, QSize grid,
                                  const QRect& sourceRect, const QRect& frame) {
  const std::optional<SurfaceExtent> extent = surfaceExtent(effects, grid, frame);
  if (!extent)
    return nullptr;
  const std::int64_t width = extent->width, height = extent->height;
  const double m = extent->margin;
  // Only the pixels rendered are ever read before the whole render comes:
  // the bitmap's pages are mapped as they are written.
  struct Held {
    void* pixels;
    std::size_t bytes;
  };
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  Held* held = nullptr;
  QImage bitmap;
  try {
    held = new Held{allocatePlaneMemory(bytes), bytes};
    bitmap = QImage(
        static_cast<uchar*>(held->pixels), int(width), int(height), qsizetype(width) * 4,
        rgbaFormat,
        [](void* info) {
          Held* h = static_cast<Held*>(info);
          freePlaneMemory(h->pixels, h->bytes);
          delete h;
        },
        held);
  } catch (const std::bad_alloc&) {
    if (held) {
      freePlaneMemory(held->pixels, held->bytes);
      delete held;
    }
    return nullptr;
  }
  if (bitmap.isNull()) {
    freePlaneMemory(held->pixels, held->bytes);
    delete held;
    return nullptr;
  }
  std::unique_ptr<LayerEffectsSurface> surface =
      holding(std::move(bitmap), layerID, effects, grid, sourceRect, frame, int(m));
  surface->exact_ = QRect();
  return surface;
}

std::unique_ptr<LayerEffectsSurface> LayerEffectsSurface::grownTo(const QRect& frame) const {
  if (image_.isNull() || !frame.contains(frame_) || exact_)
    return nullptr;
  std::unique_ptr<LayerEffectsSurface> grown = make(layerID_, effects_, grid_, sourceRect_, frame);
  if (!grown)
    return nullptr;
  // The old picture, margin and all, where it lies in the new one; the
  // effects of what it shows reach no further than its margin.
  const QImage& from = image_.image();
  QImage& into = grown->bitmaps_.writable();
  const QPoint at = frame_.topLeft() - frame.topLeft();
  for (int y = 0; y < from.height(); ++y)
    std::memcpy(into.scanLine(y + at.y()) + 4 * qsizetype(at.x()), from.constScanLine(y),
                std::size_t(from.width()) * 4);
  grown->image_ = PixelImage(grown->bitmaps_.current());
  grown->taken_ = taken_;
  grown->maskStroke_ = maskStroke_;
  return grown;
}

QRect LayerEffectsSurface::wholeSurface() const {
  return frame_.adjusted(-margin_, -margin_, margin_, margin_);
}

int LayerEffectsSurface::reachOf(const LayerEffects& effects) {
  double r = 1;
  const auto on = [](const auto& effect) { return effect && effect->enabled.value_or(true); };
  if (on(effects.stroke))
    r = std::max(r, effects.stroke->size + 2);
  if (on(effects.shadow))
    r = std::max(r, effects.shadow->distance + 3 * effects.shadow->blur + 2);
  // The inner shadow moves the shape as far as the drop shadow does: a
  // change reaches that far into the layer.
  if (on(effects.innerShadow))
    r = std::max(r, effects.innerShadow->distance + 3 * effects.innerShadow->blur + 2);
  if (on(effects.outerGlow))
    r = std::max(r, 3 * effects.outerGlow->size + 2);
  if (on(effects.innerGlow))
    r = std::max(r, 3 * effects.innerGlow->size + 2);
  const double reads = LayerEffectsPass::reach(effects);
  return int(std::min(std::ceil(std::max(r, reads)), 1e7));
}

int LayerEffectsSurface::changeReachOf(const LayerEffects& effects) {
  const double m = LayerEffectsRenderer::margin(effects);
  const int margin = m >= 0 && m <= 1e6 ? int(m) : 1'000'000;
  // An update clears and draws its dirty rectangle grown by the larger of
  // the two; a mask stroke's tiles are grown by one more pixel.
  return std::max(reachOf(effects), margin) + 1;
}

void LayerEffectsSurface::updateMaskStroke(const PixelImage& base,
                                           const std::vector<BrushPatch>& patches,
                                           const QImage& mask,
                                           std::optional<MaskStroke> maskStroke) {
  maskStroke_ = std::move(maskStroke);
  const std::vector<BrushPatch>& examined = maskStroke_ ? maskStroke_->patches : patches;
  QHash<QString, PixelImage> now;
  QRect dirty;
  for (const BrushPatch& patch : examined) {
    const QString key = patchKey(patch.rect);
    now.insert(key, patch.image);
    const auto found = taken_.constFind(key);
    if (found != taken_.constEnd() && found->serial() == patch.image.serial())
      continue;
    // A dab changes a part of the tiles it touches: only that part's
    // effects are made again.
    QRect rect =
        found == taken_.constEnd()
            ? patch.rect
            : differingPixels(found->image(), patch.image.image()).translated(patch.rect.topLeft());
    if (rect.isEmpty())
      continue;
    if (maskStroke_) {
      const int reach = std::max(maskStroke_->reach, 1);
      rect = maskStroke_->toGrid.mapRect(QRectF(rect))
                 .toAlignedRect()
                 .adjusted(-reach, -reach, reach, reach);
    }
    dirty |= rect;
  }
  taken_ = std::move(now);
  renderChange(base, patches, mask, dirty);
}

void LayerEffectsSurface::update(const PixelImage& base, const QImage& mask, const QRect& dirty) {
  maskStroke_.reset();
  taken_.clear();
  renderChange(base, {}, mask, dirty);
}

void LayerEffectsSurface::renderChange(const PixelImage& base,
                                       const std::vector<BrushPatch>& patches, const QImage& mask,
                                       QRect dirty) {
  if (exact_) {
    renderPart(base, patches, mask, dirty);
    return;
  }
  const PixelImage previous = image_;
  if (image_.isNull())
    dirty = wholeSurface();
  else if (dirty.isEmpty())
    return;
  render(base, patches, mask, dirty);
  image_ = PixelImage(bitmaps_.current());
  // While the picture is shown, the bitmap the next change is written into
  // is made ready.
  bitmaps_.prepareSpare();
  if (!previous.isNull())
    DownsampleCache::shared().reuse(image_, previous, lastRendered_.translated(gridOrigin()),
                                    &levelBitmaps_);
}

void LayerEffectsSurface::renderPart(const PixelImage& base, const std::vector<BrushPatch>& patches,
                                     const QImage& mask, const QRect& dirty) {
  const QRect whole = wholeSurface();
  const int grow = std::max(effectReach(), margin_);
  const QRect changed =
      dirty.isEmpty() ? QRect() : dirty.adjusted(-grow, -grow, grow, grow) & whole;
  if (!changed.isEmpty()) {
    // The exact pixels stay one rectangle: the strips between the last one
    // and the change are rendered with it.
    const QRect bound = exact_->isEmpty() ? changed : (*exact_ | changed);
    renderExactly(base, patches, mask, changed);
    const QRegion strips = QRegion(bound).subtracted(QRegion(*exact_)).subtracted(QRegion(changed));
    for (const QRect& strip : strips)
      renderExactly(base, patches, mask, strip);
    exact_ = bound;
    lastRendered_ = changed;
  }
  if (image_.isNull() || !changed.isEmpty())
    image_ = PixelImage(bitmaps_.current());
}

PixelImage LayerEffectsSurface::wholeRender(const PixelImage& base, const QImage& mask,
                                            const QRect& sourceRect, const LayerEffects& effects,
                                            const QRect& whole) {
  if (whole.isEmpty())
    return {};
  // As render reads around a change over the whole surface: no further
  // than the surface.
  QImage source;
  try {
    source = plainSurfaceSource(base, {}, mask, sourceRect, whole);
  } catch (const std::exception&) {
    return {};
  }
  if (source.isNull())
    return {};
  QImage rendered = surfaceEffectsOver(source, effects, QRect(QPoint(0, 0), whole.size()));
  if (rendered.isNull() || rendered.size() != whole.size())
    return {};
  return PixelImage(std::move(rendered));
}

void LayerEffectsSurface::prepareToComplete(const PixelImage& whole) {
  if (exact_ && !whole.isNull())
    DownsampleCache::shared().prepareRecycling(whole, levelBitmaps_);
}

bool LayerEffectsSurface::complete(PixelImage&& whole) {
  const PixelImage made = std::move(whole);
  const QImage& current = bitmaps_.current();
  if (!exact_ || made.isNull() || made.width() != current.width() ||
      made.height() != current.height() || made.format() != rgbaFormat)
    return false;
  // The whole render's own pixels become the bitmap, the pixels rendered
  // meanwhile laid into them: nothing of its size is copied.
  const QImage& from = made.image();
  auto* holder = new QImage(from);
  QImage merged(
      const_cast<uchar*>(from.constBits()), from.width(), from.height(), from.bytesPerLine(),
      rgbaFormat, [](void* info) { delete static_cast<QImage*>(info); }, holder);
  if (merged.isNull()) {
    delete holder;
    return false;
  }
  const QRect kept = exact_->translated(gridOrigin()) & QRect(QPoint(0, 0), current.size());
  if (!kept.isEmpty()) {
    std::uint8_t* bits = merged.bits();
    for (int y = kept.top(); y <= kept.bottom(); ++y)
      std::memcpy(bits + qsizetype(y) * merged.bytesPerLine() + 4 * qsizetype(kept.left()),
                  current.constScanLine(y) + 4 * qsizetype(kept.left()),
                  std::size_t(kept.width()) * 4);
  }
  image_ = PixelImage();
  bitmaps_.reset(std::move(merged));
  image_ = PixelImage(bitmaps_.current());
  exact_.reset();
  bitmaps_.prepareSpare();
  // The reduced copies made of the whole render pass to the picture, made
  // again only around the pixels it took from the updates.
  if (!kept.isEmpty())
    DownsampleCache::shared().reuse(image_, made, kept, &levelBitmaps_);
  return true;
}

void LayerEffectsSurface::render(const PixelImage& base, const std::vector<BrushPatch>& patches,
                                 const QImage& mask, const QRect& dirty) {
  const QRect whole = wholeSurface();
  const int reach = effectReach();
  // Pixels whose effects the change moves, and the pixels those are made of.
  const QRect changed = dirty.adjusted(-std::max(reach, margin_), -std::max(reach, margin_),
                                       std::max(reach, margin_), std::max(reach, margin_)) &
                        whole;
  if (changed.isEmpty())
    return;
  lastRendered_ = changed;
  renderExactly(base, patches, mask, changed);
}

void LayerEffectsSurface::renderExactly(const PixelImage& base,
                                        const std::vector<BrushPatch>& patches, const QImage& mask,
                                        const QRect& changed) {
  const QRect whole = wholeSurface();
  const int reach = effectReach();
  const QRect read = changed.adjusted(-reach, -reach, reach, reach) & whole;
  // Drop this surface's own hold on the last picture first, so that the
  // bitmap is written in place while nobody else shows it.
  image_ = PixelImage();
  if (!bitmaps_.takeUnshared())
    return;
  QImage& context = bitmaps_.writable();
  std::uint8_t* bits = context.bits();
  const QPoint origin = gridOrigin();
  const auto clear = [&] {
    for (int y = changed.top(); y <= changed.bottom(); ++y)
      std::memset(bits + qsizetype(y + origin.y()) * context.bytesPerLine() +
                      4 * qsizetype(changed.left() + origin.x()),
                  0, std::size_t(changed.width()) * 4);
  };
  // The other bitmaps lack what this render changes.
  bitmaps_.markChanged(changed.translated(origin));
  ++renderCount_;
  QImage source;
  try {
    source = sourceImage(base, patches, mask, read);
  } catch (const std::exception&) {
    source = QImage();
  }
  if (source.isNull()) {
    clear();
    return;
  }
  const QRect inSource = changed.translated(-read.topLeft());
  const QImage rendered = surfaceEffectsOver(source, effects_, inSource);
  clear();
  if (rendered.isNull() || rendered.size() != changed.size())
    return;
  for (int y = 0; y < rendered.height(); ++y)
    std::memcpy(bits + qsizetype(changed.top() + origin.y() + y) * context.bytesPerLine() +
                    4 * qsizetype(changed.left() + origin.x()),
                rendered.constScanLine(y), std::size_t(changed.width()) * 4);
}

QImage LayerEffectsSurface::sourceImage(const PixelImage& base,
                                        const std::vector<BrushPatch>& patches, const QImage& mask,
                                        const QRect& region) const {
  if (region.isEmpty())
    return {};
  if (!maskStroke_)
    return plainSurfaceSource(base, patches, mask, sourceRect_, region);
  QImage target = clearSourceBitmap(region.size());
  if (target.isNull())
    return {};
  if (!maskStroke_->coverage)
    return {};
  QImage coverage = maskStroke_->coverage(region);
  if (coverage.isNull() || coverage.size() != region.size())
    return {};
  if (coverage.format() != QImage::Format_Grayscale8)
    coverage = convertedInBands(coverage, QImage::Format_Grayscale8);
  copyInto(target, region, base.isNull() ? QImage() : base.image(), sourceRect_);
  applyMask(target, region, region, coverage, region.topLeft());
  return target;
}

} // namespace velmora
