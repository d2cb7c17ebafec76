// ScaledPictureCache: the pictures of images as a drawing context resampled them for one
// placement, kept so that drawing them again there only blends.
#pragma once

#include "kernels/Resampler.h"

#include <QImage>
#include <QRect>
#include <QTransform>

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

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
/// ago goes first, never the one just stored. Safe on any thread.
class ScaledPictureCache {
public:
  static constexpr std::int64_t defaultBudgetBytes = 192LL << 20;

  explicit ScaledPictureCache(std::int64_t budgetBytes = defaultBudgetBytes);

  /// What a sampled picture was made from.
  struct Key {
    /// PixelImage::serial of the image drawn (the one given to the
    /// context, before any reduced copy is chosen).
    std::uint64_t image = 0;
    /// The map of the image's pixel grid onto device pixels, row by row.
    std::array<double, 9> map{};
    /// The device rectangle the drawing was bounded by: the clip rectangle
    /// for an image, the drawn rectangle for a mask over it.
    QRect bounds;
    /// The value sampled beyond the image's pixels (a mask's outside).
    float outside = 0;
    friend bool operator==(const Key&, const Key&) = default;

    static Key of(std::uint64_t image, const QTransform& map, QRect bounds, float outside);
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

private:
  struct Entry {
    Key key;
    Picture picture;
  };
  /// Most recently used first.
  std::list<Entry> entries_;
  const std::int64_t budgetBytes_;
  mutable std::mutex lock_;
  std::int64_t bytes_ = 0;
  int stores_ = 0;
  int hits_ = 0;
};

} // namespace velmora
