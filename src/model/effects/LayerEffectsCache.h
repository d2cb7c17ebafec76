// LayerEffectsRenderer::Cache: the bounded, process-wide store of finished
// layer effects renders.
#pragma once

#include "model/effects/LayerEffectsRenderer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace velmora::LayerEffectsRenderer {

/// Keeps the latest renders, oldest first, each keyed by its source image and
/// mask image (by identity: the image serial, never an address) and its
/// active effects (by value), so a look-up never touches pixels. An entry
/// costs the bytes of its result, source and mask images, which it keeps
/// alive. Entries are never invalidated: a changed layer brings a new image
/// or other effects and simply misses; old entries age out through the
/// limits. Thread-safe: the lock is held only while searching and while
/// appending and trimming, never during a render, so two threads that miss on
/// one key may both render and both store.
class Cache {
public:
  static constexpr std::size_t defaultMaxEntries = 8;
  static constexpr std::int64_t defaultMaxBytes = 64 * 1024 * 1024;

  explicit Cache(std::size_t maxEntries = defaultMaxEntries,
                 std::int64_t maxBytes = defaultMaxBytes);
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  /// The process-wide cache, made on first use and kept until the process
  /// ends.
  static Cache& shared();

  /// The stored render of (image, mask, effects) when there is one (a hit
  /// does not move its entry); otherwise LayerEffectsRenderer::render,
  /// stored when its entry costs at most the byte limit, after which the
  /// oldest entries go while the count or the bytes exceed the limits. A
  /// render's error passes on and nothing is stored. `effects` must already
  /// be reduced to the enabled effects.
  LayerEffectsRender render(const PixelImage& image, const PixelImage& mask,
                            const LayerEffects& effects);

  std::size_t entryCount() const;
  std::int64_t totalBytes() const;
  /// How many renders were asked for that the cache did not hold, each one
  /// rendered (or tried) since the cache was made. For inspection.
  std::int64_t missCount() const;

private:
  struct Entry {
    PixelImage source;
    PixelImage mask;
    LayerEffects effects;
    LayerEffectsRender result;
    std::int64_t cost = 0;
  };

  std::size_t maxEntries_;
  std::int64_t maxBytes_;
  mutable std::mutex lock_;
  std::deque<Entry> entries_;
  std::int64_t totalBytes_ = 0;
  std::int64_t misses_ = 0;
};

} // namespace velmora::LayerEffectsRenderer
