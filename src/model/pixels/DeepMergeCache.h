// DeepMergeCache: the merged deep images most recently made for 8-bit images.
#pragma once

#include "platform/PixelImage.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace velmora {

/// A short list of (8-bit image, merged deep image) pairs, newest first, keyed
/// by the identity of the 8-bit image alone. Safe to use from any thread: the
/// lock guards only the list, never a merge.
class DeepMergeCache {
public:
  static constexpr std::size_t capacity = 6;

  /// The merged image stored for `image`; a hit does not reorder the list.
  std::optional<PixelImage> find(const PixelImage& image) const;

  /// Stores `merged` for `image` as the newest entry, dropping the oldest
  /// beyond the capacity. A null image is never stored.
  void insert(const PixelImage& image, const PixelImage& merged);

  std::size_t size() const;

  /// The process-wide cache the canvas asks through; made on first use.
  static DeepMergeCache& shared();

private:
  struct Entry {
    std::uint64_t imageSerial; // never reused, so the image need not be kept
    PixelImage merged;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
};

} // namespace velmora
