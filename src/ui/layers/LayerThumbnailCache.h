// LayerThumbnailCache: row thumbnails drawn on worker threads and kept within a byte budget.
#pragma once

#include "model/transform/LayerTransform.h"
#include "platform/PixelImage.h"
#include "ui/layers/LayerThumbnails.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <cstdint>
#include <optional>

namespace velmora {

/// One picture a row needs: which image, drawn how, and whether it is a mask.
struct ThumbnailRequest {
  ThumbnailKey key;
  /// Points; the picture has twice as many pixels.
  QSize fitted;
  bool mask = false;

  friend bool operator==(const ThumbnailRequest& a, const ThumbnailRequest& b) {
    return a.key == b.key && a.fitted == b.fitted && a.mask == b.mask;
  }
};

std::size_t qHash(const ThumbnailRequest& request, std::size_t seed = 0);

/// The pictures of the layers panel's thumbnails. `picture` answers at once:
/// a finished picture, or nothing while the picture is drawn on the cache's
/// own worker threads; `pictureReady` then announces it on the main thread.
/// Pictures are kept by request (image identity, placement, canvas and size)
/// and the least recently used go once their bytes pass the budget. The
/// drawing holds the images it draws alive until it ends; a cache destroyed
/// first never hears of it. Main thread only.
class LayerThumbnailCache : public QObject {
  Q_OBJECT

public:
  static constexpr std::int64_t defaultBudgetBytes = 48ll << 20;

  explicit LayerThumbnailCache(std::int64_t budgetBytes = defaultBudgetBytes,
                               QObject* parent = nullptr);
  ~LayerThumbnailCache() override;

  /// The picture of `request` drawn from `image`, when ready; otherwise
  /// starts drawing it (once) and answers nothing.
  std::optional<QImage> picture(const ThumbnailRequest& request, const PixelImage& image);

  /// Blocks until no drawing is left queued or running and every finished
  /// picture has been stored and announced (tests and benchmarks).
  void waitForPictures();

  std::int64_t cachedBytes() const { return bytes_; }
  qsizetype cachedCount() const { return entries_.size(); }
  qsizetype pendingCount() const { return pending_.size(); }

signals:
  void pictureReady(const ThumbnailRequest& request);

private:
  struct Entry {
    QImage picture;
    std::uint64_t lastUse = 0;
  };
  void store(const ThumbnailRequest& request, QImage picture);
  void evict();

  const std::int64_t budgetBytes_;
  QThreadPool pool_;
  QHash<ThumbnailRequest, Entry> entries_;
  QSet<ThumbnailRequest> pending_;
  std::int64_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

} // namespace velmora
