/*
 * Looks up finished effects renders and makes the missing ones. The mutex guards the entries, byte
 * total and miss count, and is released while rendering so that a slow render does not block other
 * threads.
 */
#include "model/effects/LayerEffectsCache.h"

namespace velmora::LayerEffectsRenderer {

Cache::Cache(std::size_t maxEntries, std::int64_t maxBytes)
    : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

Cache& Cache::shared() {
  static Cache cache;
  return cache;
}

LayerEffectsRender Cache::render(const PixelImage& image, const PixelImage& mask,
                                 const LayerEffects& effects) {
  {
    const std::lock_guard guard(lock_);
    for (const Entry& entry : entries_) {
      if (entry.source.serial() == image.serial() && entry.mask.serial() == mask.serial() &&
          entry.effects == effects)
        return entry.result;
    }
    ++misses_;
  }
  LayerEffectsRender result = LayerEffectsRenderer::render(image.image(), mask.image(), effects);
  const std::int64_t cost = result.image.byteCount() + image.byteCount() + mask.byteCount();
  // An entry over the limit by itself is not stored; otherwise the loop below would evict every
  // entry, this one included.
  if (cost > maxBytes_)
    return result;
  const std::lock_guard guard(lock_);
  entries_.push_back({image, mask, effects, result, cost});
  totalBytes_ += cost;
  // Drops from the front, the oldest end, keeping totalBytes_ equal to the sum of the remaining
  // costs.
  while (entries_.size() > maxEntries_ || totalBytes_ > maxBytes_) {
    totalBytes_ -= entries_.front().cost;
    entries_.pop_front();
  }
  return result;
}

std::size_t Cache::entryCount() const {
  const std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t Cache::missCount() const {
  const std::lock_guard guard(lock_);
  return misses_;
}

std::int64_t Cache::totalBytes() const {
  const std::lock_guard guard(lock_);
  return totalBytes_;
}

} // namespace velmora::LayerEffectsRenderer
