/*
 * Hands out layer and mask thumbnails without making the caller wait for rendering. A request is
 * answered from the stored entries or queued once on a small worker pool, and the finished picture
 * is stored, counted against a byte budget and announced by pictureReady. A caller that got
 * nothing asks again after that signal. Lookups and stores share one counter, which orders entries
 * by last use for eviction.
 */
#include "ui/layers/LayerThumbnailCache.h"

#include "platform/PoolFuture.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QHashFunctions>

namespace velmora {

std::size_t qHash(const ThumbnailRequest& request, std::size_t seed) {
  return qHashMulti(seed, request.key, request.fitted.width(), request.fitted.height(),
                    request.mask);
}

LayerThumbnailCache::LayerThumbnailCache(std::int64_t budgetBytes, QObject* parent)
    : QObject(parent), budgetBytes_(budgetBytes) {
  // Two threads keep a long list's first screenful quick without taking the
  // cores the canvas renders on.
  pool_.setMaxThreadCount(2);
  addWorkerPool(pool_);
}

LayerThumbnailCache::~LayerThumbnailCache() {
  pool_.waitForDone();
  removeWorkerPool(pool_);
}

std::optional<QImage> LayerThumbnailCache::picture(const ThumbnailRequest& request,
                                                   const PixelImage& image) {
  const auto found = entries_.find(request);
  if (found != entries_.end()) {
    found->lastUse = ++clock_;
    return found->picture;
  }
  // Repeated requests during a render, such as from repaints, start no second job.
  if (pending_.contains(request))
    return std::nullopt;
  pending_.insert(request);
  // The job captures copies and not the cache, so workers never touch its maps or counters.
  QFuture<QImage> future = runOnPool(pool_, [request, image] {
    return request.mask ? renderMaskThumbnail(image, request.key.transform, request.key.canvas,
                                              request.fitted)
                        : renderLayerThumbnail(image, request.key.transform, request.key.canvas,
                                               request.fitted);
  });
  whenFinished(this, future, [this, request](const QFuture<QImage>& finished) {
    pending_.remove(request);
    QImage drawn;
    try {
      drawn = finished.result();
    } catch (...) {
      // A picture that cannot be drawn is kept empty, so it is not tried
      // again for every repaint; the row shows an empty frame.
    }
    store(request, std::move(drawn));
  });
  return std::nullopt;
}

void LayerThumbnailCache::store(const ThumbnailRequest& request, QImage picture) {
  // Read before the move below empties the picture; a failed, null picture counts 0 bytes.
  const std::int64_t size = picture.sizeInBytes();
  const auto old = entries_.find(request);
  if (old != entries_.end())
    bytes_ -= old->picture.sizeInBytes();
  entries_.insert(request, Entry{std::move(picture), ++clock_});
  bytes_ += size;
  evict();
  emit pictureReady(request);
}

void LayerThumbnailCache::evict() {
  // With a budget of 100, entries of 60, 30 and a new 40 total 130; dropping the 60, if least
  // recently used, leaves 70. The last entry stays even when it alone exceeds the budget.
  while (bytes_ > budgetBytes_ && entries_.size() > 1) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->lastUse < oldest->lastUse)
        oldest = it;
    bytes_ -= oldest->picture.sizeInBytes();
    entries_.erase(oldest);
  }
}

void LayerThumbnailCache::waitForPictures() {
  // Idle workers are not enough: a request leaves pending_ only in its completion callback, so
  // events are run until the set is empty.
  while (!pending_.isEmpty()) {
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

} // namespace velmora
