#include "render/composite/LayerEffectsSurface.h"

#include "model/effects/LayerEffectsPass.h"
#include "model/effects/LayerEffectsRenderer.h"
#include "model/export/ExportError.h"
#include "model/project/ProjectError.h"
#include "render/composite/DownsampleCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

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
/// `region` into `target`, whose pixel (0, 0) is the top-left of `region`.
void copyInto(QImage& target, const QRect& region, const QImage& picture, const QRect& rect) {
  const QRect place = region & rect;
  if (place.isEmpty() || picture.isNull() || picture.size() != rect.size())
    return;
  for (int y = place.top(); y <= place.bottom(); ++y)
    std::memcpy(target.scanLine(y - region.top()) + 4 * (place.left() - region.left()),
                picture.constScanLine(y - rect.top()) + 4 * (place.left() - rect.left()),
                std::size_t(place.width()) * 4);
}

QImage rgbaOf(const PixelImage& image) {
  if (image.isNull())
    return {};
  const QImage& pixels = image.image();
  return pixels.format() == rgbaFormat ? pixels : pixels.convertToFormat(rgbaFormat);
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

} // namespace

std::unique_ptr<LayerEffectsSurface> LayerEffectsSurface::make(const QUuid& layerID,
                                                               const LayerEffects& effects,
                                                               QSize grid,
                                                               const QRect& sourceRect) {
  const double m = LayerEffectsRenderer::margin(effects);
  if (!(m >= 0 && m <= 1e6))
    return nullptr;
  const std::int64_t width = std::int64_t(grid.width()) + 2 * std::int64_t(m);
  const std::int64_t height = std::int64_t(grid.height()) + 2 * std::int64_t(m);
  if (grid.width() < 1 || grid.height() < 1 || width * height > maxPixels)
    return nullptr;
  std::unique_ptr<LayerEffectsSurface> surface(new LayerEffectsSurface());
  QImage bitmap;
  try {
    bitmap = QImage(int(width), int(height), rgbaFormat);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (bitmap.isNull())
    return nullptr;
  bitmap.fill(Qt::transparent);
  surface->bitmaps_.reset(std::move(bitmap));
  surface->layerID_ = layerID;
  surface->effects_ = effects;
  surface->grid_ = grid;
  surface->sourceRect_ = sourceRect;
  surface->margin_ = int(m);
  return surface;
}

QRect LayerEffectsSurface::wholeSurface() const {
  return QRect(-margin_, -margin_, grid_.width() + 2 * margin_, grid_.height() + 2 * margin_);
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
  QHash<QString, std::uint64_t> now;
  QRect dirty;
  for (const BrushPatch& patch : examined) {
    const QString key = patchKey(patch.rect);
    now.insert(key, patch.image.serial());
    const auto found = taken_.constFind(key);
    if (found != taken_.constEnd() && *found == patch.image.serial())
      continue;
    QRect rect = patch.rect;
    if (maskStroke_) {
      const int reach = std::max(maskStroke_->reach, 1);
      rect = maskStroke_->toGrid.mapRect(QRectF(patch.rect))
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
    DownsampleCache::shared().reuse(image_, previous, lastRendered_.translated(margin_, margin_),
                                    &levelBitmaps_);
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
  const QRect read = changed.adjusted(-reach, -reach, reach, reach) & whole;
  // Drop this surface's own hold on the last picture first, so that the
  // bitmap is written in place while nobody else shows it.
  image_ = PixelImage();
  if (!bitmaps_.takeUnshared())
    return;
  QImage& context = bitmaps_.writable();
  std::uint8_t* bits = context.bits();
  const auto clear = [&] {
    for (int y = changed.top(); y <= changed.bottom(); ++y)
      std::memset(bits + qsizetype(y + margin_) * context.bytesPerLine() +
                      4 * qsizetype(changed.left() + margin_),
                  0, std::size_t(changed.width()) * 4);
  };
  lastRendered_ = changed;
  // The other bitmaps lack what this render changes.
  bitmaps_.markChanged(changed.translated(margin_, margin_));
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
  QImage rendered;
  try {
    rendered = LayerEffectsPass::renderArea(source, effects_, inSource);
  } catch (const std::exception&) {
    // The renderer's own path over the same pixels, padded by its margin.
    try {
      const LayerEffectsRender fallback = LayerEffectsRenderer::render(source, {}, effects_);
      const int m = int(fallback.margin);
      rendered = fallback.image.image().copy(inSource.translated(m, m));
    } catch (const std::exception&) {
      rendered = QImage();
    }
  }
  clear();
  if (rendered.isNull() || rendered.size() != changed.size())
    return;
  for (int y = 0; y < rendered.height(); ++y)
    std::memcpy(bits + qsizetype(changed.top() + margin_ + y) * context.bytesPerLine() +
                    4 * qsizetype(changed.left() + margin_),
                rendered.constScanLine(y), std::size_t(changed.width()) * 4);
}

QImage LayerEffectsSurface::sourceImage(const PixelImage& base,
                                        const std::vector<BrushPatch>& patches, const QImage& mask,
                                        const QRect& region) const {
  if (region.isEmpty())
    return {};
  QImage target;
  try {
    target = QImage(region.size(), rgbaFormat);
  } catch (const std::bad_alloc&) {
    return {};
  }
  if (target.isNull())
    return {};
  target.fill(Qt::transparent);
  const QImage basePixels = rgbaOf(base);
  if (maskStroke_) {
    if (!maskStroke_->coverage)
      return {};
    QImage coverage = maskStroke_->coverage(region);
    if (coverage.isNull() || coverage.size() != region.size())
      return {};
    if (coverage.format() != QImage::Format_Grayscale8)
      coverage = coverage.convertToFormat(QImage::Format_Grayscale8);
    copyInto(target, region, basePixels, sourceRect_);
    applyMask(target, region, region, coverage, region.topLeft());
    return target;
  }
  copyInto(target, region, basePixels, sourceRect_);
  for (const BrushPatch& patch : patches)
    copyInto(target, region, rgbaOf(patch.image), patch.rect);
  if (!mask.isNull()) {
    QImage grey = mask.format() == QImage::Format_Grayscale8
                      ? mask
                      : mask.convertToFormat(QImage::Format_Grayscale8);
    // Pixels beyond the mask's rectangle stay as painted.
    applyMask(target, region, sourceRect_, grey, sourceRect_.topLeft());
  }
  return target;
}

} // namespace velmora
