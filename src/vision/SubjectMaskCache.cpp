/*
 * A lookup takes the lock twice, once to compare the key and once to store the new mask, with the
 * detection running unlocked in between.
 */
#include "vision/SubjectMaskCache.h"

#include "vision/SubjectRemoval.h"

#include <utility>

namespace velmora {

SubjectMaskCache::SubjectMaskCache(Detect detect) : detect_(std::move(detect)) {}

SubjectMaskCache& SubjectMaskCache::shared() {
  static SubjectMaskCache cache(
      [](const QImage& picture) { return SubjectRemoval::detectSubjectMask(picture); });
  return cache;
}

QImage SubjectMaskCache::mask(const QImage& picture) {
  const qint64 key = picture.cacheKey();
  {
    const std::lock_guard guard(lock_);
    if (key_ == key && !value_.isNull())
      return value_;
  }
  QImage fresh = detect_(picture);
  // Declared outside the locked block, so the replaced mask is let go only after the lock is
  // released.
  QImage previous;
  {
    const std::lock_guard guard(lock_);
    key_ = key;
    previous = std::exchange(value_, fresh);
  }
  return fresh;
}

void SubjectMaskCache::clear() {
  // Declared before the guard: locals are destroyed in reverse order, so the lock opens before the
  // old mask goes.
  QImage previous;
  const std::lock_guard guard(lock_);
  key_.reset();
  previous = std::exchange(value_, QImage());
}

} // namespace velmora
