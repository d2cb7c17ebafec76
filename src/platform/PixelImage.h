// PixelImage: an immutable bitmap shared by reference, compared by identity.
#pragma once

#include <QImage>

#include <cstdint>
#include <memory>

namespace velmora {

/// A bitmap that never changes once made. Copies share one image object, and
/// `==` compares that object's identity, never the pixels: two PixelImages made
/// from pixel-identical bitmaps are different images. Every image object gets a
/// process-wide serial number that is never reused, so caches can key by it
/// without keeping the pixels alive. Safe to share between threads.
class PixelImage {
public:
  PixelImage() = default;
  explicit PixelImage(QImage image);

  bool isNull() const { return !d_; }
  explicit operator bool() const { return d_ != nullptr; }

  /// The pixels; a null QImage for a null PixelImage.
  const QImage& image() const;
  int width() const { return d_ ? d_->image.width() : 0; }
  int height() const { return d_ ? d_->image.height() : 0; }
  QImage::Format format() const { return d_ ? d_->image.format() : QImage::Format_Invalid; }
  /// Bytes of pixel memory this image holds.
  std::int64_t byteCount() const { return d_ ? d_->image.sizeInBytes() : 0; }
  /// Never-reused identity of the image object; 0 for the null image.
  std::uint64_t serial() const { return d_ ? d_->serial : 0; }

  friend bool operator==(const PixelImage& a, const PixelImage& b) { return a.d_ == b.d_; }

private:
  struct Data {
    QImage image;
    std::uint64_t serial;
  };
  std::shared_ptr<const Data> d_;
};

} // namespace velmora
