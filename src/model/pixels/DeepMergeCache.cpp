/*
 * Keeps the newest merges in a deque, adding at the front and dropping from the back, with each
 * access under one lock.
 */
#include "model/pixels/DeepMergeCache.h"

namespace velmora {

std::optional<PixelImage> DeepMergeCache::find(const PixelImage& image) const {
  if (image.isNull())
    return std::nullopt;
  std::lock_guard lock(mutex_);
  // Insertion does not look for duplicates; searching from the front returns the newest.
  for (const Entry& entry : entries_) {
    if (entry.imageSerial == image.serial())
      return entry.merged;
  }
  return std::nullopt;
}

void DeepMergeCache::insert(const PixelImage& image, const PixelImage& merged) {
  if (image.isNull())
    return;
  std::lock_guard lock(mutex_);
  entries_.push_front({image.serial(), merged});
  while (entries_.size() > capacity)
    entries_.pop_back();
}

std::size_t DeepMergeCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

DeepMergeCache& DeepMergeCache::shared() {
  // Never deleted, so it stays usable while the process shuts down.
  static DeepMergeCache* const cache = new DeepMergeCache;
  return *cache;
}

} // namespace velmora
