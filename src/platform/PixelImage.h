// PixelImage: an immutable bitmap shared by reference, compared by identity.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace velmora {

/// A bitmap that never changes once made. Copies share one image object, and
/// `==` compares that object's identity, never the pixels: two PixelImages made
/// from pixel-identical bitmaps are different images. Every image object gets a
/// process-wide serial number that is never reused, so caches can key by it
/// without keeping the pixels alive. Safe to share between threads.
///
/// A deferred image knows its size and format from the start and makes its
/// pixels on the first call of `image()`, once, whichever threads ask at the
/// same time. When making them fails, `image()` passes the maker's exception
/// on, keeps nothing, and the next call tries again.
class PixelImage {
public:
  PixelImage() = default;
  explicit PixelImage(QImage image);

  /// An image of `width` × `height` pixels in `format` whose pixels `make`
  /// returns when first needed (called at most once successfully; its result
  /// must have that size and format, else the call throws what
  /// `onMismatch` throws). Null for an empty size.
  static PixelImage deferred(int width, int height, QImage::Format format,
                             std::function<QImage()> make, std::function<void()> onMismatch);

  bool isNull() const { return !d_; }
  explicit operator bool() const { return d_ != nullptr; }

  /// The pixels; a null QImage for a null PixelImage. A deferred image makes
  /// them now (see above) and may throw.
  const QImage& image() const;
  /// Whether the pixels exist now (always for an image that is not deferred).
  bool isMaterialized() const;
  int width() const { return d_ ? d_->width : 0; }
  int height() const { return d_ ? d_->height : 0; }
  QImage::Format format() const { return d_ ? d_->format : QImage::Format_Invalid; }
  /// Bytes of pixel memory this image holds (a deferred image counts the
  /// bytes its pixels will take).
  std::int64_t byteCount() const;
  /// Never-reused identity of the image object; 0 for the null image.
  std::uint64_t serial() const { return d_ ? d_->serial : 0; }

  friend bool operator==(const PixelImage& a, const PixelImage& b) { return a.d_ == b.d_; }

private:
  struct Data;

public:
  /// A reference to an image object that does not keep it (nor its pixels)
  /// alive, for caches that hold something made from an image only while
  /// the image lives elsewhere.
  class Weak {
  public:
    Weak() = default;
    /// The image while any PixelImage of it lives, else the null image.
    PixelImage lock() const;
    /// Whether the image is gone (always for a Weak of the null image).
    bool expired() const { return d_.expired(); }

  private:
    friend class PixelImage;
    std::weak_ptr<const Data> d_;
  };
  Weak weak() const;

private:
  struct Data {
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;
    std::uint64_t serial = 0;
    /// Set once: by the constructor, or under `lock` by the first `image()`
    /// that makes the pixels; `ready` is raised after it.
    mutable QImage image;
    mutable std::atomic<bool> ready{false};
    mutable std::mutex lock;
    std::function<QImage()> make;
    std::function<void()> onMismatch;
  };
  std::shared_ptr<const Data> d_;
};

} // namespace velmora
