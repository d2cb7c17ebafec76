/*
 * Builds shared bitmaps whose pixels are either given at once or made on first use. Both ways fill
 * a Data block with size, format and a fresh serial, and copies point to that block. The ready
 * flag governs the pixels: image() makes them under the lock and raises the flag, after which
 * readers skip the lock.
 */
#include "platform/PixelImage.h"

#include <atomic>
#include <mutex>

namespace velmora {

static std::uint64_t nextSerial() {
  // Incremented before use, so the first serial is 1 and 0 stays free for the null image.
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

PixelImage::PixelImage(QImage image) {
  if (image.isNull())
    return;
  auto data = std::make_shared<Data>();
  data->width = image.width();
  data->height = image.height();
  data->format = image.format();
  data->serial = nextSerial();
  // Moved only after the size and format were read from it.
  data->image = std::move(image);
  data->ready.store(true, std::memory_order_release);
  d_ = std::move(data);
}

PixelImage::Weak PixelImage::weak() const {
  Weak result;
  result.d_ = d_;
  return result;
}

PixelImage PixelImage::Weak::lock() const {
  PixelImage result;
  result.d_ = d_.lock();
  return result;
}

PixelImage PixelImage::deferred(int width, int height, QImage::Format format,
                                std::function<QImage()> make, std::function<void()> onMismatch) {
  PixelImage result;
  if (width <= 0 || height <= 0 || !make)
    return result;
  auto data = std::make_shared<Data>();
  data->width = width;
  data->height = height;
  data->format = format;
  data->serial = nextSerial();
  data->make = std::move(make);
  data->onMismatch = std::move(onMismatch);
  result.d_ = std::move(data);
  return result;
}

const QImage& PixelImage::image() const {
  static const QImage null;
  if (!d_)
    return null;
  if (d_->ready.load(std::memory_order_acquire))
    return d_->image;
  // Threads that waited here find the flag raised and skip the work. If the maker throws, the
  // guard unlocks and the flag stays down, so the next call tries again. The maker must not ask
  // this same image for its pixels, as the mutex is not recursive.
  std::lock_guard guard(d_->lock);
  if (!d_->ready.load(std::memory_order_relaxed)) {
    QImage made = d_->make();
    if (made.isNull() || made.width() != d_->width || made.height() != d_->height ||
        made.format() != d_->format) {
      if (d_->onMismatch)
        d_->onMismatch();
      return null;
    }
    d_->image = std::move(made);
    // The release pairs with the acquire loads, so whoever sees the flag also sees the finished
    // pixels.
    d_->ready.store(true, std::memory_order_release);
  }
  return d_->image;
}

bool PixelImage::isMaterialized() const {
  return d_ && d_->ready.load(std::memory_order_acquire);
}

std::int64_t PixelImage::byteCount() const {
  if (!d_)
    return 0;
  if (d_->ready.load(std::memory_order_acquire))
    return d_->image.sizeInBytes();
  const int bits = QImage::toPixelFormat(d_->format).bitsPerPixel();
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, rounded up to 4 words
  // or 16 bytes. Widening first keeps the product from overflowing an int.
  const std::int64_t rowBytes = ((std::int64_t(d_->width) * bits + 31) / 32) * 4;
  return rowBytes * d_->height;
}

} // namespace velmora
