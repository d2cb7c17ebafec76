/*
 * Keeps sampled pictures in a list ordered by last use, with a hash index from each key to its
 * list entry. find moves a hit to the front, and store adds at the front and drops from the back
 * while the byte total is over the budget. The list, index, byte total and counters change
 * together under one lock.
 */
#include "render/composite/ScaledPictureCache.h"

#include <atomic>
#include <bit>
#include <functional>

namespace velmora {

// KeyEqual keeps the address of `compared_`; the mutex member makes the cache neither copyable nor
// movable, so that address stays good.
ScaledPictureCache::ScaledPictureCache(std::int64_t budgetBytes)
    : index_(0, KeyHash{}, KeyEqual{&compared_}), budgetBytes_(budgetBytes) {}

// Must mix in nothing that Key's equality ignores, or equal keys could land in different buckets
// and be missed.
std::size_t ScaledPictureCache::KeyHash::operator()(const Key& key) const {
  std::size_t seed = 0;
  const auto mix = [&seed](std::uint64_t value) {
    seed ^= std::hash<std::uint64_t>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  // Equal doubles hash alike: -0 is +0.
  const auto number = [&](double value) { mix(std::bit_cast<std::uint64_t>(value + 0.0)); };
  mix(key.image.identity);
  for (const int side :
       {key.image.part.x(), key.image.part.y(), key.image.part.width(), key.image.part.height(),
        key.bounds.x(), key.bounds.y(), key.bounds.width(), key.bounds.height()})
    mix(std::uint64_t(std::uint32_t(side)));
  for (const double entry : key.map)
    number(entry);
  number(double(key.outside));
  mix(key.coverage ? 1 : 0);
  return seed;
}

std::uint64_t ScaledPictureCache::newIdentity() {
  // Serials count up from 1; these count down from the top.
  static std::atomic<std::uint64_t> next{~std::uint64_t(0)};
  // Relaxed order is enough, since only the uniqueness of the number matters.
  return next.fetch_sub(1, std::memory_order_relaxed);
}

// Leaves `coverage` false, so a key for a clip's coverage needs it set afterwards.
ScaledPictureCache::Key ScaledPictureCache::Key::of(Name image, const QTransform& map, QRect bounds,
                                                    float outside) {
  return {image,
          {map.m11(), map.m12(), map.m13(), map.m21(), map.m22(), map.m23(), map.m31(), map.m32(),
           map.m33()},
          bounds,
          outside};
}

// The caller holds `lock_`. The entry is erased last because its key and picture are read first.
void ScaledPictureCache::drop(std::list<Entry>::iterator it) {
  index_.erase(it->key);
  bytes_ -= it->picture.pixels.sizeInBytes();
  entries_.erase(it);
}

std::optional<ScaledPictureCache::Picture> ScaledPictureCache::find(const Key& key) {
  std::lock_guard guard(lock_);
  const auto found = index_.find(key);
  if (found == index_.end())
    return std::nullopt;
  // splice keeps list iterators valid, so the index needs no update.
  entries_.splice(entries_.begin(), entries_, found->second);
  ++hits_;
  return entries_.front().picture;
}

void ScaledPictureCache::store(const Key& key, Picture picture) {
  if (picture.pixels.isNull() || picture.pixels.size() != picture.rect.size())
    return;
  // A key unequal to itself (a map holding NaN) could never be found.
  if (!(key == key))
    return;
  std::lock_guard guard(lock_);
  // An entry under the same key goes first: emplace would not replace it, and the index would keep
  // pointing at the old picture.
  if (const auto kept = index_.find(key); kept != index_.end())
    drop(kept->second);
  // Counted before the picture is moved from. With a budget of 192 MiB, adding 60 to kept pictures
  // of 100 (oldest) and 80 makes 240, so the oldest goes and 140 remain.
  bytes_ += picture.pixels.sizeInBytes();
  entries_.push_front({key, std::move(picture)});
  index_.emplace(key, entries_.begin());
  ++stores_;
  // The newest entry stays, even alone over the budget: it is the one in use.
  while (bytes_ > budgetBytes_ && entries_.size() > 1)
    drop(std::prev(entries_.end()));
}

// The store, hit and comparison counts run on, as they count since creation.
void ScaledPictureCache::clear() {
  std::lock_guard guard(lock_);
  index_.clear();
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

// KeyEqual raises this count inside index operations, which run under the same lock.
std::uint64_t ScaledPictureCache::comparedKeys() const {
  std::lock_guard guard(lock_);
  return compared_;
}

} // namespace velmora
