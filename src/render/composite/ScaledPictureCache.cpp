#include "render/composite/ScaledPictureCache.h"

#include <atomic>

namespace velmora {

ScaledPictureCache::ScaledPictureCache(std::int64_t budgetBytes) : budgetBytes_(budgetBytes) {}

std::uint64_t ScaledPictureCache::newIdentity() {
  // Serials count up from 1; these count down from the top.
  static std::atomic<std::uint64_t> next{~std::uint64_t(0)};
  return next.fetch_sub(1, std::memory_order_relaxed);
}

ScaledPictureCache::Key ScaledPictureCache::Key::of(Name image, const QTransform& map, QRect bounds,
                                                    float outside) {
  return {image,
          {map.m11(), map.m12(), map.m13(), map.m21(), map.m22(), map.m23(), map.m31(), map.m32(),
           map.m33()},
          bounds,
          outside};
}

std::optional<ScaledPictureCache::Picture> ScaledPictureCache::find(const Key& key) {
  std::lock_guard guard(lock_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!(it->key == key))
      continue;
    entries_.splice(entries_.begin(), entries_, it);
    ++hits_;
    return entries_.front().picture;
  }
  return std::nullopt;
}

void ScaledPictureCache::store(const Key& key, Picture picture) {
  if (picture.pixels.isNull() || picture.pixels.size() != picture.rect.size())
    return;
  std::lock_guard guard(lock_);
  entries_.remove_if([&](const Entry& entry) {
    if (!(entry.key == key))
      return false;
    bytes_ -= entry.picture.pixels.sizeInBytes();
    return true;
  });
  bytes_ += picture.pixels.sizeInBytes();
  entries_.push_front({key, std::move(picture)});
  ++stores_;
  // The newest entry stays, even alone over the budget: it is the one in use.
  while (bytes_ > budgetBytes_ && entries_.size() > 1) {
    bytes_ -= entries_.back().picture.pixels.sizeInBytes();
    entries_.pop_back();
  }
}

void ScaledPictureCache::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
  bytes_ = 0;
}

int ScaledPictureCache::storeCount() const {
  std::lock_guard guard(lock_);
  return stores_;
}

int ScaledPictureCache::hitCount() const {
  std::lock_guard guard(lock_);
  return hits_;
}

std::size_t ScaledPictureCache::entryCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t ScaledPictureCache::cachedBytes() const {
  std::lock_guard guard(lock_);
  return bytes_;
}

} // namespace velmora
