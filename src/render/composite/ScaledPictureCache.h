// ScaledPictureCache: the pictures of images as a drawing context resampled them for one
// placement, kept so that drawing them again there only blends.
#pragma once

#include "kernels/resample/Resampler.h"

#include <QImage>
#include <QRect>
#include <QTransform>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace velmora {

/// When a DrawingContext resamples an image (or a mask) through the warp,
/// the pixels it samples for the device rectangle it draws depend only on
/// the image, the exact map of its pixel grid onto device pixels, and that
/// rectangle; opacity, blend mode, clip coverage and the backdrop come
/// after. A context given this cache keeps those sampled pixels, and a
/// later drawing of the same image by the same map over the same clip
/// blends them again without resampling: the output is the same, bit for
/// bit. Images are told apart by their never-reused serial, so an image
/// changed is a new image and misses, and nothing here keeps an image
/// alive. The pixels count against a byte budget; the entry used longest
/// ago goes first, never the one just stored. A lookup goes through a hash
/// of the key, so it costs the same however many pictures are kept (a
/// composite of thousands of layers looks up each of them). Safe on any
/// thread.
class ScaledPictureCache {
public:
  static constexpr std::int64_t defaultBudgetBytes = 192LL << 20;

  explicit ScaledPictureCache(std::int64_t budgetBytes = defaultBudgetBytes);

  /// What an image drawn is known by: its PixelImage::serial, or, for a
  /// bitmap made afresh for each drawing from something that lives longer
  /// (the window of a layer kept in pieces), a number naming that thing
  /// (newIdentity) and the part of it the bitmap shows.
  struct Name {
    std::uint64_t identity = 0;
    QRect part;
  };
  /// A number no PixelImage serial and no other call returns.
  static std::uint64_t newIdentity();

  /// What a sampled picture was made from.
  struct Key {
    /// The image drawn (the one given to the context, before any reduced
    /// copy is chosen).
    Name image;
    /// The map of the image's pixel grid onto device pixels, row by row.
    std::array<double, 9> map{};
    /// The device rectangle the drawing was bounded by: the clip rectangle
    /// for an image, the drawn rectangle for a mask over it.
    QRect bounds;
    /// The value sampled beyond the image's pixels (a mask's outside).
    float outside = 0;
    /// A clip's coverage laid out from a mask (DrawingContext::clipToMask),
    /// sampled by its own rule, rather than a picture drawn.
    bool coverage = false;
    friend bool operator==(const Key& a, const Key& b) {
      return a.image.identity == b.image.identity && a.image.part == b.image.part &&
             a.map == b.map && a.bounds == b.bounds && a.outside == b.outside &&
             a.coverage == b.coverage;
    }

    static Key of(Name image, const QTransform& map, QRect bounds, float outside);
    static Key of(std::uint64_t image, const QTransform& map, QRect bounds, float outside) {
      return of(Name{image, {}}, map, bounds, outside);
    }
  };

  struct Picture {
    /// The device rectangle sampled; the pixels' top-left is its top-left.
    QRect rect;
    /// The sampled pixels: rgba8, rgba16 or rgbaHalf as read, or grey8
    /// (Format_Grayscale8) for a mask.
    QImage pixels;
    ResampleLayout layout = ResampleLayout::rgba8;
  };

  std::optional<Picture> find(const Key& key);
  void store(const Key& key, Picture picture);
  void clear();

  /// For inspection: how many pictures were kept and found since creation,
  /// the entries and bytes held now.
  int storeCount() const;
  int hitCount() const;
  std::size_t entryCount() const;
  std::int64_t cachedBytes() const;
  /// For inspection: how many kept keys lookups and stores compared with
  /// the key asked for since creation.
  std::uint64_t comparedKeys() const;

private:
  struct Entry {
    Key key;
    Picture picture;
  };
  /// Hashes what `Key`'s equality compares (a zero of either sign alike).
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  /// Compares keys as `Key`'s equality does, counting the comparisons.
  struct KeyEqual {
    std::uint64_t* compared;
    bool operator()(const Key& a, const Key& b) const {
      ++*compared;
      return a == b;
    }
  };
  /// Most recently used first.
  std::list<Entry> entries_;
  /// Each entry of `entries_` by its key.
  std::unordered_map<Key, std::list<Entry>::iterator, KeyHash, KeyEqual> index_;
  /// Removes the entry at `it` from the list and the index.
  void drop(std::list<Entry>::iterator it);
  const std::int64_t budgetBytes_;
  mutable std::mutex lock_;
  std::int64_t bytes_ = 0;
  int stores_ = 0;
  int hits_ = 0;
  std::uint64_t compared_ = 0;
};

} // namespace velmora
