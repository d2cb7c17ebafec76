/*
 * Keeps composites in a list that find searches and store extends, with trim holding the total to
 * the byte budget. A counter, advanced on each hit and each store, orders entries by last use.
 * Public methods take the lock themselves, and since the mutex is not recursive they must not call
 * one another while holding it.
 */
#include "canvas/AdjustmentCache.h"

#include <algorithm>

namespace velmora {

AdjustmentCache::AdjustmentCache(std::int64_t budgetBytes) : budgetBytes_(budgetBytes) {}

std::optional<AdjustmentCache::Hit> AdjustmentCache::find(const QUuid& layerID,
                                                          const QStringList& key, QRect region) {
  std::lock_guard guard(lock_);
  if (!enabled_)
    return std::nullopt;
  for (Entry& entry : entries_) {
    if (entry.layerID != layerID || !entry.rect.contains(region) || entry.key != key)
      continue;
    entry.lastUse = ++clock_;
    ++hits_;
    return Hit{entry.pixels, entry.rect};
  }
  return std::nullopt;
}

void AdjustmentCache::store(const QUuid& layerID, const QStringList& key, QRect region,
                            QImage pixels) {
  // Pixels must match the region's size, since a hit maps them back through its rectangle.
  if (pixels.isNull() || pixels.size() != region.size())
    return;
  std::lock_guard guard(lock_);
  if (!enabled_)
    return;
  // An entry of the same key that reaches outside `region` stays, as it can still serve other
  // regions.
  entries_.removeIf([&](const Entry& entry) {
    return entry.layerID == layerID && (entry.key != key || region.contains(entry.rect));
  });
  entries_.append({layerID, key, region, std::move(pixels), ++clock_});
  ++stores_;
  trim();
}

// Expects the caller to hold the lock.
void AdjustmentCache::trim() {
  const auto bytesOf = [](const Entry& entry) { return std::int64_t(entry.pixels.sizeInBytes()); };
  std::int64_t total = 0;
  for (const Entry& entry : entries_)
    total += bytesOf(entry);
  // The newest entry stays, even alone over the budget: it is the one in use.
  while (total > budgetBytes_ && entries_.size() > 1) {
    // The search leaves out the last element, which store has just appended. With a budget of 256
    // MiB and three entries of 100, the least recently used of the first two goes, leaving 200.
    const auto oldest =
        std::min_element(entries_.begin(), entries_.end() - 1,
                         [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
    total -= bytesOf(*oldest);
    entries_.erase(oldest);
  }
}

void AdjustmentCache::prune(const QSet<QUuid>& keeping) {
  std::lock_guard guard(lock_);
  if (!enabled_)
    return;
  entries_.removeIf([&](const Entry& entry) { return !keeping.contains(entry.layerID); });
}

void AdjustmentCache::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

void AdjustmentCache::setEnabled(bool enabled) {
  std::lock_guard guard(lock_);
  enabled_ = enabled;
}

bool AdjustmentCache::isEnabled() const {
  std::lock_guard guard(lock_);
  return enabled_;
}

int AdjustmentCache::storeCount() const {
  std::lock_guard guard(lock_);
  return stores_;
}

int AdjustmentCache::hitCount() const {
  std::lock_guard guard(lock_);
  return hits_;
}

qsizetype AdjustmentCache::entryCount() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

std::int64_t AdjustmentCache::cachedBytes() const {
  std::lock_guard guard(lock_);
  std::int64_t total = 0;
  for (const Entry& entry : entries_)
    total += entry.pixels.sizeInBytes();
  return total;
}

} // namespace velmora
