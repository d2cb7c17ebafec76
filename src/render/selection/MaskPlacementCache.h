// MaskPlacementCache: layer masks rendered into their layer's pixel grid, and the bounded cache of
// them.
#pragma once

#include "model/layers/LayerMask.h"
#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

class DownsampleCache;

/// Masks rendered into a layer pixel grid, keyed by the mask image object,
/// both placements (all six fields) and the target size; at most
/// `maximumEntries` entries and `maximumPixels` pixels, the entry used
/// longest ago evicted first (never the one just stored). A render larger
/// than the pixel limit is returned but not kept. Safe on any thread: the
/// entries are read and changed under the cache's lock, a render on a miss
/// runs outside it (two threads missing alike both render and both store).
class MaskPlacementCache {
public:
  static constexpr std::size_t defaultMaximumEntries = 8;
  static constexpr std::int64_t defaultMaximumPixels = 64'000'000;

  /// The one cache of the process, made on first use.
  static MaskPlacementCache& shared();

  MaskPlacementCache(std::size_t maximumEntries = defaultMaximumEntries,
                     std::int64_t maximumPixels = defaultMaximumPixels);

  /// The mask laid out by `placement` over a layer grid of `width` ×
  /// `height` pixels placed by `layer`, 8-bit grey, each target pixel taking
  /// the mask's grey level through the resampler's kernel and `borderSource`'s
  /// border value (`maskBorderValue`) outside the mask's rectangle. Large
  /// masks drawn small read a halved copy from `downsample`. Null when a
  /// bitmap cannot be made (nothing is stored then) or a size is below 1.
  PixelImage image(const PixelImage& mask, const LayerTransform& placement,
                   const LayerTransform& layer, int width, int height,
                   const PixelImage& borderSource);

  std::size_t entryCount() const;
  std::int64_t cachedPixels() const;
  /// Whether an entry with exactly this key is held.
  bool holds(const PixelImage& mask, const LayerTransform& placement, const LayerTransform& layer,
             int width, int height) const;

  /// The downsample cache renders read from; the shared one unless replaced.
  DownsampleCache* downsample = nullptr;

private:
  struct Entry {
    PixelImage mask;
    LayerTransform placement;
    LayerTransform layer;
    int width = 0;
    int height = 0;
    PixelImage image;
    std::uint64_t lastUse = 0;
  };

  const std::size_t maximumEntries_;
  const std::int64_t maximumPixels_;
  mutable std::mutex lock_;
  std::vector<Entry> entries_;
  std::uint64_t clock_ = 0;
};

/// The grid placedMaskImage lays a mask into for a layer of `width` ×
/// `height` pixels: scaled to at most `maxSide` on its longer side (when
/// given), each side rounded up, at least 1.
QSize placedMaskGrid(int width, int height, std::optional<double> maxSide);

/// `mask` rendered over `layer`'s pixel grid of `width` × `height` pixels when
/// it lies by `placement` (the displayed mask placement). Null for a disabled
/// mask. The mask image itself, to be stretched over the layer, for an absent
/// placement, one that is the same placement as `layer` (sampling aside) or
/// a size of 0 or less. Otherwise the grid is scaled to at most `maxSide` on
/// its longer side (when given) and the render comes from `cache`; null when
/// it cannot be made.
PixelImage placedMaskImage(const LayerMask& mask, const std::optional<LayerTransform>& placement,
                           const LayerTransform& layer, int width, int height,
                           std::optional<double> maxSide,
                           MaskPlacementCache& cache = MaskPlacementCache::shared());

/// The render behind the cache, uncached: `mask` (read from `downsample`
/// when drawn small) laid out by `placement` over a `width` × `height` grid
/// placed by `layer`, `border` (0 … 255) outside it. Throws
/// ExportError::render when a bitmap cannot be made.
PixelImage renderPlacedMask(const PixelImage& mask, const LayerTransform& placement,
                            const LayerTransform& layer, int width, int height, float border,
                            DownsampleCache& downsample);

/// The scale at which renderPlacedMask draws a mask of `mask` pixels into a
/// grid `width` pixels wide: the halved copy it reads is the one for it.
double placedMaskSourceScale(QSize mask, const LayerTransform& placement,
                             const LayerTransform& layer, int width);

/// Writes `part` of `target` (8-bit grey, the whole grid) as renderPlacedMask
/// makes it over the same grid, the rest of `target` left as it is. Throws
/// ExportError::render when a bitmap cannot be made or the placement does
/// not map.
void renderPlacedMaskPart(QImage& target, const QRect& part, const PixelImage& mask,
                          const LayerTransform& placement, const LayerTransform& layer,
                          float border, DownsampleCache& downsample);

/// The mask pixels (of a mask of `mask` pixels) that the render of `region`
/// of a `target` grid by renderPlacedMask reads when it reads the mask at
/// full size: the region mapped into the mask, grown by the resampler's
/// kernel, within the mask (taps beyond it read the border). Empty when
/// none are read or the placement does not map.
QRect placedMaskWindow(QSize mask, const LayerTransform& placement, const LayerTransform& layer,
                       QSize target, const QRect& region);

/// `region` of the render renderPlacedMask makes over a `target` grid when it
/// reads the mask (of `mask` pixels) at full size, read from `window`: the
/// mask's pixels over `windowRect` (placedMaskWindow of the region; none
/// when empty), `border` beyond the mask. Null when a bitmap cannot be made,
/// the window lies beyond the mask or the placement does not map.
QImage renderPlacedMaskWindow(const QImage& window, const QRect& windowRect, QSize mask,
                              const LayerTransform& placement, const LayerTransform& layer,
                              QSize target, const QRect& region, float border);

/// The pixels of a `target` grid whose render by renderPlacedMask (of a
/// mask of `mask` pixels) can change when the mask's pixels in `changed`
/// do: those reading them through the halved copy read and the resampler's
/// kernel. The whole grid when the placement cannot be mapped back.
QRect placedMaskReach(QSize mask, const LayerTransform& placement, const LayerTransform& layer,
                      QSize target, const QRect& changed);

} // namespace velmora
